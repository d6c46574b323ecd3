#!/usr/bin/env bash
# Installs what is missing, builds the release preset, starts the local kalvera-service with demo
# data (unless it runs already), points the client at it and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

bin=$PWD/build/release/bin
data=${KALVERA_SERVICE_DATA:-$HOME/.local/share/kalvera-service}
mkdir -p "$data"

port() { sed -n "s/^$1=//p" "$data/ports" 2>/dev/null; }
service_answers() {
    local http
    http=$(port http)
    [[ -n "$http" ]] && [[ "$(curl -s --max-time 3 "http://127.0.0.1:$http/api/test.php")" == "[ServerCheck:1:]" ]]
}

if ! service_answers; then
    rm -f "$data/ports"
    nohup "$bin/kalvera-service" --data "$data" --https-port 0 --http-port 0 --smsmanager-port 0 \
        >>"$data/stdout.log" 2>&1 &
    for _ in $(seq 100); do
        service_answers && break
        sleep 0.1
    done
    service_answers || { echo "kalvera-service did not start; see $data/stdout.log" >&2; exit 1; }
    echo "kalvera-service started (data in $data)"
else
    echo "kalvera-service is running (data in $data)"
fi

demo=$("$bin/kalvera-service" --data "$data" --seed-demo)
value() { sed -n "s/^$1=//p" <<<"$demo"; }

cat >"$bin/deployment.ini" <<INI
# Written by tools/run.sh: the local kalvera-service.
service.secure = https://127.0.0.1:$(port https)
service.plain = http://127.0.0.1:$(port http)
service.webhost = 127.0.0.1
service.ca = $data/tls-cert.pem
update.publickey = $(cat "$data/update-public-key.txt")
smsmanager.api = https://127.0.0.1:$(port smsmanager)
INI

cat <<TEXT

Sign in with the demo account:
    e-mail:   $(value account-email)
    password: $(value account-password)
SMSmanager demo account: $(value smsmanager-username) / $(value smsmanager-password)
Messages the service accepted: $bin/kalvera-service --data "$data" --list-outbox
TEXT

if [[ ! -x "$bin/dorin" ]]; then
    echo "The desktop client is not built yet; the service above is ready for it." >&2
    exit 1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: set DISPLAY (X11) or WAYLAND_DISPLAY to run the desktop client." >&2
    exit 1
fi
exec "$bin/dorin"
