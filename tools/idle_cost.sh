#!/usr/bin/env bash
# idle_cost.sh [DIR [OTHER]]: what the program costs while nothing happens, beside a JACK client that does
# nothing with 2 inputs and 2 outputs on the same dummy server (whose cost is JACK's own), and
# beside the same client woken every 40 ms on an X connection (the program's GUI tick, doing
# nothing: what such a wake-up costs on this machine). Each round starts, one after the other, the
# do-nothing client, the ticking client, the program with the new project, the same with the clip
# editor page shown, and the program with a project whose 64 tracks each hold a clip and the
# built-in gain and filter (stopped); waits for each to settle and measures it alone:
# the CPU time of all its threads (/proc schedstat, in % of one core), its wake-ups a second
# (context switches of all its threads), and both for the window's thread alone (the GUI: the
# rest is the JACK client's thread, whose blocks run the tracks). Prints every round and medians;
# the gap to either client is the median of each round's gap to that round's client.
# DIR is the build (build/release by default), which must have tessaro, default_skin,
# idle_jack_client and engine_bench built. Given a second build, OTHER (another tree's, with
# tessaro and default_skin), each round runs the program of both, OTHER's first: an interleaved
# comparison in one sitting. Needs Xvfb, jackd and xdotool.
#
#   TESSARO_IDLE_SECONDS=20 (measured per run)  TESSARO_IDLE_ROUNDS=3  TESSARO_IDLE_SETTLE=4
#   TESSARO_IDLE_CPU=N (pins every process to core N; none by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:-$root/build/release}" && pwd)
other=""
[ -n "${2:-}" ] && other=$(cd "$2" && pwd)
seconds=${TESSARO_IDLE_SECONDS:-20}
rounds=${TESSARO_IDLE_ROUNDS:-3}
settle=${TESSARO_IDLE_SETTLE:-4}
for f in tessaro bench/idle_jack_client bench/engine_bench; do
    if [ ! -x "$dir/$f" ]; then
        echo "idle_cost: $dir/$f is missing: build it first" >&2
        exit 1
    fi
done
if [ -n "$other" ] && [ ! -x "$other/tessaro" ]; then
    echo "idle_cost: $other/tessaro is missing: build it first" >&2
    exit 1
fi
for tool in Xvfb jackd jack_lsp; do
    command -v $tool >/dev/null || { echo "idle_cost: $tool is not installed" >&2; exit 1; }
done
pin=()
[ -n "${TESSARO_IDLE_CPU:-}" ] && pin=(taskset -c "$TESSARO_IDLE_CPU")

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A display and a dummy server of our own.
display=""
for n in $(seq 140 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    # No reset when the last client leaves: a program started then could not connect.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    if kill -0 "${pids[-1]}" 2>/dev/null; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "idle_cost: no Xvfb could be started" >&2; exit 1; }
export DISPLAY=$display
export JACK_DEFAULT_SERVER="tessaro_idle_$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
# JACK runs a few servers at a time on a machine: while others fill them, this one waits its turn.
server_up=""
for _ in $(seq 60); do
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && { server_up=1; break; }
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.2
    done
    [ -n "$server_up" ] && break
    sleep 5
done
[ -n "$server_up" ] || { echo "idle_cost: no JACK server could be started" >&2; exit 1; }

# The program's own root: the skin the build drew and settings that point at it.
mkdir -p "$work/data/GUI" "$work/config/Vandelmoor" "$work/vst" "$work/share"
cp -R "$dir/data/GUI/Default" "$work/data/GUI/Default"
printf 'path=%s\npathvst=%s\n' "$work/data" "$work/vst" >"$work/config/Vandelmoor/Tessaro.conf"
"$dir/bench/engine_bench" --save="$work/heavy.tessaro_project" >/dev/null
# The file dialogs' program answers the open dialog with the heavy project.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "%s"\n' "$work/heavy.tessaro_project" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

# The program's main window, once mapped.
window_of() {
    local w=""
    for _ in $(seq 150); do
        w=$(xdotool search --onlyvisible --pid "$1" --name '^Tessaro$' 2>/dev/null | head -1) && [ -n "$w" ] && break
        sleep 0.2
    done
    echo "$w"
}

# CPU nanoseconds and context switches of all the process's threads, then of its main thread.
switches_of() { awk '/ctxt_switches/ {s += $2} END {print s + 0}' "$1/status" 2>/dev/null || echo 0; }
sample() {
    local cpu=0 switches=0 t v main=0
    for t in /proc/"$1"/task/*; do
        read -r v _ <"$t/schedstat" 2>/dev/null || continue
        cpu=$((cpu + v))
        switches=$((switches + $(switches_of "$t")))
    done
    read -r main _ <"/proc/$1/task/$1/schedstat" 2>/dev/null || main=0
    echo "$cpu $switches $main $(switches_of "/proc/$1/task/$1")"
}

# measure NAME COMMAND...: starts it, settles, measures, ends it; prints "cpu% wakeups/s".
measure() {
    local name=$1
    shift
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" HOME="$work" "${pin[@]}" "$@" \
        >"$work/$name.log" 2>&1 &
    local p=$!
    pids+=($p)
    if [ "$name" != client ] && [ "$name" != ticking ]; then
        local w keys=""
        w=$(window_of $p)
        [ "${name#other:}" = heavy ] && keys=ctrl+o
        [ "${name#other:}" = clip ] && keys=F11
        [ -n "$w" ] && [ -n "$keys" ] && xdotool windowfocus --sync "$w" key $keys >/dev/null 2>&1 || true
    fi
    sleep "$settle"
    # A program that ended early is told, and its run left out of the medians.
    if ! kill -0 $p 2>/dev/null; then
        echo "idle_cost: $name ended before it was measured: $(tail -1 "$work/$name.log")" >&2
        echo "- - - -"
        return
    fi
    local a b t0 t1
    t0=$(date +%s%N)
    a=$(sample $p)
    sleep "$seconds"
    b=$(sample $p)
    t1=$(date +%s%N)
    kill $p 2>/dev/null || true
    wait $p 2>/dev/null || true
    read -r c0 s0 m0 n0 <<<"$a"
    read -r c1 s1 m1 n1 <<<"$b"
    awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v m=$((m1 - m0)) -v n=$((n1 - n0)) -v t=$((t1 - t0)) \
        'BEGIN {printf "%.3f %.1f %.3f %.1f\n", 100 * c / t, s * 1e9 / t, 100 * m / t, n * 1e9 / t}'
}

declare -A cpu wake gcpu gwake gap tgap
client_now=0
ticking_now=0
names=(client ticking)
for kind in empty clip heavy; do
    [ -n "$other" ] && names+=("other:$kind")
    names+=("$kind")
done
printf '%-7s %-12s %8s %10s | %10s %14s\n' round run "% core" "wake-ups/s" "GUI % core" "GUI wake-ups/s"
for r in $(seq "$rounds"); do
    for name in "${names[@]}"; do
        if [ "$name" = client ]; then
            read -r c w g gw < <(measure client "$dir/bench/idle_jack_client")
        elif [ "$name" = ticking ]; then
            read -r c w g gw < <(measure ticking "$dir/bench/idle_jack_client" --tick=40)
        elif [ "${name#other:}" != "$name" ]; then
            read -r c w g gw < <(measure "$name" "$other/tessaro")
        else
            read -r c w g gw < <(measure "$name" "$dir/tessaro")
        fi
        printf '%-7s %-12s %8s %10s | %10s %14s\n' "$r" "$name" "$c" "$w" "$g" "$gw"
        [ "$c" = - ] && continue
        cpu[$name]+="$c "
        # Beside the client of the same round: the machine's drift between rounds cancels out.
        [ "$name" = client ] && client_now=$c
        [ "$name" = ticking ] && ticking_now=$c
        [ "$name" = client ] || gap[$name]+="$(awk -v c="$c" -v r="$client_now" 'BEGIN {printf "%.3f", c - r}') "
        case $name in client | ticking) ;; *)
            tgap[$name]+="$(awk -v c="$c" -v r="$ticking_now" 'BEGIN {printf "%.3f", c - r}') " ;;
        esac
        wake[$name]+="$w "
        gcpu[$name]+="$g "
        gwake[$name]+="$gw "
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "medians over $rounds rounds of $seconds s (client: the do-nothing JACK client, 2 in, 2 out;"
echo "ticking: the same, woken every 40 ms on an X connection):"
for name in "${names[@]}"; do
    if [ -z "${cpu[$name]:-}" ]; then
        printf '  %-12s no run measured\n' "$name"
        continue
    fi
    c=$(median "${cpu[$name]}")
    printf '  %-12s %7s %% of a core %8s wake-ups/s (GUI thread %s %%, %s/s)' "$name" "$c" \
        "$(median "${wake[$name]}")" "$(median "${gcpu[$name]}")" "$(median "${gwake[$name]}")"
    [ "$name" = client ] || printf '   (%+.3f %% beside the client' "$(median "${gap[$name]}")"
    [ -n "${tgap[$name]:-}" ] && printf ', %+.3f %% beside the ticking client' "$(median "${tgap[$name]}")"
    [ "$name" = client ] || printf ', by round)'
    echo
done
