// The program itself with its options page, driven under a private X server: the program process
// with a text dialog that answers from a file, and the same main window laid out off-screen in the
// test process, with the same skin and settings, to find where to click.
#pragma once

#include "program_process.h"
#include "scoped_environment.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "test_files.h"
#include "xvfb_support.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_browser_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_global.h"
#include "gui/main/gui_options_global_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_settings_dir.h"
#include "gui/main/gui_settings_dir_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/dialog_script.h"
#include "platform/menu_window.h"
#include "platform/png_file.h"
#include "platform/popup_menu.h"
#include "platform/utf.h"
#include "process_state_guards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace tessaro::test
{

namespace fs = std::filesystem;

inline point centre_of(const widget& wd)
{
    const point at = wd.imp().absolute_position();
    return point(at.x + wd.width() / 2, at.y + wd.height() / 2);
}

inline rect area_of(const widget& wd)
{
    const point at = wd.imp().absolute_position();
    return rect(wd.width(), wd.height(), at.x, at.y);
}

struct program : program_process {
    explicit program(const std::string& name) : program_process(name)
    {
        // The text dialog answers with what the test left in "answer".
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    fs::path settings_file() const { return root / "data" / "Config" / "standalone.ini"; }

    bitmap shot(const std::string& name) const
    {
        // The pointer away from the heads, so that no head shows its hover look.
        xvfb::xdotool("mousemove --window " + window + " 500 620");
        return test::window_shot(window, name);
    }

    // Item n of the menu the last click opened, clicked.
    bool choose(const std::vector<std::wstring>& items, int n) const
    {
        const std::string menu = xvfb::wait_for_window(menu_window_name, 8000);
        if (menu.empty()) {
            fprintf(stderr, "No menu showed; the windows: %s\n",
                    xvfb::xdotool("search --onlyvisible --name '.' getwindowname %@").c_str());
            return false;
        }
        const auto handle = build_item_menu(items, -1);
        const menu_layout layout = layout_menu(*handle);
        int item = -1;
        for (std::size_t e = 0; e < handle->entries().size(); ++e)
            if (!handle->entries()[e].separator && ++item == n) {
                const rect r = layout.entries[e];
                xvfb::pause_ms(150);
                xvfb::xdotool("mousemove --window " + menu + " " + std::to_string(r.x + r.width / 2) + " " +
                              std::to_string(r.y + r.height / 2));
                xvfb::pause_ms(100);
                xvfb::xdotool("click 1");
                break;
            }
        for (int waited = 0; waited < 5000; waited += 50) {
            if (xvfb::xdotool("search --onlyvisible --name " + std::string(menu_window_name)).empty())
                return item == n;
            xvfb::pause_ms(50);
        }
        fprintf(stderr, "The menu stayed; the windows: %s\n",
                xvfb::xdotool("search --onlyvisible --name '.' getwindowname %@").c_str());
        return false;
    }
};

// The main window built in this process over the program's data folder and settings, drawn into an
// off-screen canvas of the program's window size; the places to click are read from it. HOME and the
// settings pointer folder are the program's, so the folder trees list the same drives and the
// default folders are the same.
struct offscreen {
    kept_page_makers kept_makers; // before the window, which installs the pages' makers
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;
    canvas target{size(996, 630)};
    scoped_environment home, config;

    explicit offscreen(const program& p)
        : home("HOME", p.root.string()), config("XDG_CONFIG_HOME", p.config_home().string())
    {
        load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        dialog_script::begin();
        app = std::make_unique<instance>(w(p.root / "data"));
        app->imp->create_project();
        if (fs::exists(p.settings_file()))
            app->imp->settings->load(w(p.settings_file()));
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        gui->main->imp().set_canvas(&target);
        app->show_page(12);
        frame();
    }
    ~offscreen()
    {
        gui->main->imp().set_canvas(nullptr);
        gui.reset();
        app.reset();
        dialog_script::end();
    }

    void frame()
    {
        const change_flags pending = app->imp->changes.take();
        for (int kind = 0; kind < change_kind_count; ++kind)
            if (pending.test(kind))
                gui->main->post_change(kind);
        gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui->main->imp().run_frame();
    }
    gui_root_imp& root() { return gui->root->imp_root(); }
    gui_options_main_imp& options() { return root().options_main->imp_options(); }
    point head(int page) { return centre_of(*root().page_heads[std::size_t(page)]); }
    point tab(int n) { return centre_of(*options().tab_bar->child_at(n)); }
    void show_tab(int n)
    {
        options().select_tab(n);
        frame();
    }
};

// Opens the options page on a tab in the program and in the layout.
inline void open_tab(program& p, offscreen& layout, int n)
{
    p.click(layout.head(12));
    layout.app->show_page(12);
    layout.show_tab(n);
    p.click(layout.tab(n));
}

// Rows of a list whose area shows more than one colour.
inline int rows_with_ink(const bitmap& b, const std::vector<rect>& rows)
{
    int n = 0;
    for (const rect& r : rows) {
        const uint32_t first = rgb_at(b, r.x + 1, r.y + 1);
        bool ink = false;
        for (int y = r.y + 1; y < r.y + r.height - 1 && !ink; ++y)
            for (int x = r.x + 1; x < r.x + r.width - 1 && !ink; ++x)
                ink = rgb_at(b, x, y) != first;
        n += ink;
    }
    return n;
}

} // namespace tessaro::test
