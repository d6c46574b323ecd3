# Sourced by tools/run.sh and tools/check-run.sh: the release build of what a user runs, the local
# kalvera-service with its demo data, and the deployment file that points the client at it.

RELEASE_BIN=$PWD/build/release/bin

# Only the client and the service (their data files are copied when the tree is configured), so
# that nothing else in the tree can keep a user from starting the program.
build_run_targets() {
    cmake --preset release >/dev/null
    cmake --build --preset release --target dorin kalvera-service
}

service_port() { sed -n "s/^$2=//p" "$1/ports" 2>/dev/null; }

# The plain endpoint answers the service's test request.
service_answers() {
    local http
    http=$(service_port "$1" http)
    [[ -n "$http" ]] && [[ "$(curl -s --max-time 3 "http://127.0.0.1:$http/api/test.php")" == "[ServerCheck:1:]" ]]
}

# Starts kalvera-service on free ports with its data in $1; SERVICE_PID is its process.
start_service() {
    local data=$1
    mkdir -p "$data"
    rm -f "$data/ports"
    nohup "$RELEASE_BIN/kalvera-service" --data "$data" --https-port 0 --http-port 0 --smsmanager-port 0 \
        >>"$data/stdout.log" 2>&1 &
    SERVICE_PID=$!
    for _ in $(seq 100); do
        service_answers "$data" && return 0
        kill -0 "$SERVICE_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "kalvera-service did not start; see $data/stdout.log" >&2
    return 1
}

# The demo account and the SMSmanager demo account, as key=value lines.
seed_demo() { "$RELEASE_BIN/kalvera-service" --data "$1" --seed-demo; }

# The deployment file $2 names the service whose data is in $1.
write_deployment() {
    local data=$1 file=$2
    cat >"$file" <<INI
# Written by tools/run.sh: the local kalvera-service.
service.secure = https://127.0.0.1:$(service_port "$data" https)
service.plain = http://127.0.0.1:$(service_port "$data" http)
service.webhost = 127.0.0.1
service.ca = $data/tls-cert.pem
update.publickey = $(cat "$data/update-public-key.txt")
smsmanager.api = https://127.0.0.1:$(service_port "$data" smsmanager)
INI
}
