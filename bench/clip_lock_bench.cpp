// How long the clip editor's commands hold the track's player lock on a large clip. The audio
// thread only tries that lock; a block that finds it held plays from the copy the last edit
// published, except while the project records: then it plays the clip's events late (up to four
// blocks) or, past that, waits for the lock. A watcher thread tries the lock as the audio thread
// does, every 20 µs, and reports the longest time it found the lock held during each command,
// next to the command's own time on the editing thread (both with the copy each edit makes for
// the player). Then the recorder, which runs on the audio thread with the lock held while the
// project records, records notes into the same clip: the time of each note, from its note on to
// its release and the quantise that follows.
//
//   ./build/release/bench/clip_lock_bench [events]     (100000 events by default)
#include "heavy_project.h"

#include "platform/lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{

using namespace tessaro;
using clock_type = std::chrono::steady_clock;

long long microseconds_since(clock_type::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - t).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    bench::heavy_project heavy(64);
    project_imp& project = *heavy.app->imp->project;
    track_imp& track = project.track_at(0);
    pattern_imp& clip = track.clip(1);
    clip.set_length(pattern_imp::ticks_per_bar * 1000);
    clip.set_events(bench::short_notes(count, 100));
    clip.select_all(true);

    std::atomic<bool> stop{false};
    std::atomic<long long> longest{0};
    std::thread watcher([&] {
        while (!stop.load()) {
            const auto tried = clock_type::now();
            while (!track.player_lock().try_enter())
                if (stop.load())
                    return;
            track.player_lock().leave();
            const long long held = microseconds_since(tried);
            if (held > longest.load())
                longest.store(held);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    std::printf("%d events; times in µs (a 64-frame block at 48 kHz is 1333 µs)\n", count);
    std::printf("%-26s %10s %12s\n", "command", "command", "longest hold");
    const auto run = [&](const char* name, const std::function<void()>& command) {
        settle();
        longest.store(0);
        const auto started = clock_type::now();
        command();
        const long long took = microseconds_since(started);
        settle();
        std::printf("%-26s %10lld %12lld\n", name, took, longest.load());
    };
    run("select all", [&] { clip.select_all(true); });
    run("quantize notes", [&] { clip.quantize_selected_notes(); });
    run("quantize lengths", [&] { clip.quantize_selected_lengths(); });
    run("undo step", [&] { clip.push_undo(); });
    run("flag toggle", [&] { clip.toggle_selected_flag(midi_event::flag_accented); });
    run("delete doubles", [&] { clip.delete_doubles(); });
    run("undo", [&] { clip.undo(); });
    run("redo", [&] { clip.redo(); });
    run("record on", [&] { clip.set_recording(true); });
    run("record off", [&] { clip.set_recording(false); });
    run("trim left", [&] { clip.trim_left(); });
    run("select all, delete", [&] {
        clip.select_all(true);
        clip.delete_selected(false);
    });
    run("undo", [&] { clip.undo(); });
    run("project save",
        [&] { project.save_file(from_utf8((heavy.folder / "lock.tessaro_project").string())); });
    stop.store(true);
    watcher.join();

    clip.set_events(bench::short_notes(count, 100));
    project.recording = true;
    clip.set_recording(true);
    clip.prepare_recording();
    constexpr int notes = 200;
    double total = 0, worst = 0;
    for (int i = 0; i < notes; ++i) {
        const auto started = clock_type::now();
        {
            lock_scope held(track.player_lock());
            clip.record_event(1000 + i * 500, midi_event(0x90, 60, 100));
            clip.record_event(1200 + i * 500, midi_event(0x80, 60, 0));
        }
        const double took = std::chrono::duration<double, std::micro>(clock_type::now() - started).count();
        total += took;
        worst = std::max(worst, took);
    }
    project.recording = false;
    clip.set_recording(false);
    std::printf("recorder, a note on and off: mean %.1f, worst %.1f\n", total / notes, worst);
}
