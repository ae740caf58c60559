#!/bin/sh
# Runs a JACK test with a /dev/shm of its own (a tmpfs in a private mount
# namespace), so that nothing it leaves there, even when it crashes or is
# killed, fills the machine's registry of JACK servers. Where namespaces are not
# permitted the test runs with the shared /dev/shm.
inner='mount -t tmpfs -o mode=1777 tmpfs /dev/shm || echo "private /dev/shm refused: the shared one is used" >&2; exec "$@"'
if unshare -m true 2>/dev/null; then
    exec unshare -m sh -c "$inner" sh "$@"
fi
if unshare -rm true 2>/dev/null; then
    exec unshare -rm sh -c "$inner" sh "$@"
fi
exec "$@"
