#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test twice: a plain build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer. Prints the time of each step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "${TESSARO_SKIP_SETUP:-}" = 1 ] || bash "$root/tools/setup.sh"
jobs=$(nproc)
# The window and JACK tests mostly wait for the program they drive and the servers they start:
# twice as many tests as cores keeps the cores busy while they wait.
test_jobs=$((jobs * 2))
started=$(date +%s)
step=$started
lap() {
    local now
    now=$(date +%s)
    echo "== $1: $((now - step)) s (total $((now - started)) s)"
    step=$now
}
# Both builds favour build time: the plain one (the run command's tree, with its flags) leaves out
# debug information, the sanitizer one keeps line tables only (enough for the sanitizers' reports)
# and -O1 keeps those reports exact.
bash "$root/tools/build.sh" "$root/build/release"
lap "build (release)"
bash "$root/tools/build.sh" "$root/build/asan" -DTESSARO_SANITIZE=ON -DTESSARO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
lap "build (sanitizers)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests (release)"
ctest --test-dir "$root/build/release" -j "$test_jobs" --output-on-failure || status=1
lap "tests (release)"
echo "== tests (address and undefined-behaviour sanitizers)"
ctest --test-dir "$root/build/asan" -j "$test_jobs" --output-on-failure || status=1
lap "tests (sanitizers)"
exit $status
