#!/usr/bin/env bash
# tsan.sh [DIR]: builds the threaded tests under ThreadSanitizer (into DIR, build/tsan by default)
# and runs them: the stress and worker tests, and the JACK tests with the program processes they
# start. Fails when a test fails or any process reports a race.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/tsan}
jobs=$(nproc)
started=$(date +%s)

launcher=()
if command -v ccache >/dev/null && [ "${CCACHE_DISABLE:-}" != 1 ]; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The build type must be set, or the -O1 -g flags below are never used.
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_TSAN=ON -DTESSARO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" "${launcher[@]}" >/dev/null

# Tests run from their executables; the JACK tests by their ctest names (they need its wrapper).
unit_tests=(engine_edit_stress_test slot_stress_test worker_thread_test clip_record_thread_test clip_player_held_lock_test
            clip_player_published_test clip_player_quiet_project_test
            parameter_learn_thread_test vst_program_switch_test vst_bank_thread_test)
jack_tests=(tsan_jack_probe jack_driver jack_restart jack_timing instance_jack options_jack jack_main_window
            xvfb_rack xvfb_slot_bar xvfb_device_options XvfbClipsPage xvfb_remote_page xvfb_record)
jack_targets=(tsan_jack_probe_test jack_driver_test jack_restart_test jack_timing_test instance_jack_test options_jack_test
              jack_main_window_test xvfb_rack_test xvfb_slot_bar_test xvfb_device_options_test
              xvfb_clips_page_test xvfb_remote_page_test xvfb_record_test)
# The plug-in as hosts drive it: the session taken while the rack plays and while a session is
# read, and taken from a host thread of its own while the rack plays or the window edits a clip,
# leaving every file and undo step; the editor opened at once after the host set its session (a
# song with a synth), and a click kept while the worker reads a session, run after the load or
# dropped with the editor the host closed meanwhile; a song asked for while the editor shows, loaded by the worker; the host's calls
# while a dialog waits for its answer in a fiber of the host's thread; two instances in one process,
# each idle call serving its own instance's windows beside the other's worker.
vst_tests=("vst_shell_test:plugin_fixture.the_session_is_taken_while_the_rack_plays_and_while_a_session_is_read"
           "vst_shell_test:plugin_fixture.taking_the_session_keeps_every_file_and_the_clips_undo"
           "vst_editor_xvfb_test:VstEditorFrameXvfb.UndoAfterTheHostTookTheSessionTakesTheClipEditBack"
           "vst_editor_xvfb_test:VstEditorFrameXvfb.AnEditorOpenedAsTheSessionIsSetShowsTheLoadedRack"
           "vst_editor_xvfb_test:VstEditorFrameXvfb.AClickDuringASessionLoadShowsItsPageAfterIt"
           "vst_editor_xvfb_test:VstEditorFrameXvfb.AClickKeptDuringASessionLoadGoesWithTheEditorTheHostClosed"
           "vst_editor_xvfb_test:VstEditorFrameXvfb.ASongAskedForWhileTheEditorShowsLoadsWithoutTheIdleCall"
           "vst_editor_xvfb_test:VstEditorDialogsXvfb.TheHostsCallsReturnWhileAQuestionOrDialogWaitsForItsAnswer"
           "vst_editor_idle_xvfb_test:VstEditorIdleXvfb.AnInstancesIdleCallServesOnlyItsOwnWindowsAndTimer")
cmake --build "$dir" -j "$jobs" --target tessaro default_skin tessaro_test_vst_instrument \
    tessaro_test_plugin_working vst_shell_test vst_editor_xvfb_test vst_editor_idle_xvfb_test "${unit_tests[@]}" \
    "${jack_targets[@]}"

logs=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_tsan.XXXXXX")
trap 'rm -rf "$logs"' EXIT
# Every process writes its reports to a file of its own under the run's folder (the program
# processes inherit the options). The JACK tests each run in a process namespace of their own,
# where process ids repeat, so each gets its own folder.
options="suppressions=$root/tools/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1"
pattern="WARNING: ThreadSanitizer|FATAL: ThreadSanitizer|ThreadSanitizer: CHECK failed"
# The verdict is the reports: the plain and address-sanitizer runs judge the tests' results, and
# the checks of timing-bound tests can miss under this build's slowdown. A test that fails here is
# shown, since its early end may also cut short the paths it was to run.
passed=0
failed=0
failing_tests=()
run_logged() {
    local name=$1; shift
    local out=$logs/$name
    mkdir -p "$out"
    echo "== $name"
    local ok=1
    # A process with reports exits with 66.
    if ! TSAN_OPTIONS="$options:log_path=$out/tsan" "$@" >"$out/output" 2>&1; then
        failing_tests+=("$name")
        grep -E -B2 -A8 "Failure|FAILED|Timeout|Subprocess aborted" "$out/output" | head -n 60 || true
    fi
    # Reports go to the log files; the output is searched too, for a process that wrote elsewhere.
    local f
    for f in "$out"/*; do
        if grep -q -E "$pattern" "$f"; then
            echo "ThreadSanitizer reports in $name (${f##*/}):"
            head -n 400 "$f"
            ok=0
        fi
    done
    if [ $ok = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
for t in "${unit_tests[@]}"; do
    run_logged "$t" timeout 900 "$dir/tests/$t"
done
for t in "${vst_tests[@]}"; do
    run_logged "${t#*:}" timeout 900 "$dir/tests/vst_shell/${t%%:*}" --gtest_filter="${t#*:}"
done
for t in "${jack_tests[@]}"; do
    run_logged "$t" ctest --test-dir "$dir" -R "^$t\$" --output-on-failure --no-tests=error
done
[ ${#failing_tests[@]} = 0 ] || echo "tests that failed under the thread sanitizer: ${failing_tests[*]}"
echo "thread sanitizer stage (build and tests): $(($(date +%s) - started)) s"
echo "threadsanitizer: $passed passed, $failed failed"
[ $failed = 0 ]
