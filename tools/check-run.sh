#!/usr/bin/env bash
# The run command's path without a display: the client and the service built as tools/run.sh builds
# them, kalvera-service started on a temporary data folder with its demo data, the deployment file
# written next to the client, the service reached through what that file names, and the client
# started offscreen with "-check-installation". Fails when any step fails; every process it started
# is stopped by its PID, and a deployment file that was there before is put back.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/local-service.sh

work=$(mktemp -d)
SERVICE_PID=""
deployment=$RELEASE_BIN/deployment.ini
cleanup() {
    if [[ -n "$SERVICE_PID" ]]; then
        kill "$SERVICE_PID" 2>/dev/null || true
        wait "$SERVICE_PID" 2>/dev/null || true
    fi
    rm -f "$deployment"
    [[ -e "$work/deployment.ini.before" ]] && mv "$work/deployment.ini.before" "$deployment"
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL (run path): $*" >&2; exit 1; }

build_run_targets
[[ -e "$deployment" ]] && mv "$deployment" "$work/deployment.ini.before"

data=$work/service
start_service "$data" || fail "kalvera-service did not start"
demo=$(seed_demo "$data") || fail "the demo data could not be seeded"
grep -q '^account-email=' <<<"$demo" || fail "the demo data names no account: $demo"
write_deployment "$data" "$deployment"

# The secure endpoint the deployment file names answers, verified with the certificate it names.
secure=$(sed -n 's/^service.secure = //p' "$deployment")
ca=$(sed -n 's/^service.ca = //p' "$deployment")
[[ "$(curl -s --max-time 10 --cacert "$ca" "$secure/api/test.php")" == "[ServerCheck:1:]" ]] ||
    fail "the service does not answer at $secure with the certificate $ca"

# A home and a runtime folder of its own, so that a client the user has open is not asked to
# come forward instead.
home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
report=$(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
    timeout 120 "$RELEASE_BIN/dorin" -check-installation) || {
    echo "$report"
    fail "the client did not start cleanly"
}
echo "$report"
grep -qxF "deployment: $deployment" <<<"$report" || fail "the client did not read $deployment"
echo "run path: passed"
