// Tracks at rest: while the transport stands, a track whose clip player holds nothing and whose
// built-ins have nothing left to ring out is left out of the blocks that bring it nothing, and
// runs again from the first block that brings it something. What it sounds is what it sounds
// when it runs every block (while the transport plays, with nothing on the playlist), but for the
// tiny values the filter keeps against denormal numbers, which a track at rest no longer writes.
#include "engine_test_support.h"

#include "core/engine/track_process.h"
#include "core/model/scene_imp.h"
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
