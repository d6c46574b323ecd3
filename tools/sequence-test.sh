#!/usr/bin/env bash
# The long run of the random command sequences against the controller, the worker and
# kalvera-service: bash tools/sequence-test.sh [count] [seed] [steps]
# count sequences (5000) of at most steps commands (30), from seed (a random one when none is
# given). A failure prints the seed and the shrunk sequence; run again with that seed to see it,
# and keep it as a named regression test in tests/app/SessionSequenceTest.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-5000}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
steps=${3:-30}

cmake --preset debug >/dev/null
cmake --build --preset debug --target session_sequence_tests kalvera-service >/dev/null

echo "sequence test: $count sequences of at most $steps steps, seed $seed"
start=$(date +%s)
status=0
RC_PARAMS="seed=$seed max_success=$count max_size=$steps" \
    build/debug/bin/session_sequence_tests \
    --gtest_filter='SessionSequence.RandomCommandSequencesKeepEachUserToThemselves' || status=$?
echo "sequence test: seed $seed, $count sequences, $(( $(date +%s) - start )) s, status $status"
[[ $status -eq 0 ]] || echo "sequence test FAILED with seed $seed"
exit $status
