#!/usr/bin/env bash
# Prints what a screen reader reads of the sign-in and compose pages: the client runs under Xvfb
# with the desktop's accessibility bus (at-spi2-core), against a local kalvera-service with its
# demo data, and tools/atspi-dump.py reads it through AT-SPI (and signs in through it). A
# developer's tool, not part of the test command. Exits 1 when an actionable control has no name.
#
#     bash tools/atspi-dump.sh [folder of the dorin and kalvera-service executables]
#
# Without a folder, the release build's (built when needed).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/local-service.sh

if [[ -n "${1:-}" ]]; then
    RELEASE_BIN=$(realpath "$1")
else
    build_run_targets >/dev/null
fi

work=$(mktemp -d)
deployment=$RELEASE_BIN/deployment.ini
[[ -e "$deployment" ]] && cp "$deployment" "$work/deployment.saved"
cleanup() {
    [[ -n "${SERVICE_PID:-}" ]] && kill "$SERVICE_PID" 2>/dev/null
    [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null
    if [[ -e "$work/deployment.saved" ]]; then
        cp "$work/deployment.saved" "$deployment"
    else
        rm -f "$deployment"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

start_service "$work/service"
demo=$(seed_demo "$work/service")
value() { sed -n "s/^$1=//p" <<<"$demo"; }
write_deployment "$work/service" "$deployment"

# A display of its own.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X${display#:}" ]] && break; sleep 0.1; done

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
# A session bus of its own; the accessibility bus is started on it when first asked for.
HOME=$work/home XDG_RUNTIME_DIR=$work/run DISPLAY=$display \
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    dbus-run-session -- bash -c '
        "$1/dorin" >"$2/client.log" 2>&1 &
        client=$!
        status=0
        /usr/bin/python3 "$3" "$client" "$4" "$5" || status=$?
        kill "$client" 2>/dev/null
        wait "$client" 2>/dev/null
        exit $status' \
    _ "$RELEASE_BIN" "$work" "$PWD/tools/atspi-dump.py" "$(value account-email)" "$(value account-password)"
