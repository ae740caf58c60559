#!/bin/sh
# Starts COPIES of the check at once, each through the JACK tests' namespace wrapper; fails when
# any copy does. Usage: display_sharing_check.sh WRAPPER CHECK COPIES
wrapper=$1
check=$2
copies=$3
TESSARO_BARRIER=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_display_sharing.XXXXXX") || exit 1
TESSARO_BARRIER_COUNT=$copies
export TESSARO_BARRIER TESSARO_BARRIER_COUNT
trap 'rm -rf "$TESSARO_BARRIER"' EXIT
pids=""
i=0
while [ $i -lt "$copies" ]; do
    "$wrapper" "$check" >"$TESSARO_BARRIER/log$i" 2>&1 &
    pids="$pids $!"
    i=$((i + 1))
done
status=0
i=0
for pid in $pids; do
    if ! wait "$pid"; then
        status=1
        echo "== copy $i failed:"
        cat "$TESSARO_BARRIER/log$i"
    fi
    i=$((i + 1))
done
exit $status
