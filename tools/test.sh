#!/usr/bin/env bash
# Installs what is missing, builds the debug preset (ASan + UBSan) and runs every test, runs the
# threaded tests under ThreadSanitizer, builds the whole release preset and checks the run
# command's path without a display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# The compiler cache makes a tree that was built before, in any clone, quick to build again; a
# first build is as long as without it.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

# Everything below ui/ must build without Qt Gui and Widgets.
cmake --preset nogui >/dev/null
cmake --build --preset nogui

cmake --preset debug >/dev/null
cmake --build --preset debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
ctest --preset debug -j2

# The threaded tests (label `threads`) once more under ThreadSanitizer. Only their programs are
# built, so the step stays short; a report fails the test that caused it.
THREAD_TEST_TARGETS=(send_command_tests worker_service_tests bulk_run_tests sync_tests
                     controller_tests controller_service_tests update_tests update_app_tests
                     sound_tests list_page_tests hostile_network_tests held_exchange_tests)
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target "${THREAD_TEST_TARGETS[@]}"
# The preset sets TSAN_OPTIONS (halting at the first report, with the suppressions file).
ctest --preset tsan -j2

# The release preset as a whole (tests and benchmarks too): optimisation brings warnings of its own.
cmake --preset release >/dev/null
cmake --build --preset release

# What the README's run command does, up to a client that shows its sign-in window offscreen.
bash tools/check-run.sh

# The Debian packages of the release tree through Debian's checker.
bash tools/check-lintian.sh build/release
