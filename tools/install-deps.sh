#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Dorin need; only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build ccache g++ git python3 pkg-config
    qt6-base-dev qt6-translations-l10n libgl-dev libpulse-dev
    libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev librapidcheck-dev
    clang clang-format libclang-rt-14-dev
    tinyproxy pulseaudio curl fonts-liberation2
    desktop-file-utils appstream dpkg-dev lintian librsvg2-bin optipng man-db
    dbus-daemon libxss-dev xvfb xdotool qtkeychain-qt6-dev gnome-keyring libsecret-tools
    at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
