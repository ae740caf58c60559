// The clips page without a display: its rows, switches, drags and drops, and the clip and page
// menus with scripted dialogs.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialog_script.h"
#include "platform/dialogs.h"
#include "platform/utf.h"
#include "process_state_guards.h"

#include "tests/test_files.h"

#include "gui/toolkit/dragged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace tessaro;
namespace fs = std::filesystem;

namespace
{

// Every test builds its own app, with a fresh project and a main window over it. A dialog script
// runs across the whole test, so each dialog takes the next answer queued with add_answer and is
// logged in records().
struct clips_page : ::testing::Test {
    // The skin is loaded once for the suite from the build's data folder, before any fixture
    // builds a window.
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }

    test::kept_page_makers kept_makers; // before the window, which installs the pages' makers
    test::test_folder folder;
    instance app{L""};
    std::unique_ptr<gui_imp> gui;

    clips_page()
    {
        // The project is created before the window is made, so the page and track() have a current
        // track to show.
        app.imp->create_project();
        gui = std::make_unique<gui_imp>(nullptr, &app);
        // begin here and end in the destructor bracket each test, so its records start empty.
        // SaveAllNamesUnnamedClipsByNumber relies on this when it counts one record.
        dialog_script::begin();
    }
    ~clips_page() override { dialog_script::end(); }

    gui_patterns_imp& page() { return gui->root->imp_root().patterns->imp_patterns(); }
    track_imp& track() { return app.imp->project->current_track(); }
    // This is a clip of whichever track is current at the call, indexed from 0 to
    // track_imp::clip_count - 1. The tests reach clip 127.
    pattern_imp& clip(int n) { return track().clip(n); }
    void fill(int n, const std::wstring& name, int key = 60)
    {
        clip(n).set_name(name);
        // A single 0x90 event at tick 0 with the given key makes has_events true. The keys 40, 41,
        // 45 and 62 used in the tests then tell which clip an event came from.
        clip(n).insert_event(0, midi_event(0x90, key, 100, 480));
    }
    std::set<std::string> files_in(const fs::path& dir)
    {
        std::set<std::string> out;
        // The walk recurses and keeps paths relative to dir. A file written into a subfolder would
        // show up as "sub/name" and fail the set comparison.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            out.insert(fs::relative(e.path(), dir).string());
        return out;
    }
    // The page laid out as the main window shows it, with its rows made.
    void lay_out()
    {
        gui_patterns& p = *gui->root->imp_root().patterns;
        p.set_size(120, 300);
        // Sizing alone does not build the rows, so the tree is laid out at the same 120 by 300 to
        // make them.
        p.imp().layout_tree(nullptr, rect(120, 300, 0, 0));
    }
};

} // namespace

// Names from files may hold separators or be empty, and two clips may share a name: every clip with
// events still gets a file of its own inside the chosen folder.
TEST_F(clips_page, SaveAllAndExportAllWriteOneFileEachInsideTheFolder)
{
    // The same filling is run twice, first through Save all and then through Export all as MIDI,
    // each into its own folder. Resetting every clip first leaves only the four filled clips
    // counted.
    for (const bool midi : {false, true}) {
        const fs::path out = folder.dir / (midi ? "midi" : "clips");
        fs::create_directories(out);
        for (int n = 0; n < track_imp::clip_count; ++n)
            clip(n).reset();
        // The expected file names follow from these four clips. The separator in "a/b" becomes
        // "-". The empty name on clip index 2 becomes its one-based number padded to "003". The
        // second "x" gets " (2)".
        fill(0, L"a/b");
        fill(2, L"");
        fill(3, L"x");
        fill(4, L"x");
        // Answer 1 with a path accepts the folder dialog and returns that folder.
        dialog_script::add_answer(1, from_utf8(out.string()));
        EXPECT_EQ(page().save_all(midi), 4);
        const std::string ext = midi ? ".mid" : ".tessaro_clip";
        EXPECT_EQ(files_in(out), (std::set<std::string>{"a-b" + ext, "003" + ext, "x" + ext, "x (2)" + ext}))
            << (midi ? "export" : "save");
        EXPECT_FALSE(fs::exists(folder.dir / "a")) << "no file outside the folder";
    }
    // The records cover both rounds. Entry 0 is the folder dialog of the save round, which shows
    // the clip count of 4 in its text.
    const auto& asked = dialog_script::records();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].kind, "folder");
    EXPECT_EQ(asked[0].caption, folder_dialog_title);
    EXPECT_EQ(asked[0].text, L"Select or create a destination folder for the 4 clip(s).\nTessaro will "
                             L"overwrite existing clips if their names are identical!");
    // The folder dialog is offered the folder kept in settings slot 4.
    EXPECT_EQ(asked[0].items, std::vector<std::wstring>{app.imp->settings->get_folder(4)});
}

TEST_F(clips_page, SaveAllNamesUnnamedClipsByNumberAndStopsWhenNothingIsFilled)
{
    // With no clip holding events, only an information box is shown. The records then hold one
    // entry and no folder dialog.
    dialog_script::add_answer(1);
    EXPECT_EQ(page().save_all(false), 0);
    ASSERT_EQ(dialog_script::records().size(), 1u);
    EXPECT_EQ(dialog_script::records()[0].text, L"There are no clips to save!");
    EXPECT_EQ(dialog_script::records()[0].caption, L"Information");

    fill(2, L"");
    fill(9, L"");
    dialog_script::add_answer(2); // the folder dialog cancelled
    EXPECT_EQ(page().save_all(false), 0);
    // Clips 2 and 9 have empty names, so they are written as "003" and "010".
    dialog_script::add_answer(1, folder.path());
    EXPECT_EQ(page().save_all(false), 2);
    EXPECT_EQ(files_in(folder.dir), (std::set<std::string>{"003.tessaro_clip", "010.tessaro_clip"}));
}

TEST_F(clips_page, SetLengthOfAllTakesWholeBarsAndIgnoresBadInput)
{
    // Only "2.9" changes the length. It is cut to 2 whole bars, and 2 × 3840 gives 7680 ticks.
    // Zero, text that is not a number, a negative number, "IDCANCEL" and the huge "1e12" all leave
    // 3840.
    const std::pair<const wchar_t*, int> cases[] = {{L"2.9", 7680}, {L"0", 3840},        {L"letters", 3840},
                                                    {L"-3", 3840},  {L"IDCANCEL", 3840}, {L"1e12", 3840}};
    for (const auto& [text, expected] : cases) {
        // Each case starts from one bar on every clip. Checking both clip 0 and clip 127 shows the
        // edit reaches the whole range.
        for (int n = 0; n < track_imp::clip_count; ++n)
            clip(n).set_length(3840);
        dialog_script::add_answer(1, text);
        page().set_length_of_all();
        EXPECT_EQ(clip(0).length, expected) << to_utf8(text);
        EXPECT_EQ(clip(127).length, expected) << to_utf8(text);
    }
}

TEST_F(clips_page, SwitchesLaunchesAndSteps)
{
    track_imp& t = track();
    // Right-click on an empty clip's switch: unchanged without Ctrl, the only one on with it.
    clip(7).switched_on = true;
    // Without Ctrl, the switch of the empty clip 3 stays off, yet a launch of clip 3 is still
    // posted with velocity 0.
    page().toggle_switch(3, false);
    EXPECT_FALSE(clip(3).switched_on);
    EXPECT_EQ(t.pending_launch, 3);
    EXPECT_EQ(t.pending_velocity, 0);
    // With Ctrl, clip 3 comes on and the earlier-on clip 7 goes off.
    page().toggle_switch(3, true);
    EXPECT_TRUE(clip(3).switched_on);
    EXPECT_FALSE(clip(7).switched_on);
    fill(5, L"five");
    page().toggle_switch(5, false);
    EXPECT_TRUE(clip(5).switched_on);

    // Holding a switch launches; a clip that is switched on posts no launch.
    t.pending_launch = -1;
    page().launch_clip(5, true);
    EXPECT_EQ(t.pending_launch, -1);
    page().launch_clip(6, true);
    EXPECT_EQ(t.pending_launch, 6);
    EXPECT_EQ(t.pending_velocity, 100);
    // Releasing the switch keeps the launch target but drops the velocity to 0.
    page().launch_clip(6, false);
    EXPECT_EQ(t.pending_velocity, 0);

    t.select_clip(0);
    // Stepping wraps at both ends. Going back from 0 gives 127, and going forward from 127 gives
    // 0.
    page().step_clip(-1);
    EXPECT_EQ(t.current_clip, 127);
    page().step_clip(+1);
    EXPECT_EQ(t.current_clip, 0);
}

TEST_F(clips_page, RowsShowNamesOrNumbersAndDragsSwapOrCopy)
{
    fill(5, L"five", 62);
    lay_out();
    view& list = *page().list;
    ASSERT_GT(list.rows().child_count(), 6);
    // Child 0 of a row is the clip's switch, and child 1 is its name label.
    auto name_of = [&](int row) {
        return dynamic_cast<gui_patterns_imp::name_label*>(list.rows().child_at(row)->child_at(1));
    };
    // An unnamed clip shows its one-based number in three digits.
    EXPECT_EQ(name_of(0)->text(), L"001");
    EXPECT_EQ(name_of(5)->text(), L"five");
    EXPECT_TRUE(name_of(0)->is_selected()) << "the current clip";
    EXPECT_TRUE(list.rows().child_at(5)->child_at(0)->is_selected()) << "a switch of a clip with events";
    EXPECT_FALSE(list.rows().child_at(4)->child_at(0)->is_selected());

    // These labels stand for rows 5 and 9 directly, outside the list's rows.
    gui_patterns_imp::name_label five(&page(), 5), nine(&page(), 9);
    EXPECT_TRUE(nine.can_drop(&five, point(), false));
    // A plain drop moves clip 5's name and events to clip 9, empties 5 and makes 9 current.
    nine.drop(&five, point(), false);
    EXPECT_EQ(clip(9).name, L"five");
    EXPECT_FALSE(clip(5).has_events());
    EXPECT_EQ(track().current_clip, 9);
    // Dropping again without copy swaps the two back, so clip 5 holds "five" for the copy that
    // follows.
    nine.drop(&five, point(), false);
    nine.drop(&five, point(), true); // copy 5 onto 9
    EXPECT_EQ(clip(9).name, L"five");
    EXPECT_EQ(clip(5).name, L"five");
    EXPECT_EQ(clip(9).copy_events().size(), 1u);
    // A label that is not a clip's name label is refused.
    label other;
    EXPECT_FALSE(nine.can_drop(&other, point(), false));
}

TEST_F(clips_page, DroppedFilesLoadIntoTheRow)
{
    // Another track saved with clips 1 and 4 and a playlist part.
    const std::wstring with_clips = folder.file("with.tessaro_track");
    const std::wstring without_clips = folder.file("without.tessaro_track");
    {
        track_imp& source = app.imp->project->track_at(5);
        source.clip(1).insert_event(0, midi_event(0x90, 40, 90, 100));
        source.clip(4).insert_event(0, midi_event(0x90, 41, 90, 100));
        // This part at tick 0 plays clip 1, and it is what the playlist checks below count.
        source.playlist->add_part(0, 1);
        ASSERT_TRUE(source.save_file(with_clips));
        // The second file is saved from the same track after its two clips are emptied, so only
        // its playlist part carries content.
        source.clip(1).reset();
        source.clip(4).reset();
        ASSERT_TRUE(source.save_file(without_clips));
    }
    fill(0, L"kept?");
    page().refresh();
    page().drop_file(3, 1, with_clips, false);
    EXPECT_TRUE(clip(1).has_events());
    EXPECT_TRUE(clip(4).has_events());
    EXPECT_FALSE(clip(0).has_events()) << "the file's empty clip 0 clears it";
    EXPECT_EQ(track().playlist->parts.size(), 1u);

    // A file whose clips are all empty changes no clip, but its playlist still replaces ours.
    track().playlist->parts.clear();
    page().drop_file(3, 1, without_clips, false);
    EXPECT_TRUE(clip(1).has_events());
    EXPECT_EQ(track().playlist->parts.size(), 1u);

    // A clip file and a MIDI file onto row 7, which becomes current.
    ASSERT_TRUE(clip(1).save_file(folder.file("one.tessaro_clip")));
    ASSERT_TRUE(clip(4).export_midi_file(folder.file("four.mid")));
    page().drop_file(7, 4, folder.file("one.tessaro_clip"), false);
    EXPECT_EQ(clip(7).copy_events().begin()->second.data1(), 40);
    EXPECT_EQ(track().current_clip, 7);
    page().drop_file(8, 11, folder.file("four.mid"), false);
    EXPECT_EQ(clip(8).copy_events().begin()->second.data1(), 41);
    // Dropping with true merges the file into the clip. The same note then sits twice in clip 8.
    page().drop_file(8, 11, folder.file("four.mid"), true);
    EXPECT_EQ(clip(8).copy_events().size(), 2u) << "merged";
}

// A row of the browser's file page (any widget that stands for a file) dropped onto a clip row.
TEST_F(clips_page, FileRowsOfTheBrowserDropOntoARow)
{
    // A local widget type that is both a label and a dragged_file, reporting whatever info it
    // holds.
    struct file_row : label, dragged_file {
        dragged_file_info info;
        dragged_file_info dragged() const override { return info; }
    };
    clip(2).insert_event(0, midi_event(0x90, 45, 90, 100));
    ASSERT_TRUE(clip(2).save_file(folder.file("row.tessaro_clip")));
    file_row clip_row, program_row;
    clip_row.info = {4, folder.file("row.tessaro_clip"), L"", false};
    // Both rows name the same clip file and differ only in the first field. The row with 4 is
    // accepted and the row with 3 is refused.
    program_row.info = {3, folder.file("row.tessaro_clip"), L"", false};
    gui_patterns_imp::name_label six(&page(), 6);
    EXPECT_FALSE(six.can_drop(&program_row, point(), false));
    ASSERT_TRUE(six.can_drop(&clip_row, point(), false));
    six.drop(&clip_row, point(), false);
    ASSERT_TRUE(clip(6).has_events());
    EXPECT_EQ(clip(6).copy_events().begin()->second.data1(), 45);
}

TEST_F(clips_page, ClipMenuRenamesExportsImportsAndSavesAs)
{
    fill(2, L"");
    clip(2).insert_event(960, midi_event(0x90, 67, 80, 240));
    // Item 0: rename; an empty answer clears the name, and the name is made safe for a file.
    clip(2).name = L"old";
    // The first answer picks menu item 0. The second answers the text dialog with OK and the new
    // name.
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"");
    page().clip_menu(2);
    EXPECT_EQ(clip(2).name, L"");
    dialog_script::add_answer(0);
    dialog_script::add_answer(1, L"lead/line");
    page().clip_menu(2);
    EXPECT_EQ(clip(2).name, L"lead-line");
    EXPECT_EQ(track().current_clip, 2);

    // Item 6: export MIDI; item 5 on clip 3: import it back.
    const std::wstring mid = folder.file("lead.mid");
    dialog_script::add_answer(6);
    dialog_script::add_answer(1, mid);
    page().clip_menu(2);
    dialog_script::add_answer(5);
    dialog_script::add_answer(1, mid);
    page().clip_menu(3);
    // Events are compared as (tick, status, data1, data2), so a round trip through MIDI must keep
    // all four.
    auto notes = [](const event_map& m) {
        std::vector<std::tuple<int, int, int, int>> out;
        for (const auto& [tick, e] : m)
            out.emplace_back(tick, e.status(), e.data1(), e.data2());
        return out;
    };
    EXPECT_EQ(notes(clip(3).copy_events()), notes(clip(2).copy_events()));

    // Item 3 "Save" of a clip whose file was deleted asks for a name.
    const std::wstring path = folder.file("gone.tessaro_clip");
    ASSERT_TRUE(clip(2).save_file(path));
    // With its file deleted, Save cannot reuse the clip's path and falls back to a save dialog.
    // The dialog is cancelled, and the last record shows it.
    fs::remove(to_utf8(path));
    dialog_script::add_answer(3);
    dialog_script::add_answer(2); // cancelled
    page().clip_menu(2);
    const auto& asked = dialog_script::records();
    EXPECT_EQ(asked.back().kind, "save_file");
    EXPECT_EQ(asked.back().caption, L"Save Clip As");
}

TEST_F(clips_page, ResetAllAsksFirst)
{
    fill(4, L"four");
    track().select_clip(4);
    // Answer 0 declines the question and nothing is reset. Answer 1 below confirms it, which
    // clears every clip and makes clip 0 current.
    dialog_script::add_answer(0);
    page().reset_all();
    EXPECT_TRUE(clip(4).has_events());
    dialog_script::add_answer(1);
    page().reset_all();
    EXPECT_FALSE(clip(4).has_events());
    EXPECT_EQ(track().current_clip, 0);
}

TEST_F(clips_page, TheHeadingFollowsTheCurrentTrack)
{
    app.imp->project->select_track(3);
    page().refresh();
    // A track without a name is shown by its one-based number, so index 3 reads "Track 4".
    EXPECT_EQ(page().heading->text(), L"Track 4");
    app.imp->project->track_at(3).set_name(L"Bass");
    page().refresh();
    EXPECT_EQ(page().heading->text(), L"Bass");
    // The page keeps a pointer to the track it shows, and that pointer follows the track
    // selection.
    EXPECT_EQ(page().track, &app.imp->project->track_at(3));
}
