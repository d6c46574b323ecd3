#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a given time each (default 10
# minutes) on its corpus, then prints executions per second and findings per target.
#   tools/fuzz.sh [seconds per target] [target ...]
# New inputs are collected in build/fuzz/corpus/<target> beside the seeds in fuzz/corpus/<target>;
# a finding is saved as build/fuzz/findings/<target>/crash-* (add it to the seeds with a regression
# test once fixed).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(sed -n 's/^dorin_fuzzer(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-2}" --target "${targets[@]}"

bin=build/fuzz/bin
results=()
for target in "${targets[@]}"; do
    seeds=fuzz/corpus/${target%_fuzzer}
    work=build/fuzz/corpus/$target
    findings=build/fuzz/findings/$target
    log=build/fuzz/$target.log
    mkdir -p "$seeds" "$work" "$findings"
    echo "== $target: ${seconds} s"
    set +e
    "$bin/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1
    status=$?
    set -e
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    found=$(find "$findings" -type f | wc -l)
    results+=("$(printf '%-24s %12s execs %8s exec/s %4s findings (exit %s)' \
        "$target" "${execs:-?}" "${rate:-?}" "$found" "$status")")
done

echo
printf '%s\n' "${results[@]}"
