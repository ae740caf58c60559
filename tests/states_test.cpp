/*
 * Tests track states (scene_imp) and global states (snapshot_imp): what capture copies from the
 * project, what apply and apply_in_block write back under each recall flag, how locks and the
 * auto-lock setting change capture, how states archive and when they are made. Each test gets a
 * fresh instance with a created project in a data folder. Recall flags come from project->defaults
 * on capture or are set on the state itself, so most tests set defaults before the first capture.
 */
#include "project_test_support.h"

#include "app/settings.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"

using namespace tessaro;
using namespace tessaro::test;

namespace
{

class states_fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = std::make_unique<instance>(folder.path());
        app->imp->create_project();
        project = app->imp->project.get();
    }

    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

} // namespace

TEST_F(states_fixture, first_global_capture_copies_the_default_recall_flags_into_every_copy)
{
    // Defaults set before the first capture are copied into the global state and each of its
    // per-track copies.
    project->defaults->recall_clips = true;
    project->defaults->recall_grooves = true;
    project->defaults->launch_default = 2;
    // Track 4 on scene 9 must appear as track_states[4] == 9 after capture.
    project->track_at(4).select_scene(9, false);
    snapshot_imp& s = project->snapshot_at(0);
    s.capture();
    EXPECT_TRUE(s.stored);
    EXPECT_EQ(s.launch_mode, 2);
    EXPECT_EQ(s.track_states[4], 9);
    for (const auto& copy : s.copies) {
        EXPECT_TRUE(copy->recall_tracks);
        EXPECT_TRUE(copy->recall_clips);
        EXPECT_TRUE(copy->recall_groove);
        // recall_programs stays off because the defaults did not turn it on.
        EXPECT_FALSE(copy->recall_programs);
        EXPECT_TRUE(copy->stored);
    }
}

TEST_F(states_fixture, indirect_recall_sets_each_tracks_pending_state_and_skips_excluded_tracks)
{
    project->defaults->indirect = true;
    project->track_at(1).select_scene(5, false);
    project->track_at(2).select_scene(6, false);
    snapshot_imp& s = project->snapshot_at(3);
    s.capture();
    project->track_at(1).select_scene(0, false);
    project->track_at(2).select_scene(0, false);
    // Excluding track 2 after capture makes apply skip it, so it keeps scene 0 and no pending
    // scene (-1).
    project->track_at(2).exclude_from_global_state = true;
    s.apply();
    EXPECT_EQ(project->track_at(1).current_scene, 5);
    // With indirect on, apply sets the track's pending scene to the stored one; here the current
    // scene also reads 5.
    EXPECT_EQ(project->track_at(1).pending_scene, 5);
    EXPECT_EQ(project->track_at(2).current_scene, 0);
    EXPECT_EQ(project->track_at(2).pending_scene, -1);
}

TEST_F(states_fixture, a_clips_only_track_state_restores_clip_and_switches_and_leaves_the_rest)
{
    track_imp& t = project->track_at(0);
    scene_imp& s = t.scene(1);
    // Track and groove recall are off on the state and track recall off in the defaults, while
    // clip recall is on, so capture leaves only clip recall set.
    s.recall_tracks = s.recall_groove = false;
    project->defaults->recall_tracks = false;
    project->defaults->recall_clips = true;
    t.set_current_clip(12);
    t.clip(40).switched_on = true;
    t.volume = 1.0f;
    s.capture();
    ASSERT_TRUE(s.recall_clips);
    ASSERT_FALSE(s.recall_tracks);

    t.set_current_clip(3);
    t.clip(40).switched_on = false;
    t.volume = 0.25f;
    t.groove->out_transpose = 7;
    s.apply();
    EXPECT_EQ(t.current_clip, 12);
    EXPECT_TRUE(t.clip(40).switched_on);
    // Volume and groove transpose keep their changed values because only clips were recalled.
    EXPECT_EQ(t.volume, 0.25f);
    EXPECT_EQ(t.groove->out_transpose, 7);
}

TEST_F(states_fixture, a_global_state_without_master_recall_leaves_tempo_and_levels)
{
    snapshot_imp& s = project->snapshot_at(0);
    s.capture();
    s.recall_master = false;
    // Takes any pending transport requests first so the checks below see only what apply asked
    // for.
    project->take_transport_requests();
    project->set_master_left(0.5f);
    s.apply();
    EXPECT_EQ(project->master_left, 0.5f);
    EXPECT_EQ(project->take_transport_requests() & project_imp::bit_tempo, 0u);

    s.recall_master = true;
    s.tempo = 133.0;
    s.apply();
    // With master recall on, the captured left level 1.0 returns over the 0.5 set since, and the
    // tempo 133 becomes a tempo request.
    EXPECT_EQ(project->master_left, 1.0f);
    EXPECT_EQ(project->tempo_request, 133.0);
    EXPECT_NE(project->take_transport_requests() & project_imp::bit_tempo, 0u);
}

TEST_F(states_fixture, locked_states_ignore_capture_and_unstored_states_ignore_apply)
{
    track_imp& t = project->track_at(0);
    scene_imp& s = t.scene(0);
    // Applying a state that was never captured leaves the track's volume at 2.0.
    s.apply();
    EXPECT_EQ(t.volume, 2.0f);
    s.set_locked(true);
    s.capture();
    // A locked state ignores capture, so it stays unstored.
    EXPECT_FALSE(s.stored);

    // With auto-lock on, a capture stores the state and locks it at once.
    app->imp->settings->set_flag(option_auto_lock, true);
    scene_imp& other = t.scene(1);
    other.capture();
    EXPECT_TRUE(other.stored);
    EXPECT_TRUE(other.locked);
}

TEST_F(states_fixture, a_global_state_with_a_wrong_number_of_track_states_fails_to_load)
{
    snapshot_imp& s = project->snapshot_at(0);
    s.capture();
    // A state written with 63 track states fails to read, while 64 reads and writes back the same
    // bytes.
    s.track_states.resize(63);
    const std::string text = write_archive_text([&](oarchive& ar) { ar << s; });
    snapshot_imp& target = project->snapshot_at(1);
    EXPECT_FALSE(read_archive_text(text, [&](iarchive& ar) { ar >> target; }));

    s.track_states.resize(64);
    const std::string good = write_archive_text([&](oarchive& ar) { ar << s; });
    ASSERT_TRUE(read_archive_text(good, [&](iarchive& ar) { ar >> target; }));
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << target; }), good);
}

// A global state locked by "Automatically lock Programs and States" captures again once unlocked.
TEST_F(states_fixture, an_unlocked_global_state_captures_again_after_an_automatic_lock)
{
    app->imp->settings->set_flag(option_auto_lock, true);
    snapshot_imp& s = project->snapshot_at(0);
    project->track_at(3).volume = 1.0f;
    s.capture();
    EXPECT_TRUE(s.locked);
    project->track_at(3).volume = 0.5f;
    s.capture();
    // The automatic lock made the second capture keep the old volume, 1.0; unlocking lets the
    // third capture take 0.5.
    EXPECT_EQ(s.copies[3]->volume, 1.0f);
    s.locked = false;
    s.capture();
    EXPECT_EQ(s.copies[3]->volume, 0.5f);
}

TEST_F(states_fixture, recalling_programs_into_slots_whose_programs_were_never_made_selects_and_makes_none)
{
    project->defaults->recall_programs = true;
    track_imp& t = project->track_at(2);
    plugin_imp& gain = t.slot(0);
    ASSERT_TRUE(gain.load_plugin(L"\\plugin_audio_gain", true));
    // Programs 7 and 3 are selected but never captured, so no program object exists for either
    // slot.
    gain.select_program(7, false);
    t.slot(1).select_program(3, false);
    t.scene(4).capture();
    snapshot_imp& global = project->snapshot_at(5);
    global.capture();
    ASSERT_TRUE(t.scene(4).recall_programs);
    ASSERT_TRUE(global.recall_programs);
    const float level = gain.plugin->get_parameter(0);

    // The same check runs for a track state applied directly, one applied inside a block, and a
    // global state.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        gain.select_program(0, false);
        t.slot(1).select_program(0, false);
        if (way == 0)
            t.scene(4).apply();
        else if (way == 1)
            t.scene(4).apply_in_block();
        else
            global.apply();
        EXPECT_EQ(gain.current_program_index, 7);
        EXPECT_EQ(t.slot(1).current_program_index, 3);
        // Recalling an unmade program selects its index but leaves the plug-in's parameter as it
        // was, and no program is created in either slot.
        EXPECT_EQ(gain.plugin->get_parameter(0), level);
        for (int i = 0; i < plugin_imp::program_count; ++i) {
            EXPECT_EQ(gain.programs.find(i), nullptr) << i;
            EXPECT_EQ(t.slot(1).programs.find(i), nullptr) << i;
        }
    }
}

TEST_F(states_fixture, track_states_are_made_when_written_and_a_track_archives_as_if_all_existed)
{
    track_imp& t = project->track_at(3);
    // Lists the indexes of states that exist, read through scenes.find, which does not create
    // them.
    const auto made = [](const track_imp& track) {
        std::vector<int> list;
        for (int i = 0; i < track_imp::scene_count; ++i)
            if (track.scenes.find(i))
                list.push_back(i);
        return list;
    };
    EXPECT_TRUE(made(t).empty());
    t.volume = 0.5f;
    t.scene(6).capture();
    t.scene(6).name = L"Six";
    const auto archive = [](const track_imp& track) {
        return write_archive_text([&](oarchive& ar) { ar << track; });
    };
    const std::string text = archive(t);
    // Archiving the track created no states; only the captured state 6 exists.
    EXPECT_EQ(made(t), std::vector<int>{6});

    // Read into a track whose states were all made, then into one where none was: the same bytes.
    track_imp& full = project->track_at(4);
    // Writing through scene(i) makes every state, so full starts with all of them made.
    for (int i = 0; i < track_imp::scene_count; ++i)
        full.scene(i).remote_note = -1;
    ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> full; }));
    // Reading the text into a track whose states all exist gives back the same bytes, and state 2,
    // absent from the text, reads as not stored.
    EXPECT_EQ(archive(full), text);
    EXPECT_FALSE(full.scene(2).stored);

    track_imp& fresh = project->track_at(5);
    ASSERT_TRUE(read_archive_text(text, [&](iarchive& ar) { ar >> fresh; }));
    // Reading into a fresh track makes only state 6, with its name and volume, and writes back the
    // same bytes.
    EXPECT_EQ(made(fresh), std::vector<int>{6});
    EXPECT_TRUE(fresh.scene(6).stored);
    EXPECT_EQ(fresh.scene(6).name, L"Six");
    EXPECT_EQ(fresh.scene(6).volume, 0.5f);
    EXPECT_EQ(archive(fresh), text);
}
