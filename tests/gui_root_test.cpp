// The main window's root view without a display: page switching with its history, large view,
// view slots, the file menu on every file kind, the CPU meter and the info page's topics.
#include "app/driver_engine_bridge.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_info.h"
#include "gui/main/gui_info_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialog_script.h"
#include "platform/key_event.h"
#include "platform/lock.h"
#include "platform/utf.h"

#include "core/model/pattern_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/toolkit/cpu_meter.h"

#include "platform/window_imp.h"
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "held_song.h"
#include "main_window_fixture.h"
#include "process_state_guards.h"
#include "test_files.h"
#include <thread>

#include <vector>

using namespace tessaro;

namespace
{

struct root_fixture : ::testing::Test {
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }

    test::kept_page_makers kept_makers; // before the window, which installs the pages' makers
    instance app{L""};
    std::unique_ptr<gui_imp> gui;

    root_fixture()
    {
        app.imp->create_project();
        gui = std::make_unique<gui_imp>(nullptr, &app);
    }
    gui_root_imp& root() { return gui->root->imp_root(); }
    // One frame: the page area follows the shown page.
    void frame()
    {
        gui->main->imp().deliver_changes();
        gui->root->update(std::vector<bool>(256, false));
        root().refresh();
    }
};

} // namespace

TEST_F(root_fixture, StartsOnTheInfoPageWithTheViewSlotsOfAFreshWindow)
{
    EXPECT_EQ(root().current_page, info_page);
    EXPECT_EQ(app.get_page(), info_page);
    for (int n = 0; n < page_count; ++n)
        EXPECT_EQ(root().view_slots[std::size_t(n)], (n == 0 || n == 1 || n == 8 || n == 11) ? 0 : -1) << n;
    EXPECT_TRUE(root().page_history.empty());
}

TEST_F(root_fixture, BackAndForwardFollowTheHistoryAndANewPageDropsTheForwardEntries)
{
    app.show_page(0);
    app.show_page(9);
    app.show_page(3);
    app.show_page(3); // already shown: no history entry
    EXPECT_EQ((std::vector<int32_t>{13, 0, 9}), root().page_history);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        root().step_history(-1);
        seen.push_back(root().current_page);
    }
    EXPECT_EQ((std::vector<int>{9, 0, 13, 13}), seen);
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        root().step_history(+1);
        seen.push_back(root().current_page);
    }
    EXPECT_EQ((std::vector<int>{0, 9, 3, 3}), seen);
    root().step_history(-1);
    root().step_history(-1); // on page 0, forward would give 9 and 3
    app.show_page(5);
    EXPECT_EQ((std::vector<int32_t>{13, 0}), root().page_history);
    root().step_history(+1);
    EXPECT_EQ(root().current_page, 5);
    frame();
    EXPECT_TRUE(root().back->is_enabled());
    EXPECT_FALSE(root().forward->is_enabled());
}

TEST_F(root_fixture, TheShownPageAndItsHeadFollowEachSwitch)
{
    for (int n : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2, 13}) {
        app.show_page(n);
        frame();
        EXPECT_EQ(root().page_area->selected(), root().page_widget(n)) << n;
        for (int h = 0; h < page_count; ++h)
            EXPECT_EQ(root().page_heads[std::size_t(h)]->is_selected(), h == n) << n << " " << h;
    }
}

TEST_F(root_fixture, LargeViewHidesTheRackExceptOnTheSlotPagesAndTheInfoPage)
{
    root().toggle_view();
    EXPECT_TRUE(app.imp->project->view_flag);
    struct row {
        int page;
        bool large;
    };
    for (row r : {row{0, true}, row{3, false}, row{4, false}, row{5, false}, row{13, false}, row{9, true}}) {
        app.show_page(r.page);
        frame();
        EXPECT_EQ(root().large_view(), r.large) << r.page;
        EXPECT_EQ(root().rack_row->imp().is_visible(), !r.large) << r.page;
        EXPECT_EQ(root().view_toggle->is_enabled(),
                  r.page != 3 && r.page != 4 && r.page != 5 && r.page != 13);
        EXPECT_EQ(gui->main->background_index(), r.page >= 3 && r.page <= 5 ? 2 : r.large ? 1 : 0) << r.page;
    }
}

TEST_F(root_fixture, ViewValuesAreStoredAndTheTitleNamesTheProject)
{
    app.set_view_value(0, 4);
    app.set_view_value(12, 7);
    EXPECT_EQ(root().view_slots[0], 4);
    EXPECT_EQ(root().view_slots[12], 7);
    app.imp->project->file_path = L"/tmp/songs/Night Drive.tessaro_project";
    frame();
    EXPECT_EQ(gui->main->window::imp().title(), L"Night Drive - Tessaro");
}

TEST_F(root_fixture, InfoTopicsSelectExactlyOneLabelAndItsPicture)
{
    gui_info_imp& info = root().info->imp_info();
    EXPECT_TRUE(info.topic_row->child_at(0)->is_selected());
    EXPECT_EQ(info.pictures->selected_index(), 0);
    info.select_topic(7);
    EXPECT_EQ(info.pictures->selected_index(), 7);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(info.topic_row->child_at(i)->is_selected(), i == 7) << i;
    // With an empty songlist the welcome picture opens the browser on projects.
    info.open_start();
    EXPECT_EQ(root().current_page, 0);
    EXPECT_EQ(root().view_slots[0], 0);
}

// Each topic shows its own picture in the window; the shots are for looking at them.
using info_window = test::main_window_fixture;

TEST_F(info_window, EveryInfoTopicDrawsItsOwnPicture)
{
    open_window(0);
    app->show_page(info_page);
    frames(2);
    gui_info_imp& info = root().info->imp_info();
    std::vector<std::uint64_t> sums;
    for (int n = 0; n < 8; ++n) {
        info.select_topic(n);
        frames(2);
        shot("about_" + std::to_string(n));
        const widget& picture = *info.pictures;
        const point at = picture.imp().absolute_position();
        std::uint64_t sum = 0;
        for (int y = at.y; y < at.y + picture.height(); ++y)
            for (int x = at.x; x < at.x + picture.width(); ++x)
                sum = sum * 31 + screenshot::rgb_at(screen, x, y);
        EXPECT_EQ(std::count(sums.begin(), sums.end(), sum), 0) << "topic " << n;
        sums.push_back(sum);
    }
}

TEST_F(root_fixture, CtrlSSavesAsWithoutAFileAndCtrlOOpensTheSavedProject)
{
    const std::string folder = ::testing::TempDir() + "gui_root_files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::wstring path = from_utf8(folder + "/first.tessaro_project");
    root().audio_error_pending = false; // no device here; its message is not part of this case
    dialog_script::begin();
    dialog_script::add_answer(1, path);
    app.imp->project->track_at(0).set_name(L"Lead");
    EXPECT_FALSE(root().handle_key({key_control, 'S'}));
    ASSERT_EQ(dialog_script::records().size(), 1u);
    EXPECT_EQ(dialog_script::records()[0].kind, "save_file");
    EXPECT_EQ(dialog_script::records()[0].caption, L"Save Project As");
    EXPECT_TRUE(std::filesystem::exists(folder + "/first.tessaro_project"));
    EXPECT_EQ(app.imp->project->file_path, path);
    // A second save writes to the file without a dialog.
    root().handle_key({key_control, 'S'});
    EXPECT_EQ(dialog_script::records().size(), 1u);
    // Reset asks first; No keeps the project.
    dialog_script::add_answer(0);
    root().handle_key({key_control, 'N'});
    EXPECT_EQ(app.imp->project->track_at(0).name, L"Lead");
    app.imp->project->track_at(0).set_name(L"");
    dialog_script::add_answer(1, path);
    root().handle_key({key_control, 'O'});
    EXPECT_EQ(dialog_script::records().back().caption, L"Open Project");
    EXPECT_EQ(app.imp->project->track_at(0).name, L"Lead");
    dialog_script::end();
    std::filesystem::remove_all(folder);
}

TEST_F(root_fixture, AResetProjectHasNoFileSoSaveAsksForANameAndKeepsTheSavedOne)
{
    const std::string folder = ::testing::TempDir() + "gui_root_reset";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::wstring path = from_utf8(folder + "/song.tessaro_project");
    root().audio_error_pending = false;
    dialog_script::begin();
    app.imp->project->track_at(0).set_name(L"Lead");
    app.imp->project->notes = std::wstring(4000, L'n');
    ASSERT_TRUE(app.imp->project->save_file(path));
    const std::string saved = test::read_file(folder + "/song.tessaro_project");
    frame();
    EXPECT_EQ(gui->main->window::imp().title(), L"song - Tessaro");

    dialog_script::add_answer(1); // Reset? Yes
    root().handle_key({key_control, 'N'});
    EXPECT_EQ(app.imp->project->track_at(0).name, L"");
    EXPECT_EQ(app.imp->project->file_path, L"");
    frame();
    EXPECT_EQ(gui->main->window::imp().title(), L"Tessaro");

    // Save asks for a name as Save As does; a cancelled dialog leaves the saved file alone.
    const std::size_t asked = dialog_script::records().size();
    dialog_script::add_answer(0);
    root().handle_key({key_control, 'S'});
    ASSERT_EQ(dialog_script::records().size(), asked + 1);
    EXPECT_EQ(dialog_script::records().back().caption, L"Save Project As");
    EXPECT_EQ(test::read_file(folder + "/song.tessaro_project"), saved);
    dialog_script::end();
    std::filesystem::remove_all(folder);
}

TEST_F(root_fixture, AProjectWithNotesOpensOnTheProjectPageAndOneWithoutKeepsThePage)
{
    const std::string folder = ::testing::TempDir() + "gui_root_notes";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::wstring plain = from_utf8(folder + "/plain.tessaro_project");
    const std::wstring noted = from_utf8(folder + "/noted.tessaro_project");
    ASSERT_TRUE(app.imp->project->save_file(plain));
    app.imp->project->notes = L"Start with the bass line.";
    ASSERT_TRUE(app.imp->project->save_file(noted));
    app.imp->project->notes.clear();

    root().show_page(2);
    app.set_view_value(11, 2);
    app.load_project(plain);
    frame();
    EXPECT_EQ(root().current_page, 2);
    EXPECT_EQ(root().view_slots[11], 2);

    app.load_project(noted);
    frame();
    EXPECT_EQ(app.imp->project->notes, L"Start with the bass line.");
    EXPECT_EQ(root().current_page, 11);
    EXPECT_EQ(root().view_slots[11], 0) << "the notes tab";
    EXPECT_EQ(root().page_area->selected(), root().page_widget(11));
    // Back returns to the page shown before the load.
    root().step_history(-1);
    EXPECT_EQ(root().current_page, 2);
    std::filesystem::remove_all(folder);
}

// A song the worker loads (the window hidden; here held inside the load) replaces the project the
// pages read: meanwhile no frame walks the pages and no key reaches them; the first frame after the
// load runs the key it kept and catches up.
TEST_F(root_fixture, TheWindowLeavesItsPagesAloneWhileTheWorkerLoadsASong)
{
    ASSERT_FALSE(app.imp->main_window_visible());
    tessaro::test::held_song song(app, 3);
    app.imp->start_worker();
    ASSERT_TRUE(song.start());
    dialog& d = *gui->main;
    root().show_page(2);
    d.imp().run_frame();
    EXPECT_TRUE(d.imp().changes_pending());
    EXPECT_NE(root().page_area->selected(), root().page_widget(2));
    d.on_key({key_special, 18}); // F3: the browser
    EXPECT_EQ(root().current_page, 2);

    song.release();
    ASSERT_TRUE(tessaro::test::finish_worker(app));
    d.imp().run_frame();
    EXPECT_EQ(root().current_page, 0) << "the key kept during the load";
    EXPECT_EQ(root().page_history, (std::vector<int32_t>{info_page, 2}));
    EXPECT_EQ(root().page_area->selected(), root().page_widget(0));
}

TEST_F(root_fixture, TrackMenuRenamesWithASafeNameAndGreysSavingOfAnUnusedTrack)
{
    root().audio_error_pending = false;
    dialog_script::begin();
    dialog_script::add_answer(0);                 // "Rename..."
    dialog_script::add_answer(1, L"Bass/Line 2"); // the new name
    root().track_menu();
    ASSERT_GE(dialog_script::records().size(), 2u);
    const auto& items = dialog_script::records()[0].items;
    EXPECT_NE(std::find(items.begin(), items.end(), L"*Save"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), L"#Reset"), items.end());
    const std::wstring name = app.imp->project->current_track().name;
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(L'/'), std::wstring::npos);
    // Cancelling the text input keeps the name.
    dialog_script::add_answer(0);
    dialog_script::add_answer(2);
    root().track_menu();
    EXPECT_EQ(app.imp->project->current_track().name, name);
    dialog_script::end();
}

// The device's thread rebuilds the run list for a new block size while the menu asks whether the
// track runs in the engine (a data race without the project lock; run under the thread sanitizer).
TEST_F(root_fixture, TrackMenuReadsTheRunListWhileTheDeviceThreadRebuildsIt)
{
    root().audio_error_pending = false;
    app.imp->project->track_at(0).midi_output_port = 0;
    app.imp->project->rebuild_track_order_locked();
    driver_engine_bridge bridge(&app);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int n = 0; !stop; ++n)
            bridge.block_size_changed(n % 2 ? 256 : 512);
    });
    dialog_script::begin();
    constexpr int menus = 200;
    for (int i = 0; i < menus; ++i) {
        dialog_script::add_answer(-1); // closed without a choice
        root().track_menu();
    }
    const std::vector<dialog_record> records = dialog_script::records();
    dialog_script::end();
    stop = true;
    device.join();
    ASSERT_EQ(records.size(), std::size_t(menus));
    // The track runs all along: every menu offers to bypass it.
    int offered = 0;
    for (const dialog_record& r : records)
        offered += std::find(r.items.begin(), r.items.end(), L"Bypass") != r.items.end();
    EXPECT_EQ(offered, menus);
}

TEST_F(root_fixture, ExploreHandsTheFolderToXdgOpenAsOneArgument)
{
    const std::string bin = ::testing::TempDir() + "gui_root_explore";
    std::filesystem::remove_all(bin);
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " << bin << "/args\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string old_path = getenv("PATH");
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    const std::wstring folder = from_utf8(bin + "/it's a $(folder); with spaces");
    std::filesystem::create_directories(bin + "/it's a $(folder); with spaces");
    settings_imp& s = *app.imp->settings->imp;
    s.folder_lists[0] = {settings::directory{L"Odd", folder}};
    s.chosen_folders[0] = 0;
    app.set_view_value(0, 0);
    app.imp->explore_folder();
    setenv("PATH", old_path.c_str(), 1);
    std::ifstream in(bin + "/args");
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(from_utf8(argument), app.imp->settings->get_folder(0));
    std::filesystem::remove_all(bin);
}

namespace
{

// A scratch folder removed with the fixture.
struct scratch_folder {
    std::filesystem::path dir;
    explicit scratch_folder(const std::string& name) : dir(::testing::TempDir() + name)
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~scratch_folder() { std::filesystem::remove_all(dir); }
    std::wstring path(const std::string& file) const { return from_utf8((dir / file).string()); }
};

// The test instrument under a library name with a dot, a blank and capitals: its programs' files
// take the name's safe form as their extension. The folder becomes the plug-in folder.
std::wstring copy_instrument(instance& app, const scratch_folder& folder)
{
    app.imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", from_utf8(folder.dir.string())}};
    const auto target = folder.dir / "Pad.Synth X.so";
    std::filesystem::copy_file(std::filesystem::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" /
                                   "test_vst_instrument.so",
                               target);
    return from_utf8(target.string());
}

const dialog_record& last_dialog()
{
    return dialog_script::records().back();
}

} // namespace

TEST_F(root_fixture, ProgramFilesSavedFromTheFileMenuAreOfferedByItsOpenDialog)
{
    scratch_folder folder("gui_root_programs");
    root().audio_error_pending = false;
    dialog_script::begin();
    ASSERT_TRUE(app.imp->load_plugin(copy_instrument(app, folder), false));
    app.set_view_value(0, 3);
    program_imp& program = *app.imp->project->current_track().slot(0).current_program();
    program.name = L"Warm";
    program.stored = true;
    dialog_script::add_answer(1, folder.path("Lead.tessaro_program"));
    app.imp->file_menu(1); // no file yet: save as
    EXPECT_EQ(last_dialog().caption, L"Save Program As");
    const std::wstring saved = folder.path("Lead.Pad_Synth X");
    ASSERT_TRUE(std::filesystem::exists(to_native_path(saved)));
    EXPECT_EQ(program.path, saved);

    // Reset happens without a question; opening the saved file brings the program back.
    const std::size_t asked = dialog_script::records().size();
    app.imp->file_menu(3);
    EXPECT_EQ(dialog_script::records().size(), asked);
    EXPECT_EQ(program.name, L"");
    dialog_script::add_answer(1, saved);
    app.imp->file_menu(0);
    EXPECT_EQ(last_dialog().caption, L"Open Program");
    // The dialog's filter names exactly the extension the save wrote.
    EXPECT_EQ(last_dialog().text, L"Program|*.Pad_Synth X");
    EXPECT_EQ(program.name, L"Warm");
    dialog_script::end();
}

TEST_F(root_fixture, SlotPluginAndMidiKindsOfTheFileMenu)
{
    scratch_folder folder("gui_root_slots");
    root().audio_error_pending = false;
    dialog_script::begin();
    track_imp& track = app.imp->project->current_track();
    const std::wstring library = copy_instrument(app, folder);

    // Plug-ins: an unknown library is reported; a known one goes to the first empty slot.
    app.set_view_value(0, 5);
    dialog_script::add_answer(1, folder.path("missing.so"));
    app.imp->file_menu(0);
    EXPECT_EQ(dialog_script::records()[0].caption, L"Open Plugin");
    EXPECT_EQ(dialog_script::records()[0].text, L"Plugin|*.so");
    EXPECT_EQ(last_dialog().caption, L"Information");
    EXPECT_NE(last_dialog().text.find(L"The VST plugin could not be loaded!"), std::wstring::npos);
    ASSERT_TRUE(app.imp->load_plugin(L"\\plugin_audio_gain", false));
    dialog_script::add_answer(1, library);
    app.imp->file_menu(0);
    EXPECT_EQ(track.selected_slot, 1);
    EXPECT_EQ(track.slot(1).plugin_name, library);
    app.imp->file_menu(1); // plug-ins are only opened
    EXPECT_EQ(last_dialog().caption, L"Open Plugin");

    // Slots: saved, reset after a question (No keeps it), opened again.
    app.set_view_value(0, 2);
    dialog_script::add_answer(1, folder.path("keys.tessaro_slot"));
    app.imp->file_menu(2);
    EXPECT_EQ(last_dialog().caption, L"Save Slot As");
    ASSERT_TRUE(std::filesystem::exists(folder.dir / "keys.tessaro_slot"));
    dialog_script::add_answer(0);
    app.imp->file_menu(3);
    EXPECT_EQ(last_dialog().caption, L"Warning");
    EXPECT_EQ(track.slot(1).plugin_name, library);
    dialog_script::add_answer(1);
    app.imp->file_menu(3);
    EXPECT_EQ(track.slot(1).plugin, nullptr);
    dialog_script::add_answer(1, folder.path("keys.tessaro_slot"));
    app.imp->file_menu(0);
    EXPECT_EQ(last_dialog().caption, L"Open Slot");
    EXPECT_EQ(track.slot(1).plugin_name, library);

    // MIDI files: one note imported into the current clip.
    const unsigned char song[] = {'M', 'T', 'h', 'd',  0,   0,   0, 6,    0,    0,  0, 1,
                                  0,   96,  'M', 'T',  'r', 'k', 0, 0,    0,    12, 0, 0x90,
                                  60,  100, 96,  0x80, 60,  0,   0, 0xFF, 0x2F, 0};
    std::ofstream(folder.dir / "one.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(song), sizeof song);
    app.set_view_value(0, 6);
    dialog_script::add_answer(1, folder.path("one.mid"));
    app.imp->file_menu(0);
    EXPECT_EQ(last_dialog().caption, L"Open MIDI");
    EXPECT_TRUE(track.current_clip_ref().has_events());
    dialog_script::end();
}

TEST_F(root_fixture, TheCpuMeterShowsTheLoadEvery21stTick)
{
    ASSERT_EQ(app.imp->cpu_meter_widget, root().cpu);
    for (int i = 0; i < 50; ++i)
        app.imp->feedback.add_cpu_load(0.5f);
    const std::wstring before = root().cpu->text();
    for (int i = 0; i < 20; ++i)
        app.on_tick();
    EXPECT_EQ(root().cpu->text(), before);
    app.on_tick();
    EXPECT_EQ(root().cpu->text(), L"CPU 50%");
}

namespace
{

// The audio device as the application object sees it: running or not.
struct audio_stand_in : instance_platform {
    bool running = true;
    bool audio_running() override { return running; }
};

} // namespace

// The start-up check of the audio is made once: a device that ran at the start and went away later
// (its loss has a box of its own) brings no start-up box with a later load or page switch.
TEST_F(root_fixture, TheStartUpAudioCheckIsMadeOnceWhileTheDeviceRuns)
{
    auto* device = new audio_stand_in;
    app.imp->platform.reset(device);
    root().check_audio();
    EXPECT_FALSE(root().audio_error_due) << "the device runs";
    device->running = false;
    app.imp->post_change(change_project);
    frame();
    app.show_page(0);
    frame();
    EXPECT_FALSE(root().audio_error_due) << "a load or page switch after the device went away asks again";
}

// A device that does not run at the start is told once; later loads and page switches are quiet.
TEST_F(root_fixture, AnAudioDeviceThatDoesNotRunAtTheStartIsToldOnce)
{
    root().check_audio();
    EXPECT_TRUE(root().audio_error_due);
    root().audio_error_due = false; // shown and answered
    app.imp->post_change(change_project);
    app.show_page(0);
    frame();
    EXPECT_FALSE(root().audio_error_due);
}

// A click on a page head and a key that come while the worker holds its gate (a load under way on
// the worker) are kept and run in order once the gate is free.
using gated_window = test::main_window_fixture;

TEST_F(gated_window, AClickAndAKeyWhileTheWorkerHoldsTheGateRunOnceItIsFree)
{
    open_window(info_page);
    root().audio_error_pending = false;
    const widget& head = *root().page_heads[9];
    const point corner = head.imp().absolute_position();
    const point at(corner.x + head.width() / 2, corner.y + head.height() / 2);
    std::atomic<bool> taken{false}, release{false};
    std::thread worker([&] {
        lock_scope hold(app->imp->worker_gate);
        taken = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!taken)
        std::this_thread::yield();
    dialog& d = *gui->main;
    d.on_mouse(mouse_move, at, 0);
    d.on_mouse(mouse_left_down, at, 0);
    d.on_mouse(mouse_left_up, at, 0);
    d.on_key({key_special, 18}); // F3: the browser
    frames(2);
    EXPECT_EQ(root().current_page, info_page) << "nothing reaches the pages while the worker holds the gate";
    release = true;
    worker.join();
    frames(2);
    EXPECT_EQ(root().current_page, 0) << "the click showed the clip editor, then F3 the browser";
    EXPECT_EQ(root().page_history, (std::vector<int32_t>{info_page, 9}));
    shot("gated_click_replayed");
}
