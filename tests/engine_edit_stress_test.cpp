// The block engine while another thread edits: slot loads and unloads leave the other tracks
// playing and meet the driver's block-size changes and the blocks' notes-off requests, the songlist
// channel changes while blocks take program changes, and clip and state edits (the whole-clip
// commands among them) hand their note tables over while blocks play remote notes.
// Meant for the sanitizer builds as well; each runs about a second, TESSARO_STRESS_SECONDS sets
// another length.
#include "engine_test_support.h"
#include "tests/stress_run.h"

#include "app/driver_engine_bridge.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/engine/track_process.h"
#include "core/model/pattern_imp.h"
#include "core/model/scene_imp.h"
#include "core/plugins/slot_hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

constexpr int frames = 64;

bool silent(const std::vector<float>& c)
{
    return std::all_of(c.begin(), c.end(), [](float x) { return x == 0.0f; });
}

// Two tracks of a gain each on a steady input, one block played.
void two_gain_tracks(engine_fixture& f)
{
    for (int c = 0; c < 2; ++c)
        f.inputs[c].assign(frames, 0.25f);
    f.builtin(0, 0, L"plugin_audio_gain");
    f.builtin(1, 0, L"plugin_audio_gain");
    f.rebuild({0, 1});
    f.block(frames);
}

// Blocks back to back on a thread of their own until end(), each after a jump when asked,
// counting the blocks and the silent ones.
class blocks_running
{
  public:
    blocks_running(engine_fixture& f, bool jump)
        : audio([this, &f, jump] {
              while (!stop.load(std::memory_order_relaxed)) {
                  if (jump)
                      f.project.request_position(0.0);
                  f.block(frames);
                  ++blocks;
                  if (silent(f.outputs[0]) && silent(f.outputs[1]))
                      ++silent_blocks;
              }
          })
    {
    }
    ~blocks_running() { end(); }
    void end()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }
    std::atomic<long> blocks{0}, silent_blocks{0};

  private:
    std::atomic<bool> stop{false};
    std::thread audio;
};

// Loads and unloads a built-in in the slot, locked as the slot menus do, while the stress runs
// and until both it and the other side have made more than ten turns; the number of rounds.
long load_and_unload(plugin_imp& slot, const std::atomic<long>& other)
{
    long rounds = 0;
    for (const stress_run run([&] { return rounds > 10 && other > 10; }); run.more(); ++rounds) {
        EXPECT_TRUE(slot.load_plugin(L"\\plugin_audio_gain", true));
        slot.unload_plugin(false, true);
    }
    return rounds;
}

} // namespace

TEST(engine_edit_stress, a_slot_loaded_and_unloaded_in_a_loop_leaves_the_other_tracks_playing)
{
    engine_fixture f;
    two_gain_tracks(f);
    ASSERT_FALSE(silent(f.outputs[0]));

    // A jump in every block: the block also asks every slot of every track for notes off.
    blocks_running audio(f, true);
    plugin_imp& spare = f.track(0).slot(2);
    const long rounds = load_and_unload(spare, audio.blocks);
    audio.end();
    EXPECT_GT(rounds, 10);
    EXPECT_GT(audio.blocks.load(), 10);
    EXPECT_EQ(audio.silent_blocks.load(), 0);
    // The loads changed only the track's running slots: both tracks keep their input and play.
    EXPECT_TRUE(spare.load_plugin(L"\\plugin_audio_gain", true));
    f.block(frames);
    EXPECT_EQ(f.track(0).active_slots.size(), 2u);
    EXPECT_EQ(f.track(1).input_left, 0);
    EXPECT_FALSE(silent(f.outputs[0]));
}

// A load over a running instance swaps it for the new one under the track's hold and releases it
// after: blocks run the one or the other, never a released one (for the sanitizer builds).
TEST(engine_edit_stress, a_slot_whose_instance_is_replaced_in_a_loop_keeps_its_track_playing)
{
    engine_fixture f;
    two_gain_tracks(f);
    ASSERT_FALSE(silent(f.outputs[0]));

    // The other track plays through every block: a replace holds its own track only.
    blocks_running audio(f, false);
    plugin_imp& spare = f.track(0).slot(1);
    long rounds = 0;
    for (const stress_run run([&] { return rounds > 10 && audio.blocks > 10; }); run.more(); ++rounds) {
        EXPECT_TRUE(spare.load_plugin(L"\\plugin_audio_gain", true));
        EXPECT_TRUE(spare.load_plugin(L"\\plugin_audio_filter", true));
        if (rounds % 2)
            spare.unload_plugin(false, true);
    }
    audio.end();
    EXPECT_GT(rounds, 10);
    EXPECT_GT(audio.blocks.load(), 10);
    EXPECT_EQ(audio.silent_blocks.load(), 0);
    // The last round may have ended on either instance or on none.
    EXPECT_TRUE(spare.load_plugin(L"\\plugin_audio_filter", true));
    f.block(frames);
    EXPECT_EQ(f.track(0).active_slots.size(), 2u);
    EXPECT_FALSE(silent(f.outputs[0]));
}

// The device's block-size notice comes on a driver thread while the GUI thread loads and unloads
// slots, each under its track's slot lock only: the instances are told the new size under that lock.
TEST(engine_edit_stress, a_block_size_change_from_the_driver_meets_slot_loads_under_their_track_lock)
{
    engine_fixture f;
    f.builtin(0, 0, L"plugin_audio_gain");
    f.rebuild();
    driver_engine_bridge bridge(f.app.get());

    // A load in progress holds the track: the change waits for it.
    std::atomic<bool> changed{false};
    f.track(0).slot_lock->enter();
    std::thread notice([&] {
        f.project.update_block_size();
        changed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(changed.load()) << "the instances were told the size while their track was held";
    f.track(0).slot_lock->leave();
    notice.join();
    EXPECT_TRUE(changed.load());

    // Loads and unloads against changes in a loop (for the sanitizer builds).
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread driver([&] {
        for (int n = 0; !stop.load(std::memory_order_relaxed); ++n, ++changes)
            bridge.block_size_changed(n % 2 ? 128 : 64);
    });
    plugin_imp& spare = f.track(0).slot(2);
    const long rounds = load_and_unload(spare, changes);
    stop = true;
    driver.join();
    EXPECT_GT(rounds, 10);
    EXPECT_GT(changes.load(), 10);
}

// The songlist page sets the program-change channel while blocks take program changes on it.
TEST(engine_edit_stress, the_songlist_channel_changes_while_blocks_take_program_changes)
{
    engine_fixture f;
    f.remote_track(0);
    f.rebuild();
    f.project.indexing = true; // no song is loaded: only the channel is read
    songlist& songs = *f.app->imp->settings->imp->songs;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            f.midi.add(0, 0xC0, 2, 0);
            f.block(frames);
            ++blocks;
        }
    });
    long rounds = 0;
    for (const stress_run run([&] { return rounds > 10 && blocks > 10; }); run.more(); ++rounds)
        songs.program_channel = rounds % 2 ? 0 : songlist::channel_off;
    stop = true;
    audio.join();
    EXPECT_GT(rounds, 10);
    EXPECT_GT(blocks.load(), 10);
}

TEST(engine_edit_stress, clip_and_state_edits_hand_their_note_tables_to_blocks_playing_remote_notes)
{
    engine_fixture f;
    track_imp& t = f.remote_track(0);
    f.rebuild();
    pattern_imp& clip = t.clip(3);
    clip.remote_mode = 1;
    clip.set_events([] {
        event_map e;
        e.emplace(0, midi_event(0x90, 60, 100, 10));
        return e;
    }());

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            f.midi.add(0, 0x90, 40 + n % 40, 100);
            f.midi.add(frames / 2, 0x80, 40 + n % 40, 0);
            f.block(frames);
            ++blocks;
        }
    });
    long rounds = 0;
    for (const stress_run run([&] { return rounds > 10 && blocks > 10; }); run.more(); ++rounds) {
        clip.remote_key_low = int(rounds % 40);
        clip.remote_key_high = 60 + int(rounds % 60);
        t.clips_changed();
        t.scene(int(rounds % 8)).remote_note = rounds % 3 == 0 ? 90 : -1;
        t.update_note_table();
        if (rounds % 5 == 0) {
            clip.clear_events();
        } else if (!clip.has_events()) {
            for (const int tick : {10, 130, 130, 500})
                clip.insert_event(tick, midi_event(0x90, 60, 100, 10));
        }
        // The whole-clip commands swap in the events they rewrote while the voices play them.
        if (rounds % 5 == 2) {
            clip.select_all(true);
            clip.quantize_selected_notes();
        } else if (rounds % 5 == 3) {
            clip.delete_doubles();
        } else if (rounds % 5 == 4) {
            clip.trim_left();
        }
    }
    stop = true;
    audio.join();
    EXPECT_GT(rounds, 10);
    EXPECT_GT(blocks.load(), 10);

    // The last edit is what the next block plays by.
    clip.remote_key_low = 100;
    clip.remote_key_high = 100;
    if (!clip.has_events())
        clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    t.clips_changed();
    f.midi.add(0, 0x90, 100, 100);
    f.block(frames);
    EXPECT_EQ(t.engine.get()->player.live_clips(), 1);
}

// The browser's project and track resets rewrite what the blocks read of every track (its render
// file among them) and unload its slots, as a load does: while blocks run.
TEST(engine_edit_stress, project_and_track_resets_meet_running_blocks)
{
    engine_fixture f;
    for (int c = 0; c < 2; ++c)
        f.inputs[c].assign(frames, 0.25f);
    f.builtin(0, 0, L"plugin_audio_gain");
    f.rebuild({0});

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            f.block(frames);
            ++blocks;
        }
    });
    long rounds = 0;
    for (const stress_run run([&] { return rounds > 10 && blocks > 10; }); run.more(); ++rounds) {
        if (rounds % 2)
            f.app->reset_project();
        else
            f.app->reset_track();
        // The fixture's routing is set under the project lock, as an edit sets it.
        lock_scope hold(*f.project.project_lock);
        f.builtin(0, 0, L"plugin_audio_gain");
        f.rebuild({0});
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 10);
    // The reset project plays the track that was set up again.
    f.block(frames);
    EXPECT_TRUE(f.track(0).active);
    EXPECT_FALSE(silent(f.outputs[0]));
}

// The options page sets option bits while every block start reads them.
TEST(engine_edit_stress, option_changes_meet_the_block_start)
{
    engine_fixture f;
    f.rebuild();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            f.block(frames);
            ++blocks;
        }
    });
    long rounds = 0;
    for (const stress_run run([&] { return rounds > 10 && blocks > 10; }); run.more(); ++rounds)
        f.option(option_rewind_on_stop, rounds % 2 == 0);
    stop = true;
    audio.join();
    EXPECT_GT(rounds, 10);
    EXPECT_GT(blocks.load(), 10);
    f.option(option_rewind_on_stop, true);
    EXPECT_TRUE(f.app->imp->option(option_rewind_on_stop));
}

// The engine takes no lock for a track's slots: a hold that comes while a block runs waits for that
// block to end, and a hold taken on the engine's own thread inside a block does not wait for itself.
TEST(slot_hold, a_hold_waits_for_the_running_block_and_never_for_its_own)
{
    block_gate gate;
    slot_hold hold;
    hold.set_gate(&gate);

    std::atomic<bool> started{false}, block_ended{false}, returned{false};
    bool ended_first = false;
    gate.enter();
    std::thread holder([&] {
        started = true;
        hold.enter();
        ended_first = block_ended.load();
        returned = true;
        hold.leave();
    });
    while (!started)
        std::this_thread::yield();
    // However long the block still runs, the hold does not get in.
    for (int i = 0; i < 20000 && !returned; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(returned.load()) << "the hold got in while the block ran";
    block_ended = true;
    gate.leave();
    holder.join();
    EXPECT_TRUE(ended_first);
    EXPECT_FALSE(hold.held());

    // Between blocks nothing waits; inside its own block the engine's thread gets in at once.
    hold.enter();
    hold.leave();
    gate.enter();
    hold.enter();
    EXPECT_TRUE(hold.held());
    hold.leave();
    gate.leave();
}

// Blocks that follow one another without a gap, as in an offline render, never leave a moment
// between two blocks: the hold still gets in, once the block it waits for has ended.
TEST(slot_hold, a_hold_gets_in_between_blocks_that_run_back_to_back)
{
    block_gate gate;
    slot_hold hold;
    hold.set_gate(&gate);

    std::atomic<bool> holding{false}, done{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        while (!done) {
            gate.enter();
            // The slots are only touched while nobody holds them.
            for (int i = 0; i < 20 && !holding; ++i)
                std::this_thread::yield();
            gate.leave();
            ++blocks;
        }
    });
    while (blocks < 3)
        std::this_thread::yield();
    std::thread holder([&] {
        hold.enter();
        holding = true;
        hold.leave();
    });
    // Without a bound the hold would wait for ever: a few hundred blocks tell it apart.
    while (!holding && blocks < 2000)
        std::this_thread::yield();
    const bool got_in = holding;
    if (!got_in) {
        // Let the hold in, so that the threads end.
        done = true;
        audio.join();
    }
    holder.join();
    done = true;
    if (audio.joinable())
        audio.join();
    EXPECT_TRUE(got_in) << "the hold found a block running at every try";
}
