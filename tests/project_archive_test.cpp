/*
 * Covers saving and loading whole projects and single tracks. The fixture starts an instance over
 * its own data folder. fill puts content into the project and save writes it to a file and returns
 * the bytes, so tests can compare two saves string against string. Golden files copied from the
 * test data cover older archive versions and the transport state stored with them. Further tests
 * check that a truncated, malformed or unopenable file leaves the running project as it was, that
 * a save waits on a track's player lock, and how surface values are range-checked on load.
 */
#include "project_test_support.h"

#include "app/settings.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/transport_state.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"

#include <thread>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

// Reads a reference archive as raw bytes, so a test can write it unchanged into its own folder
// before loading it.
std::string golden(const std::string& name)
{
    return read_bytes(fs::path(TESSARO_TEST_DATA) / "project" / name);
}

// Each test gets a fresh folder and instance. The folder is declared before app, so it is
// destroyed after app. project points into app and is valid only while app lives.
class archive_fixture : public ::testing::Test
{
  protected:
    // The platform_record made here is not kept, so these tests never inspect driver calls.
    void SetUp() override
    {
        app = start(folder, std::make_shared<platform_record>());
        project = app->imp->project.get();
    }

    // A project using every kind of content a file holds.
    void fill()
    {
        // The name holds one accented letter and one character outside the Basic Multilingual
        // Plane, so a round trip tests wide-string encoding beyond ASCII.
        project->name = L"Sessi\u00f3n \U0001F3B9";
        project->notes = L"line one\nline two";
        project->info = L"info";
        project->keywords = {L"live", L"demo"};
        track_imp& t = project->track_at(1);
        t.set_name(L"Lead");
        t.volume = 1.25f;
        t.send_targets[0] = 5;
        t.midi_output_port = 3;
        t.groove->swing_delay = 30;
        t.drum_map->names[36] = L"Kick";
        pattern_imp& c = t.clip(4);
        c.set_name(L"Riff");
        // A MIDI note-on with a length of 480 at tick 0 and a control change at tick 960. The
        // reload test expects exactly these two events back.
        c.insert_event(0, midi_event(0x90, 60, 100, 480));
        c.insert_event(960, midi_event(0xB0, 7, 90));
        // Two parts with the same first argument are both kept: after reload the playlist still
        // counts 2 and the song end is 3840 + 3840.
        t.playlist->add_part(3840, 4);
        t.playlist->add_part(3840, 4);
        // A failed ASSERT in this helper returns only from fill, not from the test. The test then
        // carries on with a partly filled project.
        ASSERT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        ASSERT_TRUE(t.slot(1).load_plugin(L"\\plugin_chorder", true));
        t.slot(0).level = 1.5f;
        // Program 3 is selected without the second flag, captured, then renamed. The reload test
        // reads it back through program_at(3).
        t.slot(0).select_program(3, false);
        t.slot(0).current_program()->capture(false);
        t.slot(0).current_program()->set_name(L"Quiet");
        // Scene 2 and snapshot 6 are captured before they are named, so the archive holds their
        // stored state as well as the name.
        t.scene(2).capture();
        t.scene(2).name = L"verse";
        project->track_at(2).set_name(L"Named only");
        project->snapshot_at(6).capture();
        project->snapshot_at(6).name = L"chorus";
        project->surface->note[project_surface::start_stop_note] = 48;
        project->defaults->launch_default = 1;
    }

    // EXPECT rather than ASSERT, so a failed save still returns whatever bytes are on disk. A byte
    // comparison then shows the failure too.
    std::string save(const std::string& name)
    {
        const std::wstring file = folder.file(name);
        EXPECT_TRUE(project->save_file(file));
        return read_bytes(fs::path(to_utf8(file)));
    }

    // Order matters for destruction: project (a raw pointer), then app, then folder.
    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

} // namespace

TEST_F(archive_fixture, a_full_project_saves_loads_and_saves_again_byte_identically)
{
    fill();
    const std::string first = save("first.tessaro_project");
    // The project is reset before loading, so every value checked below must come from the file
    // and not from memory.
    project->reset(true);
    ASSERT_TRUE(project->load_file(folder.file("first.tessaro_project")));
    EXPECT_EQ(project->file_path, folder.file("first.tessaro_project"));

    track_imp& t = project->track_at(1);
    EXPECT_EQ(t.name, L"Lead");
    EXPECT_EQ(t.slot(0).plugin_name, L"\\plugin_audio_gain");
    EXPECT_NE(t.slot(1).plugin, nullptr);
    EXPECT_EQ(t.slot(0).program_at(3)->name, L"Quiet");
    EXPECT_EQ(t.clip(4).events.size(), 2u);
    EXPECT_EQ(t.playlist->parts.size(), 2u);
    EXPECT_EQ(t.scene(2).name, L"verse");
    EXPECT_EQ(t.drum_map->names[36], L"Kick");
    EXPECT_EQ(project->snapshot_at(6).name, L"chorus");
    EXPECT_EQ(project->surface->note[project_surface::start_stop_note], 48);
    EXPECT_EQ(project->track_at(2).name, L"Named only");
    // song_end is not set by fill. It is rebuilt from the loaded playlist parts: 3840 + 3840 =
    // 7680.
    EXPECT_EQ(project->song_end, 3840 + 3840);

    // A second save equal to the first shows that loading neither lost nor reordered anything that
    // is written.
    EXPECT_EQ(save("second.tessaro_project"), first);
}

TEST_F(archive_fixture, a_track_file_round_trips_and_an_empty_unnamed_track_is_the_single_value_false)
{
    fill();
    track_imp& t = project->track_at(1);
    ASSERT_TRUE(t.save_file(folder.file("lead.tessaro_track")));
    const std::string first = read_bytes(folder.dir / "lead.tessaro_track");
    // The track file is loaded into another track, 9. It must save back to the same bytes, so
    // nothing in the file depends on the track's index.
    project->select_track(9);
    ASSERT_TRUE(project->current_track().load_file(folder.file("lead.tessaro_track")));
    EXPECT_EQ(project->track_at(9).name, L"Lead");
    ASSERT_TRUE(project->track_at(9).save_file(folder.file("again.tessaro_track")));
    EXPECT_EQ(read_bytes(folder.dir / "again.tessaro_track"), first);

    // A track that was never touched archives as the header followed by a single 0, which is the
    // whole expected string.
    const std::string empty = write_archive_text([&](oarchive& ar) { ar << project->track_at(20); });
    EXPECT_EQ(empty, "22 serialization::archive 3 0 27 0\n");
    // Reading that short form into the filled track 1 clears it: no name, plugins or clips. After
    // the track order is rebuilt it counts as unused.
    ASSERT_TRUE(read_archive_text(empty, [&](iarchive& ar) { ar >> t; }));
    EXPECT_TRUE(t.name.empty());
    EXPECT_FALSE(t.has_plugins());
    EXPECT_FALSE(t.has_clips());
    project->rebuild_track_order_locked();
    EXPECT_FALSE(t.is_used());
}

TEST_F(archive_fixture, a_project_stored_while_playing_starts_again_from_position_zero)
{
    const fs::path file = folder.dir / "playing.tessaro_project";
    write_bytes(file, golden("project_v22_playing.tessaro_project"));
    // Drains the bits set when the project was built, so the checks below see only what the load
    // requested.
    project->take_transport_requests();
    ASSERT_TRUE(project->load_file(from_utf8(file.string())));
    const std::uint32_t requests = project->take_transport_requests();
    EXPECT_NE(requests & project_imp::bit_start, 0u);
    EXPECT_NE(requests & project_imp::bit_position, 0u);
    EXPECT_NE(requests & project_imp::bit_host_sync, 0u);
    // The file was stored while playing. Playback is asked to start again from 0, while the
    // transport's song position shows 9.75.
    EXPECT_EQ(project->position_request, 0.0);
    EXPECT_TRUE(project->play_request);
    EXPECT_EQ(project->tempo_request, 133.5);
    EXPECT_EQ(app->imp->transport->song_position, 9.75);
    EXPECT_TRUE(project->loop_request);
    EXPECT_EQ(project->loop_start, 8);
    EXPECT_EQ(project->loop_length, 16);
    // Version 22 has no surface of its own: the remote channel comes from the legacy field.
    EXPECT_EQ(project->legacy_remote_channel, 7);
    EXPECT_EQ(project->surface->remote_channel, 7);
    EXPECT_EQ(project->master_left, 0.5f);
    EXPECT_EQ(project->track_at(2).name, L"second");
    EXPECT_EQ(project->track_at(2).groove->out_transpose, 5);
    EXPECT_EQ(project->defaults->launch_default, 1);
    EXPECT_EQ(project->note_velocity, 90);
    EXPECT_EQ(project->info, L"project info");
}

TEST_F(archive_fixture, a_stopped_current_project_keeps_its_position_and_surface)
{
    const fs::path file = folder.dir / "stopped.tessaro_project";
    write_bytes(file, golden("project_v27_stopped.tessaro_project"));
    // Drains earlier bits first, as in the playing test. A stopped file then adds no start bit,
    // and its position request keeps the stored 9.75.
    project->take_transport_requests();
    ASSERT_TRUE(project->load_file(from_utf8(file.string())));
    const std::uint32_t requests = project->take_transport_requests();
    EXPECT_EQ(requests & project_imp::bit_start, 0u);
    EXPECT_EQ(project->position_request, 9.75);
    EXPECT_EQ(project->surface->remote_channel, 5);
    EXPECT_EQ(project->surface->note[project_surface::start_stop_note], 62);
    EXPECT_EQ(project->track_at(2).fade_inertia, 0.5f);
    EXPECT_EQ(project->track_at(2).keywords, (wide_set{L"word"}));
}

TEST_F(archive_fixture, older_track_archives_are_converted)
{
    const fs::path v12 = folder.dir / "v12.tessaro_track";
    const fs::path v19 = folder.dir / "v19.tessaro_track";
    write_bytes(v12, golden("track_v12.tessaro_track"));
    write_bytes(v19, golden("track_v19.tessaro_track"));
    project->select_track(1);
    track_imp& t = project->current_track();
    // Version 12 carries no port or input fields that match these checks. The port becomes
    // internal, audio input 0 and the input channel off.
    ASSERT_TRUE(t.load_file(from_utf8(v12.string())));
    EXPECT_EQ(t.name, L"old");
    EXPECT_EQ(t.midi_output_port, track_imp::port_internal);
    EXPECT_EQ(t.audio_input_port, 0);
    EXPECT_EQ(t.input_channel, track_imp::channel_off);
    // Before version 21 the merge source 3 is stored for track 1 as 3 and means 3 - 1.
    EXPECT_EQ(t.merge_track, 2);
    EXPECT_EQ(t.clip_mode, 1);
    EXPECT_EQ(t.editor_mode, 1);
    EXPECT_EQ(t.drum_map->name, L"Kit");
    EXPECT_EQ(t.file_path, from_utf8(v12.string()));
    EXPECT_FALSE(t.sends_post);
    EXPECT_TRUE(t.send_thru);

    // The version 19 file is loaded into the same track. Its stored ports and channel replace the
    // ones the version 12 load gave.
    ASSERT_TRUE(t.load_file(from_utf8(v19.string())));
    EXPECT_FALSE(t.sends_post);
    EXPECT_TRUE(t.send_thru);
    EXPECT_EQ(t.midi_output_port, -1);
    EXPECT_EQ(t.audio_input_port, 2);
    EXPECT_EQ(t.audio_output_port, 3);
    EXPECT_EQ(t.input_channel, 3);
}

TEST_F(archive_fixture, a_project_file_that_does_not_read_whole_leaves_the_project_and_reports_false)
{
    fill();
    const std::string good = save("good.tessaro_project");
    // Half the bytes of a good save, so reading stops partway through the archive.
    const std::string cut = good.substr(0, good.size() / 2);
    const fs::path file = folder.dir / "cut.tessaro_project";
    write_bytes(file, cut);
    // file_path and the gain plugin's pointer are noted before the load. Afterwards they must be
    // unchanged: the same plugin object, not a reloaded one.
    project->file_path = L"kept";
    plugin_interface* gain = project->track_at(1).slot(0).plugin;
    EXPECT_FALSE(project->load_file(from_utf8(file.string())));
    EXPECT_EQ(project->name, L"Sessi\u00f3n \U0001F3B9");
    EXPECT_EQ(project->track_at(1).name, L"Lead");
    EXPECT_EQ(project->track_at(1).clip(4).events.size(), 2u);
    EXPECT_EQ(project->track_at(1).slot(0).plugin, gain);
    EXPECT_EQ(project->file_path, L"kept");

    // Counts other than the fixed sizes are malformed.
    std::string wrong = golden("project_v27_stopped.tessaro_project");
    const std::size_t at = wrong.find(" 64 0 27 ");
    ASSERT_NE(at, std::string::npos);
    // Exactly the four characters " 64 " are replaced by " 65 ", so the rest of the text keeps its
    // place and only that count is wrong.
    wrong.replace(at, 4, " 65 ");
    write_bytes(file, wrong);
    EXPECT_FALSE(project->load_file(from_utf8(file.string())));
}

TEST_F(archive_fixture, a_project_file_that_cannot_be_opened_leaves_the_running_project_as_it_is)
{
    fill();
    project->file_path = L"running";
    project->set_master_left(0.7f);
    project->set_playing(true);
    // Pending bits after set_playing, compared after each failed load to show no transport request
    // was added or taken.
    const std::uint32_t requests = project->pending_transport_requests();
    // Three cases: a file that does not exist, a file whose bytes are not an archive, and a folder
    // with the project extension.
    write_bytes(folder.dir / "picture.tessaro_project", "\x89PNG\r\n\x1a\n not an archive");
    fs::create_directories(folder.dir / "folder.tessaro_project");
    for (const char* name : {"moved.tessaro_project", "picture.tessaro_project", "folder.tessaro_project"}) {
        const std::wstring path = folder.file(name);
        // Through the load command, as a songlist program change loads: nothing is stopped or silenced.
        app->load_project(path);
        // A direct load of the same path must also return false and change nothing.
        EXPECT_FALSE(project->load_file(path)) << name;
        EXPECT_EQ(project->name, L"Sessi\u00f3n \U0001F3B9") << name;
        EXPECT_EQ(project->track_at(1).name, L"Lead") << name;
        EXPECT_EQ(project->track_at(1).clip(4).events.size(), 2u) << name;
        EXPECT_EQ(project->file_path, L"running") << name;
        EXPECT_FLOAT_EQ(project->master_left, 0.7f) << name;
        EXPECT_TRUE(project->play_request) << name;
        EXPECT_EQ(project->pending_transport_requests(), requests) << name;
    }
    // The failed opens are reported in the standalone log under the data folder.
    const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
    EXPECT_NE(log.find("Project file could not be opened: "), std::string::npos) << log;
}

// A save takes each track's player lock while it writes that track's clips and playlist.
TEST_F(archive_fixture, saving_waits_for_the_player_lock)
{
    fill();
    track_imp& t = project->track_at(1);
    // Atomic, because the saver thread writes it while the test thread reads it.
    std::atomic<bool> saved{false};
    // The lock is entered on the test thread before the saver starts, so the save cannot get past
    // it first.
    t.player_lock().enter();
    std::thread saver([&] {
        project->save_file(folder.file("locked.tessaro_project"));
        saved = true;
    });
    // After 200 ms with the lock still held, saved must still be false. Leaving the lock lets the
    // save finish, and join waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(saved);
    t.player_lock().leave();
    saver.join();
    EXPECT_TRUE(saved);
}

// The remote channel "Off" (16) survives a reload; values outside -1..16 load as channel 1 and
// notes outside 0..127 as "Off".
TEST_F(archive_fixture, the_surface_loads_channel_off_and_refuses_values_out_of_range)
{
    // Channel 16 and notes 101, 102, … are all distinct, so the saved text can be found and edited
    // below.
    project->surface->remote_channel = 16;
    for (int n = 0; n < project_surface::note_count; ++n)
        project->surface->note[std::size_t(n)] = 101 + n;
    std::string text = save("surface.tessaro_project");
    project->reset(true);
    ASSERT_TRUE(project->load_file(folder.file("surface.tessaro_project")));
    EXPECT_EQ(project->surface->remote_channel, 16);
    EXPECT_EQ(project->surface->note[project_surface::loop_note], 101);

    // Channel 17 and a Start/Stop note of 500 written by hand.
    const std::string stored = "16 101 102 103 104";
    const auto at = text.find(stored);
    ASSERT_NE(at, std::string::npos);
    // Channel 17 is out of range and loads as 0. The third note, 500, is out of range and loads as
    // -1. The untouched 102 stays.
    text.replace(at, stored.size(), "17 101 102 500 104");
    write_bytes(folder.dir / "edited.tessaro_project", text);
    ASSERT_TRUE(project->load_file(folder.file("edited.tessaro_project")));
    EXPECT_EQ(project->surface->remote_channel, 0);
    EXPECT_EQ(project->surface->note[project_surface::start_stop_note], -1);
    EXPECT_EQ(project->surface->note[project_surface::clip_note], 102);
}
