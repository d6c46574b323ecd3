#!/usr/bin/env bash
# Installs what is missing, builds the client and the service (release preset), starts the local
# kalvera-service with demo data (unless it runs already), points the client at it and starts the
# client.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/local-service.sh

bash tools/install-deps.sh
build_run_targets

bin=$RELEASE_BIN
data=${KALVERA_SERVICE_DATA:-$HOME/.local/share/kalvera-service}

if service_answers "$data"; then
    echo "kalvera-service is running (data in $data)"
else
    start_service "$data"
    echo "kalvera-service started (data in $data)"
fi

demo=$(seed_demo "$data")
value() { sed -n "s/^$1=//p" <<<"$demo"; }
write_deployment "$data" "$bin/deployment.ini"

cat <<TEXT

Sign in with the demo account:
    e-mail:   $(value account-email)
    password: $(value account-password)
SMSmanager demo account: $(value smsmanager-username) / $(value smsmanager-password)
Messages the service accepted: $bin/kalvera-service --data "$data" --list-outbox
TEXT

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: set DISPLAY (X11) or WAYLAND_DISPLAY to run the desktop client." >&2
    exit 1
fi
exec "$bin/dorin"
