/*
 * Checks project behaviour other than archives. Covered are: transport request bits set by the GUI
 * side and taken by the engine, clamping of levels and lengths, pending snapshots, free-track
 * search, swapping tracks and snapshots, the run list, render start and end, recording, song
 * length and transport look-ahead. The fixture keeps the shared platform_record, so tests can read
 * the driver calls and set the held-Ctrl flag. SetUp drains the requests made while the project
 * was built, so each test sees only its own bits.
 */
#include "project_test_support.h"

#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/transport_state.h"

#include <cmath>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// record is kept here, unlike in the archive fixture, because render and swap tests read its calls
// and set ctrl.
class project_fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        record = std::make_shared<platform_record>();
        app = start(folder, record);
        project = app->imp->project.get();
        // Construction sets several request bits, as the next test shows. Taking them here leaves
        // a clean mask.
        project->take_transport_requests();
    }

    data_folder folder;
    std::shared_ptr<platform_record> record;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

using request_bit = project_imp::request_bits;

} // namespace

TEST(transport_requests, construction_requests_every_transport_value)
{
    // Built with an empty argument, without start and without a recording platform. The project is
    // created explicitly.
    instance app(L"");
    app.imp->create_project();
    project_imp& p = *app.imp->project;
    EXPECT_EQ(p.take_transport_requests(), request_bit::bit_tempo | request_bit::bit_position | request_bit::bit_loop_start |
                                               request_bit::bit_loop_length | request_bit::bit_loop_off);
    // take clears what it returns, so a second take with no new request yields 0.
    EXPECT_EQ(p.take_transport_requests(), 0u);
    EXPECT_EQ(p.tempo_request, 120.0);
    EXPECT_EQ(p.loop_length, 4);
}

TEST_F(project_fixture, playing_and_loop_requests_clear_their_opposite)
{
    // Each request clears its opposite bit: play then stop leaves only the stop bit, and loop off
    // then on leaves only the loop-on bit.
    project->set_playing(true);
    project->set_playing(false);
    project->set_loop(false);
    project->set_loop(true);
    EXPECT_EQ(project->take_transport_requests(), request_bit::bit_stop | request_bit::bit_loop_on);
    EXPECT_FALSE(project->play_request);
    EXPECT_TRUE(project->loop_request);

    // A loop length of 0 is raised to 1 and still requests the length.
    project->set_loop_length(0);
    EXPECT_EQ(project->loop_length, 1);
    EXPECT_EQ(project->take_transport_requests(), request_bit::bit_loop_length);
}

// The engine takes all request_bit at once while the GUI keeps requesting: the last request is never lost
// and its value is visible once its bit is seen.
TEST_F(project_fixture, no_request_is_lost_while_the_engine_consumes)
{
    constexpr int count = 20000;
    std::atomic<bool> done{false};
    double last_seen = -1.0;
    int tempo_bits = 0;
    std::thread engine([&] {
        for (;;) {
            // done is read before the take. Any request made before done was set is therefore
            // taken in this pass or the last one, and the loop ends only after that final take.
            const bool finished = done.load();
            const std::uint32_t taken = project->take_transport_requests();
            if (taken & request_bit::bit_position)
                last_seen = project->position_request;
            if (taken & request_bit::bit_tempo)
                ++tempo_bits;
            if (finished)
                break;
        }
    });
    for (int i = 1; i <= count; ++i) {
        project->request_position(i);
        if (i % 1000 == 0)
            project->request_tempo(100.0 + i);
    }
    done = true;
    engine.join();
    // Each position request overwrites the value. The last one, 20000, must be the one seen with
    // its bit.
    EXPECT_EQ(last_seen, double(count));
    EXPECT_GE(tempo_bits, 1);
    EXPECT_EQ(project->pending_transport_requests(), 0u);
}

TEST_F(project_fixture, reset_while_host_synced_keeps_the_transport_untouched)
{
    // With host sync on, reset(false) sets no bits and leaves the tempo at 98. With it off, reset
    // requests tempo and returns it to 120.
    project->host_sync = true;
    project->tempo_request = 98.0;
    project->reset(false);
    EXPECT_EQ(project->take_transport_requests(), 0u);
    EXPECT_EQ(project->tempo_request, 98.0);

    project->host_sync = false;
    project->reset(false);
    EXPECT_EQ(project->take_transport_requests() & request_bit::bit_tempo, request_bit::bit_tempo);
    EXPECT_EQ(project->tempo_request, 120.0);
}

TEST_F(project_fixture, pending_global_state_is_cleared_only_when_unchanged)
{
    // The second pending selection replaces the first. Clearing with 5 fails because 9 is now
    // pending, and clearing with 9 sets it to -1.
    project->select_snapshot(5, true);
    project->select_snapshot(9, true);
    EXPECT_FALSE(project->clear_pending_snapshot(5));
    EXPECT_EQ(project->pending_snapshot, 9);
    EXPECT_TRUE(project->clear_pending_snapshot(9));
    EXPECT_EQ(project->pending_snapshot, -1);
}

TEST_F(project_fixture, swapping_global_states_moves_the_state_and_makes_it_current_and_pending)
{
    project->snapshot_at(2).name = L"two";
    // The swap moves snapshot 2's content to 7, leaves 2 with an empty name, and makes 7 both
    // current and pending.
    project->swap_snapshots(2, 7);
    EXPECT_EQ(project->snapshot_at(7).name, L"two");
    EXPECT_TRUE(project->snapshot_at(2).name.empty());
    EXPECT_EQ(project->current_snapshot, 7);
    EXPECT_EQ(project->pending_snapshot, 7);
}

TEST_F(project_fixture, master_levels_are_clamped)
{
    // Levels are kept within 0..1: 1.5 becomes 1 and -0.2 becomes 0.
    project->set_master_left(1.5f);
    project->set_master_right(-0.2f);
    EXPECT_EQ(project->master_left, 1.0f);
    EXPECT_EQ(project->master_right, 0.0f);
    // A level that is not a number is refused: the level stays.
    project->set_master_left(std::nanf(""));
    EXPECT_EQ(project->master_left, 1.0f);
}

TEST_F(project_fixture, selecting_a_free_track_skips_used_ones_and_keeps_the_selection_when_none_is_free)
{
    // Track 10 is current and used through its MIDI output port. Track 11 has only a name, and the
    // search picks it, so a name alone does not make a track used.
    project->select_track(10);
    project->track_at(10).midi_output_port = 0;
    project->track_at(11).name = L"named but empty";
    project->select_track_or_empty(-1);
    EXPECT_EQ(project->current_track_index, 11);

    // With every track given a MIDI output port, none is free and the selection stays on 3.
    for (int i = 0; i < project_imp::track_count; ++i)
        project->track_at(i).midi_output_port = 0;
    project->select_track(3);
    project->select_track_or_empty(-1);
    EXPECT_EQ(project->current_track_index, 3);
}

TEST_F(project_fixture, swapping_tracks_exchanges_routing_unless_ctrl_is_held)
{
    project->track_at(3).name = L"three";
    project->track_at(1).send_targets[0] = 3;
    // The name moves from 3 to 5 and track 1's send that pointed at 3 now points at 5. index_of
    // agrees with the new place, and the current index stays 3.
    project->swap_tracks(3, 5);
    EXPECT_EQ(project->track_at(5).name, L"three");
    EXPECT_EQ(project->track_at(1).send_targets[0], 5);
    EXPECT_EQ(project->index_of(project->track_at(5)), 5);
    EXPECT_EQ(project->current_track_index, 3);

    record->ctrl = true;
    // With Ctrl held, the second swap brings the name back to 3 but leaves track 1's send on 5:
    // routing is not exchanged.
    project->swap_tracks(3, 5);
    EXPECT_EQ(project->track_at(3).name, L"three");
    EXPECT_EQ(project->track_at(1).send_targets[0], 5);
}

TEST_F(project_fixture, run_list_holds_active_tracks_and_tracks_with_a_midi_output)
{
    // Track 4 has an output and track 2 sends to 6. Track 9 sends to 1, yet track 1 is not fed:
    // neither 2 nor 9 is in the run list, and only 9's send is left out.
    project->track_at(4).midi_output_port = 2;
    project->track_at(2).send_targets[1] = 6;
    project->track_at(9).send_targets[0] = 1;
    project->rebuild_track_order_locked();
    ASSERT_EQ(project->run_list.size(), 2u);
    // The run list holds pairs whose second member is the track index: 4 first, then the fed track
    // 6.
    EXPECT_EQ(project->run_list[0].second, 4);
    EXPECT_EQ(project->run_list[1].second, 6);
    EXPECT_TRUE(project->track_at(6).fed);
    EXPECT_TRUE(project->track_at(6).active);
    EXPECT_FALSE(project->track_at(1).fed);
    EXPECT_FALSE(project->track_at(0).active);

    // Switching track 6 off and rebuilding drops it, leaving only track 4.
    project->track_at(6).on = false;
    project->rebuild_track_order_locked();
    EXPECT_EQ(project->run_list.size(), 1u);
}

TEST_F(project_fixture, render_stops_the_drivers_and_its_end_leaves_the_transport_stopped_at_zero)
{
    transport_state& tr = *app->imp->transport;
    tr.song_position = 12.0;
    project->request_tempo(90.0);
    record->calls.clear();
    // Starting a render closes MIDI before stopping audio, and drops the pending tempo request of
    // 90. It starts playing from 0 at the render's 48000 Hz rate.
    project->begin_render(nullptr, 2, 256, 48000.0, 48000);
    EXPECT_EQ(record->calls, (std::vector<std::string>{"midi closed", "audio stopped"}));
    EXPECT_TRUE(project->rendering);
    EXPECT_EQ(project->pending_transport_requests(), 0u);
    EXPECT_TRUE(tr.playing);
    EXPECT_EQ(tr.song_position, 0.0);
    EXPECT_EQ(tr.sample_rate, 48000.0);

    record->calls.clear();
    tr.song_position = 7.5;
    // Ending reopens MIDI before running audio. It stops the transport at 0 even after it moved to
    // 7.5, and requests stop and position 0 for the engine.
    project->end_render();
    EXPECT_EQ(record->calls, (std::vector<std::string>{"midi opened", "audio running"}));
    EXPECT_FALSE(project->rendering);
    EXPECT_FALSE(tr.playing);
    EXPECT_EQ(tr.song_position, 0.0);
    EXPECT_EQ(project->take_transport_requests(), request_bit::bit_stop | request_bit::bit_position);
    EXPECT_EQ(project->position_request, 0.0);
}

TEST_F(project_fixture, recording_lengthens_the_current_clip_to_the_record_bars)
{
    app->imp->settings->imp->record_bars = 3;
    pattern_imp& clip = project->current_track().current_clip_ref();
    clip.set_length(3840);
    project->toggle_record();
    EXPECT_TRUE(project->recording);
    // With 3 record bars, a clip of 3840 is lengthened to 3 × 3840 = 11520 when recording starts.
    EXPECT_EQ(clip.length, 3 * 3840);
    project->toggle_record();
    EXPECT_FALSE(project->recording);
}

TEST_F(project_fixture, record_switch_reaches_every_clip_with_a_selection_or_held_notes)
{
    // Clips away from the current one: switching on deselects, switching off quantises the
    // selection and lets go of held notes; a clip with neither stays as it is.
    pattern_imp& selected = project->track_at(5).clip(9);
    pattern_imp& untouched = project->track_at(63).clip(127);
    selected.grid = 4;
    untouched.grid = 4;
    midi_event e(0x90, 60, 100, 100);
    e.selected = true;
    selected.events.emplace(100, e);
    e.selected = false;
    untouched.events.emplace(100, e);
    project->toggle_record();
    EXPECT_TRUE(project->recording);
    EXPECT_FALSE(selected.events.begin()->second.selected);
    selected.events.begin()->second.selected = true;
    // A held note is added to the clip with no selection, so switching off must release it while
    // leaving its event at 100 with length 100.
    untouched.held_notes.hold(60, 1, 1);
    project->toggle_record();
    EXPECT_FALSE(project->recording);
    // The selected event at 100 with length 100 is quantised on the clip's grid of 4, to start 0
    // and length 240.
    EXPECT_EQ(selected.events.begin()->first, 0);
    EXPECT_EQ(selected.events.begin()->second.length, 240);
    EXPECT_EQ(untouched.events.begin()->first, 100);
    EXPECT_EQ(untouched.events.begin()->second.length, 100);
    EXPECT_TRUE(untouched.held_notes.empty());
}

TEST_F(project_fixture, song_length_is_the_end_of_the_last_playlist_part)
{
    track_imp& t = project->track_at(7);
    t.clip(2).set_length(3840);
    // The parts are added out of order. The song end is the latest part end, 1920 + 3840 = 5760,
    // not the end of the last part added.
    t.playlist->add_part(1920, 2);
    t.playlist->add_part(0, 2);
    project->update_song_length();
    EXPECT_EQ(project->song_end, 1920 + 3840);
}

TEST(transport_state_look_ahead, forward_jumps_set_beat_and_bar_crossings)
{
    transport_state t;
    // From 3.9 looking 0.2 ahead reaches 4.1, crossing both a beat and a bar. From 2.5 looking 0.6
    // ahead reaches 3.1, crossing a beat only.
    t.set_look_ahead(3.9, 0.2);
    EXPECT_TRUE(t.beat_ahead);
    EXPECT_TRUE(t.bar_ahead);
    t.set_look_ahead(2.5, 0.6);
    EXPECT_TRUE(t.beat_ahead);
    EXPECT_FALSE(t.bar_ahead);
    t.song_position = 5.0;
    // A backward jump from 5 to 1 clears the beat crossing.
    t.jump_to(1.0);
    EXPECT_FALSE(t.beat_ahead);
    // The sample counter passes 2^31 frames, about 12 hours at 48 kHz, without wrapping.
    t.sample_counter = std::int64_t(1) << 31;
    t.sample_counter = t.sample_counter + 256;
    EXPECT_GT(t.sample_counter, std::int64_t(1) << 31);
}
