/*
 * Tests the behaviour of a single track inside a started app: idle calls to a hosted VST 2 effect,
 * the slot chain and slot moves, choosing a free clip, reducing the drum map, fade smoothing, live
 * input, renaming, registering saved files and the list of running slots. Each test works on track
 * 0 of the instance's project, which the fixture looks up once at set-up. Loading a plugin into a
 * slot happens before any call that reads the slots, such as `update_slot_chain`,
 * `prepare_for_engine` or the project's run-list rebuild.
 */
#include "project_test_support.h"

#include "app/manager.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "tests/vstplugins/vst_test_support.h"

#include <algorithm>
#include <cmath>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// `track` points into the project owned by `app`, so it is valid only while the instance lives.
class track_fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = start(folder, std::make_shared<platform_record>());
        project = app->imp->project.get();
        track = &project->track_at(0);
    }

    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
    track_imp* track = nullptr;
};

} // namespace

// The GUI tick's idle pass reaches a hosted VST 2 effect while it asks for idle calls.
TEST_F(track_fixture, idle_calls_reach_effects_that_ask_for_them)
{
    const auto path = tessaro_test::test_vst_path("instrument");
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {
        {L"VST", from_utf8(path.parent_path().string())}};
    ASSERT_TRUE(track->slot(1).load_plugin(from_utf8(path.string()), true));
    auto* adapter = dynamic_cast<plugin_vst*>(track->slot(1).plugin);
    ASSERT_NE(adapter, nullptr);
    // The test plugin answers this vendor-specific request with a pointer to its own state. That
    // state's log records every opcode dispatched to it.
    auto& state = *reinterpret_cast<test_vst::state*>(
        adapter->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    auto idle_calls = [&] {
        return std::count_if(state.log.begin(), state.log.end(),
                             [](const test_vst::dispatched& d) { return d.opcode == vst2::effIdle; });
    };

    project->idle_plugins();
    EXPECT_EQ(idle_calls(), 0); // not asked for
    // The plugin's side is played here: it calls the host callback to ask for idle calls.
    state.host(adapter->imp->effect, vst2::audioMasterNeedIdle, 0, 0, nullptr, 0.0f);
    project->idle_plugins();
    EXPECT_EQ(idle_calls(), 1);
    project->idle_plugins(); // the test effect answered 0: no more idle calls
    EXPECT_EQ(idle_calls(), 1);

    // An effect whose slot is off keeps its request until the slot is on again.
    track->slot(1).active = false;
    // The new request is made while the slot is off. The two idle passes that follow must not
    // reach the effect.
    state.host(adapter->imp->effect, vst2::audioMasterNeedIdle, 0, 0, nullptr, 0.0f);
    project->idle_plugins();
    project->idle_plugins();
    EXPECT_EQ(idle_calls(), 1);
    track->slot(1).active = true;
    project->idle_plugins();
    EXPECT_EQ(idle_calls(), 2);
}

// An instrument followed by effects feeds them and is not heard directly; the last slot plays.
TEST_F(track_fixture, the_slot_chain_mutes_slots_that_feed_an_effect)
{
    // Slots 0, 2 and 5 are loaded, and slot 1 stays free. The solo set on slot 5 is cleared by the
    // chain update, as checked below.
    ASSERT_TRUE(track->slot(0).load_plugin(L"\\plugin_midi_thru", true));
    ASSERT_TRUE(track->slot(2).load_plugin(L"\\plugin_audio_gain", true));
    ASSERT_TRUE(track->slot(5).load_plugin(L"\\plugin_audio_filter", true));
    track->slot(5).solo = true;
    track->update_slot_chain();
    EXPECT_TRUE(track->slot(0).mute);
    EXPECT_TRUE(track->slot(0).chained);
    EXPECT_TRUE(track->slot(2).mute);
    EXPECT_FALSE(track->slot(5).mute);
    EXPECT_FALSE(track->slot(5).chained);
    EXPECT_FALSE(track->slot(5).solo);

    // Slot 0 is loaded, so asking for a free slot selects slot 1.
    track->select_slot(-1);
    EXPECT_EQ(track->selected_slot, 1);
    EXPECT_EQ(track->first_free_slot(), 1);
    // The selection was on slot 1 before the swap and is on slot 7 after it.
    track->swap_slots(2, 7);
    EXPECT_EQ(track->slot(7).plugin_name, L"\\plugin_audio_gain");
    EXPECT_EQ(track->selected_slot, 7);
    // The track has a loaded chain, so the rebuild marks it active and puts it first in the run
    // list.
    project->rebuild_track_order_locked();
    EXPECT_TRUE(track->active);
    ASSERT_FALSE(project->run_list.empty());
    EXPECT_EQ(project->run_list[0].first, track);
}

TEST_F(track_fixture, a_slot_moves_between_tracks_with_its_plugin)
{
    ASSERT_TRUE(track->slot(3).load_plugin(L"\\plugin_audio_gain", true));
    // Track 6's selected slot 1 is the destination and slot 3 of the current track 0 is the
    // source. After the move the current track is 6.
    project->track_at(6).select_slot(1);
    project->select_track(0);
    project->swap_slot_between_tracks(3, 6);
    EXPECT_EQ(project->track_at(6).slot(1).plugin_name, L"\\plugin_audio_gain");
    EXPECT_EQ(track->slot(3).plugin, nullptr);
    EXPECT_EQ(project->current_track_index, 6);
}

TEST_F(track_fixture, selecting_a_free_clip_keeps_the_current_one_when_all_hold_events)
{
    // Every clip holds one event, so no clip is free and the selection stays on 17. Emptying clip
    // 5 makes it the one chosen.
    for (int i = 0; i < track_imp::clip_count; ++i)
        track->clip(i).insert_event(0, midi_event(0x90, 60, 100, 10));
    track->set_current_clip(17);
    track->select_clip(-1);
    EXPECT_EQ(track->current_clip, 17);
    track->clip(5).clear_events();
    track->select_clip(-1);
    EXPECT_EQ(track->current_clip, 5);
}

TEST_F(track_fixture, reducing_the_drum_map_shows_only_the_keys_the_clips_use)
{
    // With no events in any clip, the reduction hides every key.
    track->reduce_drummap(false);
    for (bool shown : track->drum_map->show)
        EXPECT_FALSE(shown);
    // A note on MIDI channel 10 for key 38. The reduction shows only that key and resets the
    // clip's lane view to 0.
    track->clip(9).insert_event(0, midi_event(0x99, 38, 100, 10));
    track->clip(9).lane_view = 3;
    track->reduce_drummap(true);
    EXPECT_TRUE(track->drum_map->show[38]);
    EXPECT_EQ(std::count(std::begin(track->drum_map->show), std::end(track->drum_map->show), true), 1);
    EXPECT_EQ(track->clip(9).lane_view, 0);
}

TEST_F(track_fixture, fade_inertia_sets_the_smoothing_coefficients)
{
    // At the two ends of the range, inertia 1 gives a coefficient of 0.000002 and inertia 0 gives
    // 0.002. At 0 the kept part is 1 - 0.002 = 0.998.
    track->set_fade_inertia(1.0f);
    EXPECT_FLOAT_EQ(track->fade_coefficient, 0.000002f);
    track->set_fade_inertia(0.0f);
    EXPECT_FLOAT_EQ(track->fade_coefficient, 0.002f);
    EXPECT_FLOAT_EQ(track->fade_keep, 0.998f);
}

TEST_F(track_fixture, live_events_reach_only_tracks_that_run)
{
    // Without a MIDI output port the event is dropped. With port 1 it is queued.
    track->queue_live_event(midi_event(0x90, 60, 100));
    EXPECT_TRUE(track->live_queue.empty());
    track->midi_output_port = 1;
    track->queue_live_event(midi_event(0x90, 60, 100));
    EXPECT_EQ(track->live_queue.size(), 1u);
}

TEST_F(track_fixture, naming_a_track_renames_its_file_in_the_same_folder)
{
    // A track without a path gets the bare name. A track with a path keeps its folder, the old
    // file name is replaced and no extension is added. An empty name leaves the path as it is.
    track->set_name(L"Bass");
    EXPECT_EQ(track->file_path, L"Bass");
    track->file_path = L"/songs/old.tessaro_track";
    track->set_name(L"Keys");
    EXPECT_EQ(track->file_path, L"/songs/Keys");
    track->set_name(L"");
    EXPECT_EQ(track->file_path, L"/songs/Keys");
}

TEST_F(track_fixture, saved_projects_and_tracks_are_registered_with_the_librarian)
{
    project->info = L"project text";
    project->keywords = {L"groove"};
    ASSERT_TRUE(project->save_file(folder.file("song.tessaro_project")));
    track->info = L"track text";
    track->keywords = {L"groove"};
    track->set_name(L"Drums");
    ASSERT_TRUE(track->save_file(folder.file("drums.tessaro_track")));

    // The search finds each saved file by the keyword `groove`: one project and one track, the
    // track with its info text.
    const auto projects = app->imp->manager->search(manager::project, {L"groove"});
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].path, folder.file("song.tessaro_project"));
    const auto tracks = app->imp->manager->search(manager::track, {L"groove"});
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].info, L"track text");
}

// The running slots are every loaded slot in slot order, up to all eight, each with its number.
TEST_F(track_fixture, the_running_slots_follow_the_loaded_slots_in_order)
{
    // `running` copies `active_slots` into a list of pairs so it can be compared whole, and it
    // checks that the copy kept the size.
    const auto running = [&] {
        std::vector<std::pair<plugin_imp*, int>> list;
        for (const auto& [slot, index] : track->active_slots)
            list.emplace_back(slot, index);
        EXPECT_EQ(list.size(), track->active_slots.size());
        EXPECT_EQ(list.empty(), track->active_slots.empty());
        return list;
    };
    track->prepare_for_engine(64);
    EXPECT_TRUE(running().empty());
    std::vector<std::pair<plugin_imp*, int>> all;
    for (int i = 0; i < track_imp::slot_count; ++i) {
        ASSERT_TRUE(track->slot(i).load_plugin(L"\\plugin_audio_gain", true));
        all.emplace_back(&track->slot(i), i);
    }
    track->prepare_for_engine(64);
    EXPECT_EQ(running(), all);
    const std::vector<std::pair<plugin_imp*, int>> left{all[1], all[2], all[4], all[5], all[6]};
    // Unloading slots 0, 3 and 7 leaves 1, 2, 4, 5 and 6, still in slot order, each with its own
    // number.
    for (int i : {0, 3, 7})
        track->slot(i).unload_plugin(false, false);
    track->prepare_for_engine(64);
    EXPECT_EQ(running(), left);
    // A block size of 0 runs none of them.
    track->prepare_for_engine(0);
    EXPECT_TRUE(running().empty());
}
