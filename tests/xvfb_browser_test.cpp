// The program itself under a private X server with a data folder whose files the program's own
// save functions wrote: the browser lists each kind, a double click loads a track and a slot, Save
// writes a file the librarian then finds, and the programs page stores and locks a program of the
// loaded slot. Screenshots of each state go to the test artefacts.
#include "test_files.h"
#include "program_process.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "platform/canvas.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tessaro;
using tessaro::test::capture_window;
using tessaro::test::rgb_at;

namespace
{


// Places in the 996 x 630 main window, as the default skin lays it out.
const int head_y = 74, button_y = 92, first_row_y = 129, row_height = 19;
int head_x(int kind)
{
    return 210 + 96 * kind;
}
const int tree_x = 420, save_as_x = 341;
const int program_row_y = 425, program_button_x = 33;


struct browser_program : test::program_process {
    browser_program() : program_process("browser")
    {
        // Every save dialog is answered with one path.
        set_dialogs("echo " + (root / "files" / "tracks" / "Saved").string() + "\n");
    }

    // The settings name one folder per kind; the files in them come from the program's own saves.
    void prepare()
    {
        instance app(test::w(root / "data"));
        app.imp->create_project();
        settings_imp& s = *app.imp->settings->imp;
        const std::pair<int, const char*> kinds[] = {{0, "projects"}, {1, "tracks"}, {2, "slots"},
                                                     {3, "programs"}, {4, "clips"},  {11, "midis"}};
        for (const auto& [kind, name] : kinds) {
            fs::create_directories(root / "files" / name);
            s.folder_lists[std::size_t(kind)] = {{from_utf8(name), test::w(root / "files" / name)}};
            s.chosen_folders[std::size_t(kind)] = 0;
        }
        track_imp& t = app.imp->project->current_track();
        ASSERT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        t.slot(0).set_name(L"Gainer");
        t.slot(0).program_at(0)->capture(false);
        t.slot(0).program_at(0)->set_name(L"Warm");
        ASSERT_TRUE(t.slot(0).program_at(0)->save_file(test::w(root / "files" / "programs" / "Warm")));
        ASSERT_TRUE(t.slot(0).save_file(test::w(root / "files" / "slots" / "Gainer.tessaro_slot")));
        t.clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
        t.clip(0).set_name(L"Riff");
        ASSERT_TRUE(t.clip(0).save_file(test::w(root / "files" / "clips" / "Riff.tessaro_clip")));
        ASSERT_TRUE(t.clip(0).export_midi_file(test::w(root / "files" / "midis" / "Riff.mid")));
        t.set_name(L"Lead");
        t.keywords.insert(L"groovy");
        ASSERT_TRUE(t.save_file(test::w(root / "files" / "tracks" / "Lead.tessaro_track")));
        ASSERT_TRUE(app.imp->project->save_file(test::w(root / "files" / "projects" / "Song.tessaro_project")));
        fs::create_directories(root / "data" / "Config");
        ASSERT_TRUE(app.imp->settings->save(test::w(root / "data" / "Config" / "standalone.ini")));
    }

    void at(int x, int y, const std::string& what)
    {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                      " " + what);
        xvfb::pause_ms(200);
    }
};

bitmap shot(const std::string& window, const std::string& name)
{
    xvfb::xdotool("mousemove --window " + window + " 500 620");
    return test::window_shot(window, name);
}

// The pixels of a rectangle of the window.
std::vector<uint32_t> area(const bitmap& b, int x0, int y0, int x1, int y1)
{
    std::vector<uint32_t> out;
    for (int y = y0; y < y1 && y < b.height(); ++y)
        for (int x = x0; x < x1 && x < b.width(); ++x)
            out.push_back(rgb_at(b, x, y));
    return out;
}

bool has_ink(const std::vector<uint32_t>& pixels)
{
    for (uint32_t p : pixels)
        if (p != pixels.front())
            return true;
    return false;
}

// The pixels of a rectangle of the window once they show what the condition asks for, or when the
// time runs out: the program draws what a click did within a few ticks, much later on a loaded
// machine.
template <class condition>
std::vector<uint32_t> area_when(const std::string& window, int x0, int y0, int x1, int y1, condition holds)
{
    std::vector<uint32_t> now;
    xvfb::wait_until(
        [&] {
            xvfb::xdotool("mousemove --window " + window + " 500 620");
            now = area(test::capture_window(std::stoul(window)), x0, y0, x1, y1);
            return holds(now);
        },
        30000, 100);
    return now;
}

} // namespace

TEST(XvfbBrowser, ListsLoadsSavesAndStoresProgramsInTheRealProgram)
{
    browser_program p;
    p.prepare();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(p.open_window());
    xvfb::xdotool("key --window " + p.window + " F3");
    xvfb::pause_ms(200);

    // Each kind lists its file in the first row of the tree; the group list shows its folder.
    const char* names[] = {"projects", "tracks", "slots", "programs", "clips", "plugins", "midis"};
    std::vector<std::vector<uint32_t>> first_rows;
    for (int kind : {0, 1, 2, 4, 6}) {
        p.at(head_x(kind), head_y, "click 1");
        area_when(p.window, 360, first_row_y - 8, 830, first_row_y + 8,
                  [&](const std::vector<uint32_t>& row) {
                      return has_ink(row) && (first_rows.empty() || row != first_rows.back());
                  });
        const bitmap b = shot(p.window, std::string("xvfb_browser_") + names[kind]);
        first_rows.push_back(area(b, 360, first_row_y - 8, 830, first_row_y + 8));
        EXPECT_TRUE(has_ink(first_rows.back())) << names[kind];
    }
    for (std::size_t i = 1; i < first_rows.size(); ++i)
        EXPECT_NE(first_rows[i], first_rows[0]) << "kind " << i << " lists its own file";

    // Tracks: a double click loads "Lead" into the current (empty) track; the info label then
    // names its file, and Save As writes the file the save dialog gives.
    p.at(head_x(1), head_y, "click 1");
    const auto info_before = area(shot(p.window, "xvfb_browser_tracks_before"), 600, 84, 810, 100);
    p.at(tree_x, first_row_y, "click --repeat 2 --delay 60 1");
    area_when(p.window, 600, 84, 810, 100,
              [&](const std::vector<uint32_t>& info) { return info != info_before; });
    EXPECT_NE(area(shot(p.window, "xvfb_browser_track_loaded"), 600, 84, 810, 100), info_before);
    p.at(save_as_x, button_y, "click 1");
    xvfb::wait_until([&] { return fs::exists(p.root / "files" / "tracks" / "Saved.tessaro_track"); }, 30000);
    EXPECT_TRUE(fs::exists(p.root / "files" / "tracks" / "Saved.tessaro_track"));
    shot(p.window, "xvfb_browser_track_saved");

    // Slots: a double click loads the slot into the next empty slot (the rack's second), which the
    // programs page shows.
    p.at(head_x(2), head_y, "click 1");
    const auto second_slot = [&](auto holds) { return area_when(p.window, 45, 130, 140, 152, holds); };
    const std::vector<uint32_t> empty_slot = second_slot([](const auto&) { return true; });
    p.at(tree_x, first_row_y, "click --repeat 2 --delay 60 1");
    EXPECT_NE(second_slot([&](const std::vector<uint32_t>& a) { return a != empty_slot; }), empty_slot);
    shot(p.window, "xvfb_browser_slot_loaded");

    // Programs page: store into program 4 (row 4 from 1), then lock it with a right click.
    const int row_y = program_row_y + 3 * row_height;
    const bitmap before_store = shot(p.window, "xvfb_programs_before_store");
    p.at(program_button_x, row_y, "click 1");
    const std::vector<uint32_t> empty_row = area(before_store, 24, row_y - 8, 42, row_y + 8);
    area_when(p.window, 24, row_y - 8, 42, row_y + 8,
              [&](const std::vector<uint32_t>& r) { return r != empty_row; });
    const bitmap stored = shot(p.window, "xvfb_programs_stored");
    EXPECT_NE(area(before_store, 24, row_y - 8, 42, row_y + 8), area(stored, 24, row_y - 8, 42, row_y + 8));
    p.at(program_button_x, row_y, "click 3");
    const std::vector<uint32_t> stored_row = area(stored, 24, row_y - 8, 42, row_y + 8);
    area_when(p.window, 24, row_y - 8, 42, row_y + 8,
              [&](const std::vector<uint32_t>& r) { return r != stored_row; });
    const bitmap locked = shot(p.window, "xvfb_programs_locked");
    EXPECT_NE(area(locked, 24, row_y - 8, 42, row_y + 8), area(stored, 24, row_y - 8, 42, row_y + 8));
    p.at(head_x(3), head_y, "click 1");
    shot(p.window, "xvfb_browser_programs");

    // "No" to the close prompt: the librarian written at the end finds the saved track.
    ASSERT_TRUE(p.close_without_saving());
    manager librarian(nullptr);
    ASSERT_TRUE(librarian.load(test::w(p.root / "data" / "Config" / "manager.ini")));
    bool found = false;
    for (const manager::search_hit& hit : librarian.search(manager::track, {L"groovy"}))
        found |= hit.path == test::w(p.root / "files" / "tracks" / "Saved.tessaro_track");
    EXPECT_TRUE(found);
}
