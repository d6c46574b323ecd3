#!/usr/bin/env bash
# Builds the Debian packages from a built tree, unpacks them into an empty root and starts the
# unpacked client offscreen with "-check-installation": it must show its sign-in window and find
# its data files under <root>/usr/share/dorin and its deployment file in the user's
# configuration folder. Usage: check-package.sh <build folder>
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Gzip keeps the packing of a debug build short; its symbols stay for the sanitizers' reports.
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
    -D CPACK_STRIP_FILES=OFF \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
client=$(ls "$work"/packages/dorin_*.deb)
service=$(ls "$work"/packages/kalvera-service_*.deb)

# Dependencies come from the libraries the executables link, plus what is loaded at run time.
depends=$(dpkg-deb -f "$client" Depends)
for needed in libqt6widgets6 libcurl4 qt6-qpa-plugins libpulse0; do
    [[ "$depends" == *"$needed"* ]] || fail "the client package does not depend on $needed: $depends"
done
[[ $(dpkg-deb -f "$service" Depends) == *libsqlite3* ]] || fail "the service package lacks libsqlite3"

root="$work/root"
dpkg-deb -x "$client" "$root"
dpkg-deb -x "$service" "$root"
for file in usr/bin/dorin usr/bin/kalvera-service usr/share/dorin/znaky.dat \
    usr/share/dorin/Sounds/info.wav usr/share/applications/cz.kalvera.dorin.desktop \
    usr/share/metainfo/cz.kalvera.dorin.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/cz.kalvera.dorin.svg \
    usr/share/icons/hicolor/16x16/apps/cz.kalvera.dorin.png \
    usr/share/icons/hicolor/256x256/apps/cz.kalvera.dorin.png \
    usr/lib/systemd/user/kalvera-service.service \
    usr/share/man/man1/dorin.1.gz usr/share/man/man1/kalvera-service.1.gz \
    usr/share/doc/dorin/copyright usr/share/doc/dorin/changelog.Debian.gz \
    usr/share/doc/kalvera-service/copyright usr/share/doc/kalvera-service/changelog.Debian.gz; do
    [[ -e "$root/$file" ]] || fail "missing $file"
done
if dpkg-deb -c "$client" | grep -q -e '\.pem$' -e deployment.ini; then
    fail "the client package ships a certificate or a deployment file"
fi

# A home of its own, with the deployment file where a user would put it; the service it names
# does not exist, so nothing leaves the machine.
home="$work/home"
mkdir -p "$home/.config/dorin" "$work/run"
chmod 700 "$work/run"
printf 'service.secure = https://127.0.0.1:9\nservice.plain = http://127.0.0.1:9\n' \
    >"$home/.config/dorin/deployment.ini"
report=$(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    timeout 120 "$root/usr/bin/dorin" -check-installation) || {
    echo "$report"
    fail "the unpacked client did not start cleanly"
}
echo "$report"
expect() { grep -qxF "$1" <<<"$report" || fail "expected the line: $1"; }
expect "collation: $root/usr/share/dorin/znaky.dat"
expect "sounds: $root/usr/share/dorin/Sounds"
expect "deployment: $home/.config/dorin/deployment.ini"
expect "sign-in window: shown"

# The service starts as its systemd user unit says (%h is the home), on free ports here, and
# serves until it is told to stop.
unit="$root/usr/lib/systemd/user/kalvera-service.service"
command=$(sed -n 's/^ExecStart=//p' "$unit")
command=${command//%h/$home}
read -r -a words <<<"$command"
[[ "${words[0]}" == kalvera-service ]] || fail "the unit starts ${words[0]}"
ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/${words[0]}" "${words[@]:1}" \
    --https-port 0 --http-port 0 --smsmanager-port 0 >"$work/service.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
    [[ -s "$home/.local/share/kalvera-service/ports" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s "$home/.local/share/kalvera-service/ports" ]] || { cat "$work/service.log"; fail "the service did not start"; }
kill -TERM "$pid"
wait "$pid" || { cat "$work/service.log"; fail "the service did not stop cleanly"; }
echo "service: started and stopped"
