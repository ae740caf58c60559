// The main window built in the test process without a display: the pages draw into an off-screen
// canvas, the dialogs answer from the dialog script, and a data folder holds files that the
// program's own save functions wrote.
#pragma once

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/dialog_script.h"
#include "platform/utf.h"
#include "process_state_guards.h"
#include "screenshot_support.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessaro::test
{

// Whether a recorded question was a message box with that caption and text.
inline ::testing::AssertionResult is_message(const dialog_record& r, const std::wstring& caption,
                                             const std::wstring& text)
{
    // All three fields must match exactly; on failure the message shows what was recorded,
    // converted to UTF-8 for printing.
    if (r.kind == "message" && r.caption == caption && r.text == text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << r.kind << " \"" << to_utf8(r.caption) << "\": \"" << to_utf8(r.text) << "\"";
}

struct main_window_fixture : ::testing::Test {
    // Loaded once for the whole suite from the build's data folder under the name Default; every
    // window built in the suite draws with this skin.
    static void SetUpTestSuite() { load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default"); }

    kept_page_makers kept_makers; // before the window, which installs the pages' makers
    test_folder folder;
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;
    // The same 996 x 630 as the size open_window gives the main dialog.
    canvas screen{size(996, 630)};
    // Read by the dialog's ctrl_held callback; a test sets it to act as if Ctrl were held.
    bool ctrl = false;

    main_window_fixture()
    {
        namespace fs = std::filesystem;
        const char* kinds[] = {"projects", "tracks", "slots", "programs", "clips", "midis"};
        // folder_kinds[i] is the settings index that the folder named kinds[i] is written to.
        const int folder_kinds[] = {0, 1, 2, 3, 4, 11};
        app = std::make_unique<instance>(from_utf8((folder.dir / "data").string()));
        app->imp->create_project();
        settings_imp& s = *app->imp->settings->imp;
        for (int i = 0; i < 6; ++i) {
            fs::create_directories(folder.dir / kinds[i]);
            // Each list has two entries: Empty, pointing at a folder named none that is not
            // created here, and the kind's own folder, which index 1 then makes the chosen one.
            s.folder_lists[std::size_t(folder_kinds[i])] = {
                {L"Empty", from_utf8((folder.dir / "none").string())},
                {from_utf8(kinds[i]), from_utf8((folder.dir / kinds[i]).string())}};
            s.chosen_folders[std::size_t(folder_kinds[i])] = 1;
        }
        // begin here and end in the destructor bracket the whole life of each test.
        dialog_script::begin();
    }
    ~main_window_fixture() override
    {
        dialog_script::end();
        // gui_imp was built with app.get(), so the window goes before the instance it was given.
        gui.reset();
        app.reset();
    }

    std::wstring path(const std::string& relative) const
    {
        return from_utf8((folder.dir / relative).string());
    }
    project_imp& project() { return *app->imp->project; }
    track_imp& track() { return project().current_track(); }

    // Builds the main window once the data folder holds its files.
    void open_window(int page)
    {
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        dialog& d = *gui->main;
        d.imp().set_canvas(&screen);
        // The callback reads ctrl on each call, so a test can change it between frames.
        d.imp().ctrl_held = [this] { return ctrl; };
        d.set_size(996, 630);
        // Asks for both a layout and a repaint so the first frame lays out and draws the whole
        // dialog.
        d.imp().request(dialog_needs_layout | dialog_needs_repaint);
        app->show_page(page);
        frames(2);
    }
    void frames(int n = 1)
    {
        // Before open_window there is no window, and frames does nothing.
        if (!gui)
            return;
        for (int i = 0; i < n; ++i) {
            // Each frame posts every change kind set in the flags taken from the instance to the
            // main dialog, then runs the frame, so model changes a test makes reach the pages on
            // the next frame.
            const change_flags pending = app->imp->changes.take();
            for (int kind = 0; kind < change_kind_count; ++kind)
                if (pending.test(kind))
                    gui->main->post_change(kind);
            gui->main->imp().run_frame();
        }
    }
    void shot(const std::string& name)
    {
        // Repaints the whole root and runs one frame so the canvas holds a complete fresh picture
        // before it is saved under name.
        gui->root->repaint();
        frames();
        screenshot::save(screen, name, *gui->main->root());
    }
    gui_root_imp& root() { return gui->root->imp_root(); }
};

} // namespace tessaro::test
