// The chord generator's editor page in a real window on a private X server driven by xdotool: a
// chord chosen from the list and keys clicked, dragged and right-clicked change the interval map
// that the chord generator in a slot then plays. Screenshots go to the test artefacts.
#include "engine_test_support.h"
#include "process_state_guards.h"
#include "screenshot_support.h"
#include "xvfb_display.h"

#include "core/plugins/plugin_chorder.h"
#include "gui/edit/plugin_chorder_editor.h"
#include "gui/edit/plugin_chorder_editor_keyboard.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dialog_painter.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace tessaro;
using tessaro::test::engine_fixture;

namespace
{


std::string xy(point p, int dx = 0, int dy = 0)
{
    return std::to_string(p.x + dx) + " " + std::to_string(p.y + dy);
}

} // namespace

TEST(XvfbChorderEditor, ChordChoiceAndKeyDragsChangeWhatTheSlotPlays)
{
    test::kept_page_makers kept_makers;
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    plugin_chorder_editor::install();
    engine_fixture f;
    f.track(0).midi_output_port = 0;
    plugin_imp& slot = f.builtin(0, 0, L"plugin_chorder");
    f.rebuild();
    auto* chorder = dynamic_cast<plugin_chorder*>(slot.plugin);
    auto* page = dynamic_cast<plugin_chorder_editor*>(slot.editor_page);
    ASSERT_TRUE(chorder && page);

    page->imp().set_position(40, 40);
    page->imp().set_padding(6, 6, 6, 6);
    page->set_size(678, 420);
    // A plain window colour behind the page, as the slot editor page shows it.
    dialog_painter plain;
    plain.fallback = colour(0x231E1B);
    dialog d(page, [](dialog&) {});
    d.set_dialog_painter(&plain);
    static_cast<window&>(d).imp().set_title(L"tessaro-chorder");
    const plugin_chorder::interval_map edited{{28, 100}, {31, 140}, {36, 100}};
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point give_up;
    d.set_tick_handler([&](dialog& dlg) {
        if (!done)
            return;
        // The pointer events reach the page in order, the last of them later on a loaded machine:
        // the window stays until the page shows the edit or the time runs out.
        if (chorder->intervals() != edited && std::chrono::steady_clock::now() < give_up)
            return;
        dlg.imp().deliver_changes();
        dlg.imp().layout();
        dlg.imp().paint();
        screenshot::save(*static_cast<window&>(dlg).imp().get_canvas(), "chorder_editor_edited");
        dlg.close();
    });
    d.show();
    d.redraw();
    screenshot::save(*static_cast<window&>(d).imp().get_canvas(), "chorder_editor_start");

    // Window coordinates of the chord "Maj" (row 11) and of the keyboard's keys.
    const point row = page->chord_list().rows().child_at(11)->imp().absolute_position();
    const point keys = page->keyboard().imp().absolute_position();
    auto key = [&](int k, int y) { return xy(keys, 13 * k + 6, y); };

    std::thread driver([&] {
        const std::string id = xvfb::wait_for_window("tessaro-chorder");
        if (!id.empty()) {
            const std::string w = "mousemove --window " + id + " ";
            xvfb::pause_ms(200);
            xvfb::xdotool(w + xy(row, 20, 8) + " click 1");
            xvfb::pause_ms(150);
            // Key 31 (the fifth) dragged 40 pixels up: 140 percent.
            xvfb::xdotool(w + key(31, 25) + " mousedown 1");
            for (int y = 20; y >= -15; y -= 5) {
                xvfb::pause_ms(40);
                xvfb::xdotool(w + key(31, y));
            }
            xvfb::pause_ms(60);
            xvfb::xdotool("mouseup 1");
            xvfb::pause_ms(150);
            // Key 36 added, key 24 (the played note) removed.
            xvfb::xdotool(w + key(36, 15) + " click 1");
            xvfb::pause_ms(150);
            xvfb::xdotool(w + key(24, 15) + " click 3");
        }
        give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        done = true;
    });
    run_message_loop();
    driver.join();

    EXPECT_EQ(chorder->intervals(), edited);
    f.block(64);
    f.midi.add(0, 0x90, 60, 100);
    f.block(64);
    std::vector<std::pair<int, int>> played;
    for (const auto& [frame, e] : f.project.port_events[0])
        if (e.status() == 0x90)
            played.emplace_back(e.data1(), e.data2());
    EXPECT_EQ(played, (std::vector<std::pair<int, int>>{{64, 100}, {67, 127}, {72, 100}}));
}
