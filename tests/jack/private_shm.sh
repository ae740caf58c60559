#!/bin/sh
# Runs a JACK test with a /dev/shm of its own (a tmpfs in a private mount
# namespace), so that nothing it leaves there fills the machine's registry of
# JACK servers, and in a private process namespace, so that a server it started
# ends with it even when the test crashes or is killed. Where namespaces are not
# permitted the test runs with the shared /dev/shm. Its temporary folder is its
# own as well: inside the process namespace every test is process 1, so names
# made from the process id would clash between concurrent runs.
inner='mount -t tmpfs -o mode=1777 tmpfs /dev/shm || echo "private /dev/shm refused: the shared one is used" >&2; exec "$@"'
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_test.XXXXXX") || exit 1
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
# A test still running after $TESSARO_STACKS_AFTER seconds (set a little below its timeout) has
# the stacks of its processes written to its output, so that a hang says where it hangs.
stacks() {
    # The sleep holds none of the test's output open, and goes with the watchdog.
    sleep "$1" </dev/null >/dev/null 2>&1 &
    sleeper=$!
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    wait "$sleeper" || return
    command -v gdb >/dev/null || { echo "no gdb: no stacks of the hanging test" >&2; return; }
    pids=$2
    all=""
    while [ -n "$pids" ]; do
        all="$all $pids"
        pids=$(for p in $pids; do pgrep -P "$p"; done)
    done
    for p in $all; do
        echo "=== stacks of $p: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)" >&2
        gdb -batch -nx -p "$p" -ex "thread apply all bt" </dev/null 2>&1 |
            grep -Ev '^(\[|warning:|Using host|[0-9]+[[:space:]])' >&2
    done
}
run() {
    if [ -n "${TESSARO_STACKS_AFTER:-}" ]; then
        "$@" &
        child=$!
        stacks "$TESSARO_STACKS_AFTER" "$child" &
        watchdog=$!
        wait "$child"
        status=$?
        kill "$watchdog" 2>/dev/null
    else
        "$@"
        status=$?
    fi
    rm -rf "$TMPDIR"
    exit $status
}
# The process namespace gets a /proc of its own, so that a process there reads its own entries under
# the id it knows (the leak checker reads /proc/<id>/task, a test the entries of its program); where
# that is refused, the test keeps the machine's process namespace.
for flags in "-m -p -f --kill-child --mount-proc" "-r -m -p -f --kill-child --mount-proc" "-m" "-r -m"; do
    # shellcheck disable=SC2086
    if unshare $flags true 2>/dev/null; then
        run unshare $flags sh -c "$inner" sh "$@"
    fi
done
echo "no private namespace permitted: the shared /dev/shm is used" >&2
run "$@"
