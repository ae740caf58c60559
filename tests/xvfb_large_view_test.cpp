// Large view in the program's main window, built in this process on a private X server and driven
// with xdotool's keys and clicks: F2 hides the rack over the clip editor, and F2 again brings it back
// with every strip showing its track as a click on a name shows it, faders and meters included.
// Screenshots go to the test artefacts.
#include "built_skin_instance.h"
#include "gui_thread_job.h"
#include "screen_capture.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/main/gui_trackbar.h"
#include "gui/main/gui_trackbar_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

// What a strip shows of its track: whether its panel is up, and whether its fader and pan slider
// are what the pointer finds at their middles.
struct strip_look {
    bool panel = false, fader = false, pan = false;
    bool operator==(const strip_look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const strip_look& s)
{
    return out << "{panel " << s.panel << ", fader " << s.fader << ", pan " << s.pan << "}";
}

bool found_at_middle(gui_root& root, widget& w)
{
    const point o = w.imp().absolute_position();
    return root.imp().hit_test(point(o.x + w.width() / 2, o.y + w.height() / 2)) == &w.imp();
}

} // namespace

TEST(XvfbLargeView, F2TwiceWithATrackStepBetweenBringsTheStripsBackWithTheirFaders)
{
    const fs::path folder = fs::temp_directory_path() / ("tessaro_large_view_" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        instance app(test::built_skin_config(folder));
        project_imp& project = *app.imp->project;
        // Tracks 1 and 2 hold a slot each, so their strips show faders; the others are empty.
        for (int n : {0, 1})
            ASSERT_TRUE(project.track_at(n).slot(0).load_plugin(L"\\plugin_audio_gain", true));
        project.rebuild_track_order_locked();

        gui_imp gui(nullptr, &app);
        gui_root_imp& root = gui.root->imp_root();
        root.audio_error_pending = false; // no audio device here, and no box about it
        gui.main->set_close_handler([](dialog&) { return true; });
        gui.main->show();

        auto on_gui = [&](auto job) { return test::on_gui(app, job); };
        auto strip = [&](int k) -> gui_track_imp& {
            return root.track_bar->imp_bar().strips[std::size_t(k)]->imp_track();
        };
        auto looks = [&] {
            return on_gui([&] {
                std::vector<strip_look> out;
                for (int k = 0; k < 8; ++k) {
                    gui_track_imp& s = strip(k);
                    out.push_back({s.panel_switch->imp().is_shown(), found_at_middle(*gui.root, *s.volume),
                                   found_at_middle(*gui.root, *s.pan)});
                }
                return out;
            });
        };
        constexpr int patience_ms = 30000;
        std::vector<strip_look> before_f2, after_f2;
        std::vector<uint32_t> rack_before, rack_after;
        bool rack_hidden = false, rack_back = false;
        std::thread driver([&] {
            const std::string id = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
            if (id.empty()) {
                app.imp->on_gui_thread([&] { gui.main->close(); });
                return;
            }
            const auto window = std::stoul(id);
            auto key = [&](const std::string& k) {
                xvfb::xdotool("windowfocus --sync " + id);
                xvfb::xdotool("key " + k);
            };
            auto until = [&](auto holds) {
                return xvfb::wait_until([&] { return on_gui(holds); }, patience_ms);
            };
            // The clip editor, whose page large view enlarges; a click on "Track 1"; then track 2 by
            // its key, as the reference of the rack with track 2 selected.
            key("F11");
            until([&] { return root.current_page == 9; });
            const rect rack = on_gui([&] { return root.rack_row->imp().clip(); });
            const point name = on_gui([&] {
                const point o = strip(0).name->imp().absolute_position();
                return point(o.x + strip(0).name->width() / 2, o.y + strip(0).name->height() / 2);
            });
            xvfb::xdotool("mousemove --window " + id + " " + std::to_string(name.x) + " " +
                          std::to_string(name.y) + " click 1");
            until([&] { return root.view_slots[0] == 1; });
            // The pointer away from the rack, so that no strip shows its hover look.
            xvfb::xdotool("mousemove --window " + id + " 500 100");
            key("Right");
            until([&] { return strip(1).name->is_selected() && !strip(0).name->is_selected(); });
            before_f2 = looks();
            rack_before = test::pixels_of(test::capture_window_settled(window), rack);
            test::save_window_shot(window, "large_view_before_f2");
            key("Left");
            until([&] { return strip(0).name->is_selected(); });

            // F2, the next track while the rack is hidden, F2.
            key("F2");
            rack_hidden = until([&] { return root.large_view() && !root.rack_row->imp().is_visible(); });
            test::capture_window_when(window, test::painted);
            test::save_window_shot(window, "large_view_f2");
            key("Right");
            until([&] { return project.current_track_index == 1 && strip(1).name->is_selected(); });
            key("F2");
            rack_back = until([&] { return !root.large_view() && root.rack_row->imp().is_visible(); });
            after_f2 = looks();
            const bitmap shown = test::capture_window_when(
                window, [&](const bitmap& b) { return test::pixels_of(b, rack) == rack_before; }, 5000);
            test::save_window_shot(window, "large_view_f2_right_f2");
            rack_after = test::pixels_of(shown, rack);
            xvfb::dismiss_everything();
            app.imp->on_gui_thread([&] { gui.main->close(); });
        });
        run_message_loop();
        driver.join();

        EXPECT_TRUE(rack_hidden) << "F2 hides the rack over the clip editor";
        EXPECT_TRUE(rack_back) << "F2 again shows it";
        ASSERT_EQ(before_f2.size(), 8u);
        EXPECT_EQ(before_f2[0], (strip_look{true, true, true})) << "the reference shows track 1's controls";
        EXPECT_EQ(before_f2[2], (strip_look{false, false, false})) << "and none for an empty track";
        EXPECT_EQ(after_f2, before_f2) << "each strip shows what it showed before F2";
        EXPECT_TRUE(rack_after == rack_before) << "the rack looks as it did before F2";
    }
    fs::remove_all(folder);
}
