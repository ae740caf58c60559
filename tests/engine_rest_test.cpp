// Tracks at rest: while the transport stands, a track whose clip player holds nothing and whose
// built-ins have nothing left to ring out is left out of the blocks that bring it nothing, and
// runs again from the first block that brings it something. What it sounds is what it sounds
// when it runs every block (while the transport plays, with nothing on the playlist), but for the
// tiny values the filter keeps against denormal numbers, which a track at rest no longer writes.
#include "engine_test_support.h"

#include "core/engine/project_process.h"
#include "core/engine/track_process.h"
#include "core/model/scene_imp.h"
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/plugin_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Track 1 hears audio through a gain and a resonant filter: from the driver inputs, sent from
// track 0 in the same block, or sent from track 2 (heard a block later); the transport plays
// (nothing rests) or stands. Track 1 is selected.
struct rest_project {
    enum source { driver, lower_track, higher_track };
    engine_fixture f;
    const int feeder;

    rest_project(source from, bool playing)
        : feeder(from == lower_track ? 0 : from == higher_track ? 2 : -1)
    {
        f.builtin(1, 0, L"plugin_audio_gain");
        plugin_imp& filter = f.builtin(1, 1, L"plugin_audio_filter");
        filter.plugin->set_parameter(1, 0.3f);
        filter.plugin->set_parameter(2, 0.9f);
        if (feeder >= 0) {
            // The feeding track is heard, and sends what it plays at unity after its fader.
            f.builtin(feeder, 0, L"plugin_audio_gain");
            track_imp& t = f.track(feeder);
            t.send_targets[0] = 1;
            t.send_levels[0] = 1.0f;
            t.sends_now[0] = 1.0f;
            t.sends_post = true;
            t.send_thru = true;
        }
        f.project.current_track_index = 1;
        f.rebuild({feeder >= 0 ? feeder : 1});
        if (playing)
            f.project.set_playing(true);
    }
    track_process& listener() { return *f.track(1).engine.get(); }
};

struct step {
    std::string what;
    // Applied to the project before the step's blocks.
    std::function<void(rest_project&)> change;
    int blocks;
    // An impulse in the first block and a constant after it, or silence.
    bool sound;
};

// A write to the project while track 1 rests.
struct rest_write {
    const char* what;
    std::function<void(rest_project&)> change;
    // Whether the track took the write, after one block.
    std::function<bool(rest_project&)> taken;
};

// Taken: the track ran and its mix or slots move on.
bool moving(rest_project& p)
{
    return !p.listener().resting;
}

} // namespace

TEST(engine_rest, a_track_at_rest_sits_out_silent_blocks_and_sounds_as_if_it_had_run)
{
    const step steps[] = {
        {"silence from the start", nullptr, 40, false},
        {"an input", nullptr, 6, true},
        {"its tail", nullptr, 600, false},
        {"the volume moved at rest", [](rest_project& p) { p.f.track(1).volume = 0.5f; }, 600, false},
        {"an input after the volume", nullptr, 6, true},
        {"a tail again", nullptr, 600, false},
        {"the gain moved at rest", [](rest_project& p) { p.f.track(1).slot(0).plugin->set_parameter(0, 0.05f); },
         600, false},
        {"an input after the gain", nullptr, 6, true},
        {"a last tail", nullptr, 600, false},
        {"the slot level moved at rest", [](rest_project& p) { p.f.track(1).slot(1).level = 1.0f; }, 600, false},
        {"an input after the level", nullptr, 6, true},
        {"the tail of it", nullptr, 600, false},
        {"muted at rest", [](rest_project& p) { p.f.track(1).mute = true; }, 600, false},
        {"an input while muted", nullptr, 6, true},
    };
    for (const auto from : {rest_project::driver, rest_project::lower_track, rest_project::higher_track}) {
        SCOPED_TRACE(testing::Message() << "source " << from);
        rest_project running(from, true), resting(from, false);
        int rested = 0;
        for (const step& s : steps) {
            SCOPED_TRACE(s.what);
            if (s.change) {
                s.change(running);
                s.change(resting);
            }
            for (int b = 0; b < s.blocks; ++b) {
                const bool sat_at_rest = resting.listener().resting;
                for (rest_project* p : {&running, &resting}) {
                    for (auto& channel : p->f.inputs) {
                        channel.assign(64, s.sound && b > 0 ? 0.25f : 0.0f);
                        channel[10] = s.sound && b == 0 ? 0.5f : channel[10];
                    }
                    p->f.block(64);
                }
                float worst = 0.0f, loudest = 0.0f;
                bool silent = true;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i) {
                        const float a = running.f.outputs[c][std::size_t(i)];
                        const float r = resting.f.outputs[c][std::size_t(i)];
                        worst = std::max(worst, std::fabs(a - r) - 2e-4f * std::fabs(a));
                        loudest = std::max(loudest, std::fabs(a));
                        silent = silent && r == 0.0f;
                    }
                // The tiny values left out stay far below hearing (-180 dB), a slot level left
                // stalled beside its target within a hundredth of a decibel.
                ASSERT_LE(worst, 1e-9f) << "block " << b;
                EXPECT_FALSE(running.listener().resting);
                // A silent block the track sat out leaves the outputs cleared.
                if (sat_at_rest && resting.listener().resting && !s.sound) {
                    ++rested;
                    EXPECT_TRUE(silent) << "block " << b;
                }
                // What track 2 sends is heard a block later.
                const bool heard = s.sound && (from != rest_project::higher_track || b > 0);
                if (heard) {
                    EXPECT_FALSE(resting.listener().resting) << "block " << b;
                }
                if (heard && !resting.f.track(1).mute) {
                    EXPECT_GT(loudest, 1e-3f) << "block " << b;
                }
            }
            // A tail rings out and the track comes to rest before the step ends.
            if (!s.sound) {
                EXPECT_TRUE(resting.listener().resting);
            }
        }
        EXPECT_GT(rested, 1000);
    }
}

// What comes for a track at rest (the selected one too) is taken in the block it comes in: a note
// from the MIDI input, a note from an editor, a state recall and a clip launch.
TEST(engine_rest, a_track_at_rest_takes_what_comes_in_the_block_it_comes)
{
    engine_fixture f;
    track_imp& t = f.track(3);
    t.midi_output_port = 2;
    t.midi_input_port = 0;
    t.input_channel = -1;
    f.project.current_track_index = 3;
    f.rebuild();
    const auto settle = [&] {
        for (int i = 0; i < 20; ++i)
            f.block(64);
        ASSERT_TRUE(t.engine.get()->resting);
        f.block(64);
        EXPECT_TRUE(f.project.port_events[3].empty());
    };
    settle();
    f.midi.add(5, 0x90, 60, 100);
    f.block(64);
    ASSERT_EQ(f.project.port_events[3].size(), 1u);
    EXPECT_EQ(f.project.port_events[3].begin()->second.data1(), 60);

    settle();
    t.queue_live_event(midi_event(0x90, 62, 90));
    f.block(64);
    ASSERT_EQ(f.project.port_events[3].size(), 1u);
    EXPECT_EQ(f.project.port_events[3].begin()->second.data1(), 62);

    settle();
    t.scene(2).capture();
    t.select_scene(2, true);
    f.block(64);
    EXPECT_EQ(t.pending_scene, -1);

    // A clip launched plays live: the track runs from then on.
    settle();
    t.pending_velocity = 100;
    t.pending_launch = 4;
    f.block(64);
    EXPECT_EQ(t.pending_launch, -1);
    EXPECT_EQ(t.last_launched, 4);
}

// A track switched off at rest and on again (without the all notes off the switches send, which
// wakes it as well) sounds the input that comes in the block it is switched on in.
TEST(engine_rest, a_track_switched_on_again_sounds_in_its_first_block)
{
    rest_project p(rest_project::driver, false);
    track_imp& t = p.f.track(1);
    const auto run = [&](float level) {
        for (auto& channel : p.f.inputs)
            channel.assign(64, level);
        p.f.block(64);
        float loudest = 0.0f;
        for (const auto& channel : p.f.outputs)
            for (const float v : channel)
                loudest = std::max(loudest, std::fabs(v));
        return loudest;
    };
    for (int i = 0; i < 40; ++i)
        run(0.0f);
    ASSERT_TRUE(p.listener().resting);
    t.on = false;
    p.f.rebuild({1});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(run(0.25f), 0.0f) << "off";
    t.on = true;
    p.f.rebuild({1});
    EXPECT_GT(run(0.25f), 1e-3f);
}

// A write to a slot of a track at rest, from whatever thread and path, is taken in the next block:
// the track runs it (the level moves on, the filter clears its history) instead of sitting out.
TEST(engine_rest, a_write_to_a_slot_at_rest_runs_the_track_in_the_next_block)
{
    const auto filter_of = [](rest_project& p) -> plugin_audio_filter& {
        return *static_cast<plugin_audio_filter*>(p.f.track(1).slot(1).plugin);
    };
    const rest_write writes[] = {
        {"gain parameter", [](rest_project& p) { p.f.track(1).slot(0).plugin->set_parameter(0, 0.5f); }, moving},
        {"slot level", [](rest_project& p) { p.f.track(1).slot(0).level = 1.0f; }, moving},
        {"slot pan", [](rest_project& p) { p.f.track(1).slot(1).pan = 0.2f; }, moving},
        {"slot mute", [](rest_project& p) { p.f.track(1).slot(1).mute = true; }, moving},
        {"slot solo", [](rest_project& p) { p.f.track(1).slot(1).solo = true; }, moving},
        {"slot input level", [](rest_project& p) { p.f.track(1).slot(0).input_a = 0.5f; }, moving},
        {"slot output routing",
         [](rest_project& p) {
             p.f.track(1).slot(1).output_routing.assign(2, -1);
             p.f.rebuild({1});
         },
         moving},
        {"filter type", [&](rest_project& p) { filter_of(p).set_integer_parameter(0, 2); },
         [&](rest_project& p) { return filter_of(p).at_rest(); }},
    };
    for (const rest_write& w : writes) {
        SCOPED_TRACE(w.what);
        rest_project p(rest_project::driver, false);
        for (auto& channel : p.f.inputs)
            channel.assign(64, 0.0f);
        // Sound first, so that the slots' state is that of a tail that rang out.
        p.f.inputs[0][3] = 0.5f;
        p.f.block(64);
        p.f.inputs[0][3] = 0.0f;
        for (int i = 0; i < 2000 && !p.listener().resting; ++i)
            p.f.block(64);
        ASSERT_TRUE(p.listener().resting);
        // Blocks at rest that another slot's write (elsewhere) made look again change nothing.
        p.f.track(5).slot(0).level = 1.5f;
        for (int i = 0; i < 3; ++i)
            p.f.block(64);
        ASSERT_TRUE(p.listener().resting);
        w.change(p);
        p.f.block(64);
        EXPECT_TRUE(w.taken(p));
    }
}

// A project whose tracks all rest is left out as a whole: a write to anything a track at rest
// reads runs the track in the next block, as it does when the track is looked at alone.
TEST(engine_rest, a_project_at_rest_runs_a_track_in_the_block_after_a_write_it_reads)
{
    const rest_write writes[] = {
        {"volume", [](rest_project& p) { p.f.track(1).volume = 0.5f; }, moving},
        {"pan", [](rest_project& p) { p.f.track(1).pan = 0.2f; }, moving},
        {"mute", [](rest_project& p) { p.f.track(1).mute = true; }, moving},
        {"another track's solo", [](rest_project& p) { p.f.track(0).solo = true; }, moving},
        {"send level", [](rest_project& p) { p.f.track(1).send_levels[1] = 0.5f; },
         [](rest_project& p) { return p.listener().rest_targets.sends[1] == 0.5f; }},
        {"master level", [](rest_project& p) { p.f.project.master_right = 0.5f; }, moving},
        {"chain", [](rest_project& p) { p.f.track(1).chain = true; }, moving},
        {"input sound", [](rest_project& p) { p.f.inputs[1][7] = 0.25f; }, moving},
        {"notes flushed", [](rest_project& p) { p.f.track(1).flush_notes = true; },
         [](rest_project& p) { return !p.f.track(1).flush_notes; }},
        {"live note", [](rest_project& p) { p.f.track(1).queue_live_event(midi_event(0x90, 60, 100)); },
         [](rest_project& p) { return !p.f.track(1).live_waiting.load(); }},
        {"clip launch",
         [](rest_project& p) {
             p.f.track(1).pending_velocity = 100;
             p.f.track(1).pending_launch = 4;
         },
         [](rest_project& p) { return p.f.track(1).pending_launch == -1 && p.f.track(1).last_launched == 4; }},
        {"state recall",
         [](rest_project& p) {
             p.f.track(1).scene(2).capture();
             p.f.track(1).select_scene(2, true);
         },
         [](rest_project& p) { return p.f.track(1).pending_scene == -1; }},
    };
    for (const rest_write& w : writes) {
        SCOPED_TRACE(w.what);
        rest_project p(rest_project::driver, false);
        // A second listed track, whose solo silences track 1.
        p.f.builtin(0, 0, L"plugin_audio_gain");
        p.f.rebuild({1});
        auto& engine = dynamic_cast<project_process&>(*p.f.project.engine.runtime());
        for (auto& channel : p.f.inputs)
            channel.assign(64, 0.0f);
        for (int i = 0; i < 2000 && !engine.project_at_rest(); ++i)
            p.f.block(64);
        ASSERT_TRUE(engine.project_at_rest());
        for (int i = 0; i < 3; ++i)
            p.f.block(64);
        ASSERT_TRUE(engine.project_at_rest()) << "nothing came";
        w.change(p);
        p.f.block(64);
        EXPECT_TRUE(w.taken(p));
        EXPECT_FALSE(engine.project_at_rest());
    }
}

// A filter that rings on after the transport stops keeps sounding, sample for sample as it would
// while playing, until its tail has died away; only then does its track sit out.
TEST(engine_rest, a_tail_rings_on_after_the_stop_then_the_track_sits_out)
{
    rest_project playing(rest_project::driver, true), stopped(rest_project::driver, true);
    int sounding_after_stop = 0, rested_at = -1;
    for (int b = 0; b < 4000 && rested_at < 0; ++b) {
        if (b == 3)
            stopped.f.project.set_playing(false);
        const bool sat_out = stopped.listener().resting;
        for (rest_project* p : {&playing, &stopped}) {
            for (auto& channel : p->f.inputs)
                channel.assign(64, 0.0f);
            p->f.inputs[0][10] = p->f.inputs[1][10] = b == 0 ? 0.5f : 0.0f;
            p->f.block(64);
        }
        float loudest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i) {
                const float r = playing.f.outputs[c][std::size_t(i)];
                const float s = stopped.f.outputs[c][std::size_t(i)];
                loudest = std::max(loudest, std::fabs(r));
                if (sat_out) {
                    ASSERT_EQ(s, 0.0f) << "block " << b;
                    ASSERT_LT(std::fabs(r), 1e-9f) << "block " << b;
                } else {
                    ASSERT_EQ(s, r) << "block " << b << ", channel " << c << ", frame " << i;
                }
            }
        if (b >= 3 && !sat_out && loudest > 1e-4f)
            ++sounding_after_stop;
        if (sat_out)
            rested_at = b;
    }
    EXPECT_GT(sounding_after_stop, 20);
    EXPECT_GT(rested_at, 3 + sounding_after_stop);
    // Sitting out, it stays out of the blocks while nothing comes.
    for (int b = 0; b < 10; ++b) {
        stopped.f.block(64);
        EXPECT_TRUE(stopped.listener().resting);
    }
}

// A note a lower track sends to a track at rest that merges its output, with nothing on the
// block's MIDI input, is taken by it in the same block.
TEST(engine_rest, a_track_at_rest_takes_a_merged_note_in_the_block_it_comes)
{
    engine_fixture f;
    track_imp& source = f.track(0);
    track_imp& merged = f.track(1);
    source.midi_output_port = 0;
    merged.midi_output_port = 1;
    merged.input_channel = -1;
    merged.merge_track = 0;
    f.rebuild();
    for (int i = 0; i < 20; ++i)
        f.block(64);
    ASSERT_TRUE(source.engine.get()->resting);
    ASSERT_TRUE(merged.engine.get()->resting);
    source.queue_live_event(midi_event(0x90, 64, 80));
    f.block(64);
    ASSERT_EQ(f.project.port_events[1].size(), 1u);
    const midi_event& e = f.project.port_events[1].begin()->second;
    EXPECT_EQ(e.kind(), 0x90);
    EXPECT_EQ(e.data1(), 64);
    EXPECT_EQ(e.data2(), 80);
    f.block(64);
    EXPECT_TRUE(f.project.port_events[1].empty());
}

// The master meter reads the selected track's channels: the loudest sample of a block the track
// sounds in, and nothing once it sits out.
TEST(engine_rest, the_master_meter_holds_what_the_track_sounds_and_nothing_at_rest)
{
    rest_project p(rest_project::driver, false);
    engine_feedback& fb = p.f.app->imp->feedback;
    const auto loudest = [&](int c) {
        float most = 0.0f;
        for (const float v : p.f.outputs[c])
            most = std::max(most, std::fabs(v));
        return most;
    };
    int sat_out = 0;
    for (int b = 0; b < 2000 && sat_out < 3; ++b) {
        const bool resting = p.listener().resting;
        for (auto& channel : p.f.inputs)
            channel.assign(64, 0.0f);
        p.f.inputs[0][10] = b == 0 ? 0.5f : 0.0f;
        p.f.block(64);
        const peak_levels held = fb.take_master_peak();
        ASSERT_EQ(held.left, loudest(0)) << "block " << b;
        ASSERT_EQ(held.right, loudest(1)) << "block " << b;
        if (b == 0) {
            ASSERT_GT(held.left, 0.1f);
        }
        if (resting) {
            ++sat_out;
            EXPECT_EQ(held.left, 0.0f);
            EXPECT_EQ(held.right, 0.0f);
        }
    }
    EXPECT_EQ(sat_out, 3);
}
