#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test twice: a plain build,
# then a build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "${TESSARO_SKIP_SETUP:-}" = 1 ] || bash "$root/tools/setup.sh"
jobs=$(nproc)
bash "$root/tools/build.sh" "$root/build/release"
# The sanitizer build favours build time: -O1 keeps the sanitizers' reports exact.
bash "$root/tools/build.sh" "$root/build/asan" -DTESSARO_SANITIZE=ON -DTESSARO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests (release)"
ctest --test-dir "$root/build/release" -j "$jobs" --output-on-failure || status=1
echo "== tests (address and undefined-behaviour sanitizers)"
ctest --test-dir "$root/build/asan" -j "$jobs" --output-on-failure || status=1
exit $status
