#!/usr/bin/env bash
# engine_cachegrind.sh [DIR]: the engine bench's heavy project and its flat loop under cachegrind
# at 64 and 256 frames; prints instructions and first-level data misses PER BLOCK. Each figure is
# the difference of two runs with the same set-up and warm-up, one with a fixed number of blocks
# more, so set-up and warm-up do not count. DIR is the build (build/release by default), which
# must have engine_bench built. Takes about two minutes.
#
# The simulated caches are fixed so that figures compare across machines:
#   TESSARO_CG_CACHES="--I1=32768,8,64 --D1=49152,12,64 --LL=33554432,16,64" (the default)
#   TESSARO_CG_SIZES="64 256" (the block sizes), TESSARO_CG_KEEP=DIR (keep the cachegrind files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/release}
bench=$dir/bench/engine_bench
if [ ! -x "$bench" ]; then
    echo "engine_cachegrind: $bench is missing: build the engine_bench target first" >&2
    exit 1
fi
if ! command -v valgrind >/dev/null; then
    echo "engine_cachegrind: valgrind is not installed" >&2
    exit 1
fi
read -r -a caches <<<"${TESSARO_CG_CACHES:---I1=32768,8,64 --D1=49152,12,64 --LL=33554432,16,64}"
sizes=${TESSARO_CG_SIZES:-64 256}
work=${TESSARO_CG_KEEP:-$(mktemp -d)}
mkdir -p "$work"
cleanup() { [ -n "${TESSARO_CG_KEEP:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

# Blocks of a 2-second clip pass at 120 BPM: the warm-up is two passes, the measured span covers
# whole passes as well.
warm_up_of() { echo $((2 * 96000 / $1)); }
measured_of() { local n=$((2 * 96000 / $1)); [ "$n" -lt 1000 ] && n=$((n * 2)); echo "$n"; }

# summary: Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw
summary() { sed -n 's/^summary: //p' "$1"; }

run() { # what frames blocks -> the summary line of its run
    local out=$work/cg.$1.$2.$3.out log=$work/log.$1.$2.$3
    valgrind --tool=cachegrind --cache-sim=yes "${caches[@]}" --cachegrind-out-file="$out" \
        "$bench" --run="$1" --frames="$2" --warm-up="$(warm_up_of "$2")" --blocks="$3" >"$log" 2>&1 || {
        echo "engine_cachegrind: the $1 run at $2 frames failed:" >&2
        tail -20 "$log" >&2
        exit 1
    }
    summary "$out"
}

echo "cachegrind per block (difference of two runs; caches: ${caches[*]})"
printf '%-6s %6s %8s | %11s %11s %10s %10s %10s %10s %9s\n' what frames blocks Ir 'Ir/frame' \
    'D refs' 'D1 miss' 'D1 rd' 'D1 wr' 'LL miss'
lines=()
for frames in $sizes; do
    blocks=$(measured_of "$frames")
    for what in engine flat; do
        base=$(run "$what" "$frames" 0)
        more=$(run "$what" "$frames" "$blocks")
        line=$(awk -v what="$what" -v frames="$frames" -v blocks="$blocks" -v a="$base" -v b="$more" 'BEGIN {
            split(a, x, " "); split(b, y, " ");
            for (i = 1; i <= 9; ++i) { d[i] = (y[i] - x[i]) / blocks; if (d[i] < 0 && d[i] > -1) d[i] = 0; }
            printf "%-6s %6d %8d | %11.0f %11.1f %10.0f %10.0f %10.0f %10.0f %9.1f\n", what, frames, blocks,
                d[1], d[1] / frames, d[4] + d[7], d[5] + d[8], d[5], d[8], d[6] + d[9] + d[3];
        }')
        echo "$line"
        lines+=("$line")
    done
done
# Instructions as a fixed cost per block plus a cost per frame, from the smallest and the largest size.
printf '%s\n' "${lines[@]}" | awk '{
    if (!($1 in lo) || $2 < lof[$1]) { lo[$1] = $5; lof[$1] = $2 }
    if (!($1 in hi) || $2 > hif[$1]) { hi[$1] = $5; hif[$1] = $2 }
} END {
    for (w in lo) if (hif[w] > lof[w]) {
        per = (hi[w] - lo[w]) / (hif[w] - lof[w]);
        printf "%-6s Ir per block = %.0f + %.0f x frames\n", w, lo[w] - per * lof[w], per;
    }
}' | sort
