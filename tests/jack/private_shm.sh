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
run() {
    "$@"
    status=$?
    rm -rf "$TMPDIR"
    exit $status
}
for flags in "-m -p -f --kill-child" "-r -m -p -f --kill-child" "-m" "-r -m"; do
    # shellcheck disable=SC2086
    if unshare $flags true 2>/dev/null; then
        run unshare $flags sh -c "$inner" sh "$@"
    fi
done
echo "no private namespace permitted: the shared /dev/shm is used" >&2
run "$@"
