// The block engine and the track step: transport requests, remote notes, MIDI in and
// out, muted tracks, pan law, sends and the lock.
#include "engine_test_support.h"

#include "core/engine/track_process.h"
#include "core/model/pattern_imp.h"
#include "core/model/snapshot_imp.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

std::vector<std::tuple<int, int, int, int>> frame_rows(const event_map& m)
{
    std::vector<std::tuple<int, int, int, int>> r;
    for (const auto& [f, e] : m)
        r.emplace_back(f, e.status(), e.data1(), e.data2());
    return r;
}

} // namespace

TEST(engine_transport, requests_apply_in_bit_order_and_the_loop_wraps)
{
    engine_fixture f;
    f.project.request_tempo(120);
    f.project.request_position(3.6);
    f.project.set_loop(true);
    f.project.request_loop_start(0);
    f.project.set_loop_length(4);
    f.project.set_playing(true);
    // 6615 frames at 44.1 kHz and 120 beats per minute advance 0.3 quarter notes.
    f.block(6615);
    EXPECT_DOUBLE_EQ(f.transport.tempo, 120.0);
    EXPECT_TRUE(f.transport.playing);
    EXPECT_TRUE(f.transport.loop_on);
    EXPECT_NEAR(f.transport.song_position, 3.9, 1e-9);
    f.block(6615);
    EXPECT_NEAR(f.transport.song_position, 0.2, 1e-9);

    // A jump in the same block is not wrapped.
    f.project.request_position(3.9);
    f.block(6615);
    EXPECT_NEAR(f.transport.song_position, 4.2, 1e-9);
    EXPECT_FALSE(f.transport.changed);

    // Stop with "Rewind on Stop": the rewind is applied by the next block.
    f.option(option_rewind_on_stop, true);
    f.project.set_playing(false);
    f.block(441);
    EXPECT_FALSE(f.transport.playing);
    EXPECT_NEAR(f.transport.song_position, 4.2, 1e-9);
    f.block(441);
    EXPECT_DOUBLE_EQ(f.transport.song_position, 0.0);
    EXPECT_DOUBLE_EQ(f.transport.clip_position, 0.0);
}

// The clip editor's play line shows the span the player last played in the clip. A stop leaves it
// where the song stopped; a rewind on stop, or a jump while the song stands, moves it to where the
// song now stands in the clip, as the transport shows it.
TEST(engine_transport, play_lines_follow_the_song_position_a_stopped_song_jumps_to)
{
    struct stop_case {
        const char* name;
        bool rewind_on_stop;
        double jump_to; // a position asked for after the stop; -1 none
        double stands_at;
        std::pair<int, int> line; // -1 for where the song stopped
    };
    const stop_case cases[] = {
        {"stop", false, -1.0, -1.0, {-1, -1}},
        {"rewind on stop", true, -1.0, 0.0, {0, 0}},
        {"jump while stopped", false, 5.25, 5.25, {1200, 1200}},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_fixture f;
        track_imp& t = f.remote_track(0);
        pattern_imp& clip = t.clip(0);
        clip.set_length(3840);
        clip.insert_event(0, midi_event(0x90, 60, 100, 240));
        f.rebuild();
        f.option(option_rewind_on_stop, c.rewind_on_stop);
        f.project.request_tempo(120);
        f.project.set_playing(true);
        const clip_player& player = t.engine.get()->player;
        // 40 blocks of 441 frames at 44.1 kHz and 120 beats per minute: 0.8 quarter notes.
        for (int i = 0; i < 40; ++i)
            f.block(441);
        const std::pair<int, int> played = player.clip_range(0);
        ASSERT_GT(played.first, 700);
        ASSERT_LT(played.second, 800);
        const double stopped_at = f.transport.song_position;
        f.project.set_playing(false);
        f.block(441);
        if (c.jump_to >= 0)
            f.project.request_position(c.jump_to);
        f.block(441);
        f.block(441);
        EXPECT_FALSE(f.transport.playing);
        EXPECT_DOUBLE_EQ(f.transport.song_position, c.stands_at >= 0 ? c.stands_at : stopped_at);
        EXPECT_EQ(player.clip_range(0), c.line.first >= 0 ? c.line : played);
    }
}

// A reopened project stands where it was saved, "Rewind on Stop" or not: the load's own stop is not
// the musician's. A load sets the transport to the position its file holds before any block runs, so
// a file's position field is read by loading it.
TEST(engine_transport, a_reopened_project_stands_at_its_saved_position_and_saves_it_again)
{
    for (const bool rewind : {true, false}) {
        SCOPED_TRACE(rewind ? "Rewind on Stop" : "no rewind on stop");
        engine_fixture f;
        f.option(option_rewind_on_stop, rewind);
        // Played, stopped, and moved to bar 3.
        f.project.set_playing(true);
        f.block(441);
        f.project.set_playing(false);
        f.block(441);
        f.block(441);
        f.project.request_position(8.0);
        f.block(441);
        ASSERT_EQ(f.transport.song_position, 8.0);
        const std::wstring file = f.folder.file("bar3.tessaro_project");
        ASSERT_TRUE(f.project.save_file(file));

        f.app->imp->load_project(file);
        ASSERT_EQ(f.project.file_path, file);
        EXPECT_EQ(f.transport.song_position, 8.0) << "the saved position field";
        for (int i = 0; i < 4; ++i)
            f.block(441);
        EXPECT_FALSE(f.transport.playing);
        EXPECT_EQ(f.transport.song_position, 8.0) << "after the load's blocks";
        const std::wstring again = f.folder.file("again.tessaro_project");
        ASSERT_TRUE(f.project.save_file(again));
        EXPECT_TRUE(read_bytes(std::filesystem::path(to_utf8(again))) ==
                    read_bytes(std::filesystem::path(to_utf8(file))))
            << "the second save differs from the first";
        ASSERT_TRUE(f.project.load_file(again));
        EXPECT_EQ(f.transport.song_position, 8.0) << "the position field of the second save";
    }
}

TEST(engine_transport, bar_and_beat_look_ahead)
{
    engine_fixture f;
    f.project.request_tempo(120);
    f.project.request_position(3.8);
    f.project.set_playing(true);
    f.block(441);
    // 3.8 -> 3.82; the next block of 0.02 does not cross a beat.
    EXPECT_FALSE(f.transport.beat_ahead);
    // 3.97 -> 3.99: the next block ends at 4.01.
    f.project.request_position(3.97);
    f.block(441);
    EXPECT_TRUE(f.transport.beat_ahead);
    EXPECT_TRUE(f.transport.bar_ahead);
}

TEST(engine_transport, while_stopped_the_clip_position_runs_only_while_a_clip_plays_live)
{
    engine_fixture f;
    track_imp& t = f.remote_track(0);
    pattern_imp& clip = t.clip(3);
    clip.remote_mode = 1;
    clip.remote_key_low = 60;
    clip.remote_key_high = 72;
    clip.events.emplace(0, midi_event(0x90, 60, 100, 10));
    t.update_note_table();
    f.rebuild();
    f.block(441);
    EXPECT_DOUBLE_EQ(f.transport.clip_position, 0.0);

    f.midi.add(0, 0x90, 64, 100);
    f.block(441);
    ASSERT_EQ(t.engine.get()->player.live_clips(), 1);
    const double one_block = f.transport.clip_position;
    EXPECT_GT(one_block, 0.0);
    f.block(441);
    EXPECT_NEAR(f.transport.clip_position, 2 * one_block, 1e-12);

    f.midi.add(0, 0x80, 64, 0);
    for (int i = 0; i < 4 && t.engine.get()->player.live_clips() > 0; ++i)
        f.block(441);
    EXPECT_EQ(t.engine.get()->player.live_clips(), 0);
    EXPECT_DOUBLE_EQ(f.transport.clip_position, 0.0);
}

TEST(engine_remote, transport_notes_and_global_states_are_consumed)
{
    engine_fixture f;
    track_imp& t = f.track(0);
    t.midi_output_port = 0;
    f.rebuild();
    f.project.surface->remote_channel = 0;
    f.project.surface->note[project_surface::start_stop_note] = 36;
    f.project.snapshot_at(5).remote_note = 36;
    f.project.snapshot_at(6).remote_note = 38;
    f.project.rebuild_remote_table = true;
    f.midi.add(0, 0x90, 36, 100);
    f.midi.add(10, 0x90, 40, 100);
    f.midi.add(20, 0x80, 36, 0);
    f.midi.add(30, 0x91, 38, 100); // another channel: not a remote note
    f.block(441);
    EXPECT_TRUE(f.transport.playing);
    EXPECT_EQ(f.project.current_snapshot, 5);
    EXPECT_EQ(f.project.pending_snapshot, -1);
    EXPECT_EQ(frame_rows(f.project.port_events[0]),
              (std::vector<std::tuple<int, int, int, int>>{{10, 0x90, 40, 100}, {30, 0x91, 38, 100}}));

    // Forward and Backward move by bars from the whole quarter note.
    f.project.surface->note[project_surface::forward_note] = 50;
    f.project.surface->note[project_surface::backward_note] = 48;
    f.project.rebuild_remote_table = true;
    f.project.request_position(9.0);
    f.block(1);
    f.midi.add(0, 0x90, 50, 100);
    f.block(1);
    EXPECT_NEAR(f.transport.song_position, 12.0, 1e-3);
    f.project.request_position(9.0);
    f.block(1);
    f.midi.add(0, 0x90, 48, 100);
    f.block(1);
    EXPECT_NEAR(f.transport.song_position, 4.0, 1e-3);
    f.project.request_position(2.5);
    f.block(1);
    f.midi.add(0, 0x90, 48, 100);
    f.block(1);
    EXPECT_NEAR(f.transport.song_position, 0.0, 1e-3);
}

TEST(engine_remote, without_remote_notes_everything_reaches_the_tracks)
{
    engine_fixture f;
    f.track(0).midi_output_port = 0;
    f.rebuild();
    f.project.rebuild_remote_table = true;
    f.midi.add(0, 0x90, 36, 100);
    f.block(64);
    EXPECT_FALSE(f.project.remote_in_use);
    EXPECT_EQ(f.project.port_events[0].size(), 1u);
}

TEST(engine_midi, song_position_in_and_clock_and_position_out)
{
    engine_fixture f;
    f.option(option_transport_slave, true);
    f.midi.add(0, 0xF2, 100, 0);
    f.block(64);
    EXPECT_DOUBLE_EQ(f.transport.song_position, 25.0);

    f.option(option_transport_slave, false);
    f.option(option_sync_master, true);
    f.project.request_tempo(120);
    f.project.request_position(25.0);
    f.project.set_playing(true);
    f.block(4410);
    const event_map& out = f.project.engine.get().outgoing;
    std::vector<int> clocks;
    std::vector<std::tuple<int, int, int, int>> others;
    for (const auto& [frame, e] : out) {
        if (e.status() == 0xF8)
            clocks.push_back(frame);
        else
            others.emplace_back(frame, e.status(), e.data1(), e.data2());
    }
    // Song position 100 sixteenths, then start, both at frame 0.
    EXPECT_EQ(others, (std::vector<std::tuple<int, int, int, int>>{{0, 0xF2, 100, 0}, {0, 0xFA, 0, 0}}));
    // 24 clocks per quarter note: one every 918.75 frames, counted from the first block's 64 frames.
    EXPECT_EQ(clocks, (std::vector<int>{395, 1314, 2233, 3152, 4071}));
}

TEST(engine_tracks, muted_tracks_pass_note_offs_and_all_notes_off_ends_hanging_notes)
{
    engine_fixture f;
    track_imp& t = f.track(2);
    t.midi_output_port = 3;
    f.rebuild();
    f.midi.add(0, 0x90, 60, 100);
    f.midi.add(5, 0x92, 64, 90);
    f.block(64);
    EXPECT_EQ(f.project.port_events[2].size(), 2u);
    EXPECT_EQ(f.project.port_events[2].begin()->second.port, 3);

    t.mute = true;
    f.midi.add(0, 0x90, 67, 100);
    f.midi.add(1, 0x80, 60, 0);
    f.block(64);
    EXPECT_EQ(frame_rows(f.project.port_events[2]),
              (std::vector<std::tuple<int, int, int, int>>{{1, 0x80, 60, 0}}));

    t.mute = false;
    t.all_notes_off();
    f.block(64);
    EXPECT_EQ(frame_rows(f.project.port_events[2]),
              (std::vector<std::tuple<int, int, int, int>>{{0, 0x82, 64, 0}}));
}

TEST(engine_tracks, state_recall_wins_over_clip_triggers_and_thru_clips_pass_their_note)
{
    engine_fixture f;
    track_imp& t = f.remote_track(0);
    t.input_channel = -1;
    pattern_imp& clip = t.clip(3);
    clip.remote_mode = 1;
    clip.remote_key_low = 60;
    clip.remote_key_high = 72;
    clip.remote_thru = true;
    clip.events.emplace(0, midi_event(0x90, 60, 100, 10));
    t.scene(4).remote_note = 62;
    t.update_note_table();
    f.rebuild();
    f.midi.add(0, 0x90, 62, 100);
    f.midi.add(10, 0x80, 62, 0);
    f.midi.add(20, 0x90, 65, 100);
    f.block(64);
    EXPECT_EQ(t.current_scene, 4);
    // The state note is consumed; its note off is not; the thru clip's note passes and plays.
    const auto out = frame_rows(f.project.port_events[0]);
    EXPECT_EQ(std::count(out.begin(), out.end(), std::make_tuple(10, 0x80, 62, 0)), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), std::make_tuple(20, 0x90, 65, 100)), 1);
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const auto& r) { return std::get<2>(r) == 62 && std::get<3>(r) > 0; }),
              0);
    EXPECT_EQ(t.engine.get()->player.live_clips(), 1);
}

TEST(engine_audio, pan_law_and_master_levels)
{
    struct pan_case {
        float volume, pan;
        float left, right;
    };
    for (const pan_case c : {pan_case{2.0f, 0.5f, 0.5f, 0.5f}, pan_case{2.0f, 0.25f, 0.75f, 0.25f},
                             pan_case{1.0f, 1.0f, 0.0f, 0.5f}}) {
        engine_fixture f;
        f.builtin(0, 0, L"plugin_audio_gain");
        f.rebuild({0});
        track_imp& t = f.track(0);
        t.volume = c.volume;
        t.pan = c.pan;
        t.volume_now = c.volume;
        t.pan_now = c.pan;
        f.inputs[0].assign(256, 0.5f);
        f.inputs[1].assign(256, 0.5f);
        f.block(256);
        EXPECT_NEAR(f.outputs[0][200], c.left, 1e-4) << c.volume << " " << c.pan;
        EXPECT_NEAR(f.outputs[1][200], c.right, 1e-4) << c.volume << " " << c.pan;
    }
}

TEST(engine_audio, sends_reach_higher_tracks_now_and_lower_tracks_next_block)
{
    engine_fixture f;
    for (int t : {0, 1, 2})
        f.builtin(t, 0, L"plugin_audio_gain");
    f.rebuild({1});
    track_imp& sender = f.track(1);
    sender.send_targets[0] = 0;
    sender.send_targets[1] = 2;
    sender.send_levels[1] = 0.5f;
    sender.sends_now[0] = 1.0f;
    sender.sends_now[1] = 0.5f;
    f.track(0).audio_output_port = 0;
    f.inputs[0].assign(128, 0.25f);
    f.inputs[1].assign(128, 0.25f);
    // Track 2 hears half the signal in the same block; the sender itself is silent.
    f.block(128);
    EXPECT_NEAR(f.outputs[0][100], 0.125f, 1e-4);
    // Track 0 hears the sender's last block now.
    f.inputs[0].assign(128, 0.0f);
    f.inputs[1].assign(128, 0.0f);
    f.block(128);
    EXPECT_NEAR(f.outputs[0][100], 0.25f, 1e-4);
    f.block(128);
    EXPECT_NEAR(f.outputs[0][100], 0.0f, 1e-4);
}

TEST(engine_audio, a_slot_routed_to_a_lower_track_is_heard_in_the_next_block)
{
    engine_fixture f;
    f.builtin(0, 0, L"plugin_audio_gain");
    plugin_imp& source = f.builtin(1, 0, L"plugin_audio_gain");
    ASSERT_GE(source.output_route_count(), 1);
    source.output_routing[0] = 0;
    f.rebuild({1});
    f.track(0).audio_output_port = 0;
    f.inputs[0].assign(128, 0.25f);
    f.inputs[1].assign(128, 0.25f);
    f.block(128);
    const float first = f.outputs[0][100];
    f.inputs[0].assign(128, 0.0f);
    f.inputs[1].assign(128, 0.0f);
    f.block(128);
    const float second = f.outputs[0][100];
    f.block(128);
    // Track 0 ran before track 1 in the first block, so it hears the slot one block later, once.
    EXPECT_NEAR(first, 0.0f, 1e-4);
    EXPECT_GT(second, 0.1f);
    EXPECT_NEAR(f.outputs[0][100], 0.0f, 1e-4);
}

TEST(engine_audio, a_fed_track_without_slots_passes_its_input)
{
    engine_fixture f;
    f.builtin(0, 0, L"plugin_audio_gain");
    f.track(0).send_targets[0] = 1;
    f.track(0).sends_now[0] = 1.0f;
    f.rebuild({0});
    ASSERT_TRUE(f.track(1).active);
    f.inputs[0].assign(64, 0.5f);
    f.inputs[1].assign(64, 0.5f);
    f.block(64);
    EXPECT_NEAR(f.outputs[0][50], 0.5f, 1e-4);
}

TEST(engine_lock, a_held_project_lock_gives_silence_keeps_the_input_and_moves_the_transport)
{
    engine_fixture f;
    f.track(0).midi_output_port = 0;
    f.rebuild();
    f.project.request_tempo(120);
    f.project.set_playing(true);
    f.block(441);
    const double before = f.transport.song_position;
    f.midi.add(0, 0x90, 60, 100);
    std::thread holder;
    {
        lock_scope held(*f.project.project_lock);
        std::thread t([&] {
            f.outputs[0].assign(64, 1.0f);
            f.block(441);
        });
        t.join();
    }
    EXPECT_GT(f.transport.song_position, before);
    EXPECT_EQ(f.outputs[0][10], 0.0f);
    EXPECT_EQ(f.midi.queue.size(), 1u);
    f.block(64);
    EXPECT_EQ(f.project.port_events[0].size(), 1u);
}

TEST(engine_learn, the_controller_listener_is_called_until_it_accepts)
{
    engine_fixture f;
    f.project.surface->note[project_surface::rewind_note] = 20; // the examination runs
    f.project.rebuild_remote_table = true;
    int calls = 0;
    f.project.set_controller_listener([&](const midi_event& e) {
        ++calls;
        return e.data1() == 7;
    });
    f.midi.add(0, 0xB0, 1, 10);
    f.midi.add(1, 0xB0, 7, 10);
    f.midi.add(2, 0xB0, 7, 20);
    f.block(64);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(bool(f.project.controller_listener));
}
