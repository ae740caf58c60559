#!/usr/bin/env bash
# editor_idle_cost.sh [DIR] [LIBRARY...]: what one effEditIdle costs the plug-in library while its
# editor shows in a host's frame and nothing happens, by count rather than by clock: the
# instructions of the calls (callgrind, counting only inside the benchmark's loop of calls) and the
# system calls they make (strace over two runs of different lengths, whose difference leaves the
# set-up out). Each LIBRARY (a Tessaro.so of any build; DIR's own by default) is measured by the
# benchmark program of DIR (build/release by default), which must have vst_editor_idle_bench
# built; it starts an X server of its own.
#
#   TESSARO_IDLE_CALLS=2000 (calls measured by callgrind; strace runs that many and three times as many)
#   TESSARO_IDLE_ROUNDS=3 (callgrind runs per library; the median is printed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:-$root/build/release}" && pwd)
shift || true
libraries=("$@")
[ ${#libraries[@]} -gt 0 ] || libraries=("$dir/vst/Tessaro.so")
calls=${TESSARO_IDLE_CALLS:-2000}
rounds=${TESSARO_IDLE_ROUNDS:-3}
bench="$dir/bench/vst_editor_idle_bench"
[ -x "$bench" ] || { echo "editor_idle_cost: $bench is missing: build it first" >&2; exit 1; }
for tool in valgrind strace Xvfb; do
    command -v $tool >/dev/null || { echo "editor_idle_cost: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# syscalls LIBRARY N: "name count" per system call of a run of N calls, all threads.
syscalls() {
    TESSARO_VST_BENCH_LIBRARY="$1" strace -f -c -o "$work/strace" "$bench" --calls="$2" >/dev/null 2>&1
    awk '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {print $NF, $4}' "$work/strace"
}

for lib in "${libraries[@]}"; do
    [ -f "$lib" ] || { echo "editor_idle_cost: $lib is missing" >&2; exit 1; }
    per_call=""
    for _ in $(seq "$rounds"); do
        TESSARO_VST_BENCH_LIBRARY="$lib" valgrind --tool=callgrind --callgrind-out-file="$work/cg" \
            --toggle-collect=vst_editor_idle_measured_calls "$bench" --calls="$calls" >"$work/log" 2>&1 ||
            { cat "$work/log" >&2; exit 1; }
        total=$(awk '/^summary:/ {print $2}' "$work/cg")
        per_call+="$(awk -v t="$total" -v n="$calls" 'BEGIN {printf "%.0f", t / n}') "
    done
    echo "$lib"
    echo "  instructions per call: $(median "$per_call") (median of: $per_call)"
    syscalls "$lib" "$calls" | sort >"$work/short"
    syscalls "$lib" $((calls * 3)) | sort >"$work/long"
    join -a 2 -e 0 -o 0,1.2,2.2 "$work/short" "$work/long" |
        awk -v n=$((calls * 2)) '{d = $3 - $2; if (d > 0) printf "  %-16s %.3f per call\n", $1, d / n}'
done
