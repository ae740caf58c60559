// A clip that records on the audio thread while the GUI thread works on it: switching record,
// the whole-clip commands and every GUI read wait for the player lock, and a stress run of both
// threads is clean under ThreadSanitizer, as is the project's record switch meeting blocks that
// record what is played in. TESSARO_STRESS_SECONDS sets the run's length (1 s). A stop of the
// transport ends a take on the audio thread: a key held over it ends its note there and leaves
// nothing for the next take.
#include "clip_player_test_support.h"
#include "seq_test_track.h"
#include "tests/player_project.h"
#include "tests/stress_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;
using namespace std::chrono_literals;

namespace
{

// True when f returned only after another thread had released the lock it held.
bool waits_for_lock(lock& l, const std::function<void()>& f)
{
    std::atomic<bool> held{false}, released{false};
    std::thread holder([&] {
        l.enter();
        held = true;
        std::this_thread::sleep_for(100ms);
        released = true;
        l.leave();
    });
    while (!held)
        std::this_thread::yield();
    f();
    const bool waited = released;
    holder.join();
    return waited;
}

} // namespace

TEST(clip_record_threads, switching_record_and_gui_reads_wait_for_the_player_lock)
{
    test_track track;
    track.check_lock = false;
    pattern_imp clip(nullptr, &track);
    clip.reset();
    clip.grid = 0; // no quantise: switching off touches only the held notes
    clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    temp_folder dir;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"record on", [&] { clip.set_recording(true); }},
        {"record off", [&] { clip.set_recording(false); }},
        {"push undo", [&] { clip.push_undo(); }},
        {"fit length", [&] { clip.fit_length_to_bars(); }},
        {"save", [&] { clip.save_file(dir.file("c.tessaro_clip")); }},
        {"copy", [&] { clip.copy_events(); }},
        {"quantize", [&] { clip.quantize_selected_notes(); }},
        {"delete doubles", [&] { clip.delete_doubles(); }},
        {"trim left", [&] { clip.trim_left(); }},
    };
    for (const auto& [what, call] : calls)
        EXPECT_TRUE(waits_for_lock(track.player, call)) << what;
}

TEST(clip_record_threads, recording_while_the_gui_switches_record_and_reads_the_clip)
{
    player_track t;
    t.mode = 0;
    t.current = 0;
    t.recording_on = true;
    pattern_imp& clip = t.clip(0);
    clip.set_length(3840);
    clip.set_recording(true);
    clip.prepare_recording();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        block_runner run(t, 64, 48000.0);
        run.time.playing = true;
        for (int i = 0; !stop; ++i) {
            t.player->begin_block(run.time);
            event_map input;
            const int key = 40 + i % 40;
            input.emplace(0, midi_event(0x90, key, 100));
            input.emplace(10, midi_event(0xB0, 1, i % 128));
            input.emplace(20, midi_event(0xA0, key, 3));
            input.emplace(40, midi_event(0x90, 40 + (i + 39) % 40, 0));
            t.player->process_block(input);
            bool wrapped = false;
            run.time.song_position = run.time.next_song_position(wrapped);
            ++blocks;
        }
    });

    const test::stress_run run([&] { return blocks > 0; });
    for (int i = 0; run.more(); ++i) {
        clip.set_recording(i % 2 == 0);
        clip.prepare_recording();
        clip.push_undo();
        clip.fit_length_to_bars();
        const event_map copy = clip.copy_events();
        const std::string text = write_archive_text([&](oarchive& ar) { ar << std::as_const(clip); });
        EXPECT_FALSE(text.empty());
        // The whole-clip commands, which rewrite a copy and swap it in unless the recorder wrote.
        if (i % 4 == 1)
            clip.quantize_selected_notes();
        if (i % 4 == 3)
            clip.delete_doubles();
        if (i % 32 == 5)
            clip.trim_left();
        if (i % 16 == 0)
            clip.undo();
        if (i % 64 == 0)
            clip.clear_events();
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}

// The record switch reads the clips of every track before it turns recording on; the blocks'
// first recorded note must come after those reads.
TEST(clip_record_threads, the_record_switch_meets_blocks_recording_notes_played_in)
{
    test::player_project q(1, 64);
    project_imp& p = q.project();
    p.select_track(0);
    p.set_playing(true);
    track_imp& t = q.track(0);
    t.current_clip = 0;
    t.clip_mode = 2;
    p.rebuild_track_order_locked();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        while (!stop) {
            q.block();
            ++blocks;
        }
    });
    long switches = 0;
    const test::stress_run run([&] { return switches > 20 && blocks > 100; });
    const auto after_blocks = [&](long n) {
        const long seen = blocks;
        while (blocks < seen + n)
            std::this_thread::yield();
    };
    for (int i = 0; run.more(); ++i, ++switches) {
        // On, a note played in at once and let go, and off again.
        const int key = 60 + i % 12;
        p.toggle_record();
        t.queue_live_event(midi_event(0x90, key, 100));
        after_blocks(2);
        t.queue_live_event(midi_event(0x90, key, 0));
        after_blocks(2);
        p.toggle_record();
    }
    stop = true;
    audio.join();
    EXPECT_GT(switches, 20);
    EXPECT_TRUE(t.clip(0).has_events());
}

// Recording through whole blocks: a stop of the transport ends the take's held notes where it
// stopped, each as long as it was held; the keys let go while the transport stands record nothing,
// and the next take's note of such a key starts where that take presses it.
TEST(clip_record_threads, a_stop_ends_the_held_notes_there_and_leaves_nothing_for_the_next_take)
{
    // 500 frames at 48 kHz and 120 beats per minute: 20 ticks a block, a beat in 48 blocks.
    test::player_project q(1, 500);
    project_imp& p = q.project();
    track_imp& t = q.track(0);
    t.clip_mode = 2;
    pattern_imp& clip = t.clip(0);
    clip.grid = 3; // eighth notes
    p.rebuild_track_order_locked();
    p.toggle_record();
    const auto blocks = [&](int n) {
        for (int i = 0; i < n; ++i)
            q.block();
    };
    const auto key = [&](int note, int velocity) { t.queue_live_event(midi_event(0x90, note, velocity)); };
    using note = std::tuple<int, int, int, int>; // tick, key, velocity, length
    const auto notes = [&] {
        std::vector<note> found;
        for (const auto& [tick, e] : clip.events)
            found.emplace_back(tick, e.data1(), e.data2(), e.length);
        return found;
    };

    p.set_playing(true);
    blocks(48);
    key(60, 100);
    blocks(24);
    key(64, 90);
    blocks(24);
    p.set_playing(false);
    blocks(1);
    const std::vector<note> first_take = {{960, 60, 100, 960}, {1440, 64, 90, 480}};
    EXPECT_EQ(notes(), first_take) << "the stop ends the held notes where it stopped";
    EXPECT_TRUE(clip.held_notes.empty());
    key(60, 0);
    key(64, 0);
    blocks(1);
    EXPECT_EQ(notes(), first_take) << "the releases while the transport stands";

    p.request_position(0.0);
    p.set_playing(true);
    blocks(96);
    key(60, 100);
    blocks(48);
    key(60, 0);
    blocks(1);
    EXPECT_EQ(notes(), (std::vector<note>{{960, 60, 100, 960}, {1440, 64, 90, 480}, {1920, 60, 100, 960}}));
}
