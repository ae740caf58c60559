// The main window laid out and painted off-screen in the test's process with the same skin, on
// scripted devices named like the program's, for the tests that click the program's own window:
// where a control sits, and how it looks in a given state; and the clicks, menu choices and
// captures in the program's window.
#pragma once

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_options_midi.h"
#include "gui/main/gui_options_midi_imp.h"
#include "gui/main/gui_options_songlist.h"
#include "gui/main/gui_options_songlist_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "platform/audio_fake.h"
#include "platform/canvas.h"
#include "platform/dialog_script.h"
#include "platform/menu_window.h"
#include "platform/midi_fake.h"
#include "platform/popup_menu.h"
#include "platform/utf.h"
#include "platform/window.h"

#include "tests/process_state_guards.h"
#include "tests/screen_capture.h"
#include "tests/screenshot_support.h"
#include "tests/test_files.h"
#include "tests/widget_places.h"
#include "tests/xvfb_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test
{

// The names the program's devices list: audio drivers, MIDI inputs and outputs.
struct device_names {
    std::vector<std::wstring> audio_drivers, midi_inputs, midi_outputs;
};

inline std::vector<std::string> utf8_names(const std::vector<std::wstring>& names)
{
    std::vector<std::string> out;
    for (const std::wstring& n : names)
        out.push_back(to_utf8(n));
    return out;
}

// A region of a window as the twin paints it.
struct expected_region {
    rect area;
    std::vector<uint32_t> pixels;
};

// The main window laid out and painted off-screen in this process, with the same skin and on
// scripted devices with the program's names, showing the options page.
struct twin {
    test::kept_page_makers kept_makers; // before the window, which installs the pages' makers
    test::test_folder folder;
    audio_fake_list* audio = nullptr;
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;
    canvas target;

    twin(size extent, const device_names& names, double rate, int block) : target(extent)
    {
        // The skin with the fonts of font style 0, as the program makes them.
        load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        make_skin_fonts(0);
        dialog_script::begin();
        standalone_devices d;
        d.audio_list = [this, rate, block, drivers = utf8_names(names.audio_drivers)] {
            auto list = std::make_unique<audio_fake_list>(drivers);
            list->script.rates = {rate};
            list->script.minimum = list->script.maximum = list->script.preferred = block;
            audio = list.get();
            return list;
        };
        d.midi_backends = [inputs = utf8_names(names.midi_inputs), outputs = utf8_names(names.midi_outputs)] {
            std::vector<std::unique_ptr<midi_backend>> list;
            list.push_back(std::make_unique<midi_fake>(inputs, outputs));
            return list;
        };
        instance_config config;
        config.data_folder = folder.path();
        config.platform = std::make_unique<instance_platform_standalone>(std::move(d));
        app = std::make_unique<instance>(std::move(config));
        settings_imp& s = *app->imp->settings->imp;
        s.midi_inputs.assign(settings_imp::midi_port_count, -1);
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        gui->main->imp().set_canvas(&target);
        // The window's client size, as the program's window has it.
        static_cast<window*>(gui->main)->set_size(extent.width, extent.height);
        gui->main->imp().fit_root();
        app->show_page(12);
        frame();
    }
    ~twin()
    {
        gui->main->imp().set_canvas(nullptr);
        gui.reset();
        app.reset();
        dialog_script::end();
    }

    void frame()
    {
        gui->main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui->main->imp().run_frame();
    }
    gui_options_main_imp& options() { return gui->root->imp_root().options_main->imp_options(); }
    gui_options_audio_imp& audio_page() { return options().audio->imp_audio(); }
    gui_options_midi_imp& midi_page() { return options().midi->imp_midi(); }
    gui_options_songlist_imp& songlist_page() { return options().songlist->imp_songlist(); }
    point head() { return centre_of(*gui->root->imp_root().page_heads[12]); }
    point tab(int n) { return centre_of(*options().tab_bar->child_at(n)); }
    void show_tab(int n)
    {
        options().select_tab(n);
        frame();
    }
    // The part of a list row: row r's child c.
    static widget& row_part(view* list, int r, int c) { return *list->rows().child_at(r)->child_at(c); }

    // The widget as the last frame painted it (a change rebuilds list rows: frame() first).
    expected_region expect(widget& w)
    {
        expected_region e{place_of(w), {}};
        for (int y = e.area.y; y < e.area.y + e.area.height; ++y)
            for (int x = e.area.x; x < e.area.x + e.area.width; ++x) {
                const uint8_t* px = target.pixels() + std::size_t(y) * target.stride() + std::size_t(x) * 4;
                e.pixels.push_back(uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0]);
            }
        return e;
    }
    void save(const std::string& name)
    {
        frame();
        screenshot::save(target, name, *gui->main->root());
    }
};

// Whether two RGB colours differ by more than a small step in any channel.
inline bool colours_differ(uint32_t a, uint32_t b)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 24)
            return true;
    return false;
}

// The share of the region's pixels that differ from the expected ones by more than a small step in
// any colour channel: 0 for the same rendering, whatever the fonts on the machine.
inline double mismatch(const bitmap& shot, const expected_region& e)
{
    if (shot.width() < e.area.x + e.area.width || shot.height() < e.area.y + e.area.height ||
        e.pixels.empty())
        return 1.0;
    std::size_t differing = 0, i = 0;
    for (int y = e.area.y; y < e.area.y + e.area.height; ++y)
        for (int x = e.area.x; x < e.area.x + e.area.width; ++x, ++i) {
            differing += colours_differ(test::rgb_at(shot, x, y), e.pixels[i]);
        }
    return double(differing) / double(e.pixels.size());
}

inline constexpr double same_rendering = 0.01;

// The share of differing pixels between two renderings of the same area.
inline double difference(const expected_region& a, const expected_region& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        differing += colours_differ(a.pixels[i], b.pixels[i]);
    return double(differing) / double(a.pixels.size());
}

struct window_driver {
    std::string window;

    void click(point at)
    {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(at.x) + " " +
                      std::to_string(at.y) + " click 1");
        xvfb::pause_ms(100);
    }

    // Picks command `id` of the menu the program shows (the same menu laid out here) once it is
    // mapped; false when none appeared.
    bool choose(const popup_menu_handle& menu, int id)
    {
        const menu_layout layout = layout_menu(menu);
        std::size_t k = 0;
        while (k < menu.entries().size() && menu.entries()[k].id != id)
            ++k;
        if (k == menu.entries().size() || k >= layout.entries.size())
            return false;
        const std::string shown = xvfb::wait_for_window(menu_window_name, 10000);
        if (shown.empty()) {
            xvfb::dismiss_everything();
            return false;
        }
        const rect r = layout.entries[k];
        const std::string at = std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
        // A click the menu was not yet ready for is given again, until the menu has closed.
        for (int attempt = 0; attempt < 3; ++attempt) {
            xvfb::xdotool("mousemove --window " + shown + " " + at);
            xvfb::pause_ms(100);
            xvfb::xdotool("click 1");
            if (xvfb::wait_until(
                    [] {
                        return xvfb::xdotool(std::string("search --onlyvisible --name ") + menu_window_name)
                            .empty();
                    },
                    3000, 20))
                return true;
        }
        xvfb::dismiss_everything();
        return false;
    }

    // Captures the window (the pointer away from it) until every region shows as expected or the
    // time is up; the last capture is kept as the artefact. The largest mismatch found.
    double shows(const std::vector<expected_region>& wanted, const std::string& name, bitmap* last = nullptr)
    {
        xvfb::xdotool("mousemove 1270 1010");
        double worst = 1.0;
        bitmap shot;
        xvfb::wait_until(
            [&] {
                shot = test::capture_window(std::stoul(window));
                worst = 0.0;
                for (const expected_region& e : wanted)
                    worst = std::max(worst, mismatch(shot, e));
                return worst <= same_rendering;
            },
            10000, 20);
        if (shot.width() > 0) {
            canvas c(size(shot.width(), shot.height()));
            c.draw_bitmap(point(0, 0), shot, 255);
            screenshot::save(c, name);
        }
        if (last)
            *last = std::move(shot);
        return worst;
    }
};

} // namespace tessaro::test
