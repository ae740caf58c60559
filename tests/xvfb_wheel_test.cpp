// The wheel in the program's main window, built in this process on a private X server and turned
// with xdotool: one notch up (button 4) over the slot mixer's level slider raises it by a step that
// shows; notches over the tempo box move the tempo a beat per minute each, and notches over the
// master strip move both master levels a hundredth each. Screenshots go to the test artefacts.
#include "built_skin_instance.h"
#include "gui_thread_job.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/edit/gui_plugin_mixer.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_track_master.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

bool wheel_near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

bool wheel_near(std::pair<float, float> a, std::pair<float, float> b)
{
    return wheel_near(a.first, b.first) && wheel_near(a.second, b.second);
}

} // namespace

TEST(XvfbWheel, NotchesOverTheMixerLevelTheTempoBoxAndTheMasterStripMoveThemByStepsThatShow)
{
    const fs::path folder = fs::temp_directory_path() / ("tessaro_wheel_" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        instance app(test::built_skin_config(folder));
        project_imp& project = *app.imp->project;
        track_imp& track = project.current_track();
        ASSERT_TRUE(track.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        project.rebuild_track_order_locked();

        gui_imp gui(nullptr, &app);
        gui_root_imp& root = gui.root->imp_root();
        root.audio_error_pending = false; // no audio device here, and no box about it
        gui.main->set_close_handler([](dialog&) { return true; });
        app.show_page(3);
        gui.main->show();
        slider& level = root.plugin_mixer->row_slider_at(0, gui_plugin_mixer::level_slider);
        dragger& tempo = *root.transport->imp_transport().tempo_box;
        gui_track_master& master = *root.track_master;

        auto on_gui = [&](auto job) { return test::on_gui(app, job); };
        // The window coordinates of a widget's middle.
        auto middle_of = [&](widget* w) {
            return on_gui([w] {
                const point p = w->imp().absolute_position();
                return std::to_string(p.x + w->width() / 2) + " " + std::to_string(p.y + w->height() / 2);
            });
        };
        // Generous: the suite runs on a loaded machine, and under the sanitizers.
        constexpr int patience_ms = 30000;
        float level_after = 0.0f;
        // The tempo after 3 notches up and then 5 down; the master levels after 5 down and then 2 up.
        double tempo_up = 0.0, tempo_down = 0.0;
        std::pair<float, float> master_down, master_up;
        std::thread driver([&] {
            const std::string id = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
            if (!id.empty()) {
                const std::string at = "mousemove --window " + id + " ";
                // Turns the wheel over a widget and waits until what it reads is the value expected
                // (or the time is up); the value it read last.
                auto turn = [&](widget* w, int notches, const char* button, auto read, auto expected) {
                    xvfb::xdotool(at + middle_of(w) + " click --repeat " + std::to_string(notches) +
                                  " --delay 30 " + button);
                    decltype(read()) got{};
                    xvfb::wait_until(
                        [&] {
                            got = on_gui(read);
                            return wheel_near(got, expected);
                        },
                        patience_ms);
                    return got;
                };
                xvfb::wait_until([&] { return on_gui([&] { return level.imp().is_visible(); }); },
                                 patience_ms);
                xvfb::xdotool(at + middle_of(&level) + " click 4");
                xvfb::wait_until(
                    [&] {
                        level_after = on_gui([&] { return float(track.slot(0).level); });
                        return level_after != 2.0f;
                    },
                    patience_ms);
                auto tempo_now = [&] { return double(project.tempo_request); };
                tempo_up = turn(&tempo, 3, "4", tempo_now, 123.0);
                tempo_down = turn(&tempo, 5, "5", tempo_now, 118.0);
                auto masters = [&] {
                    return std::pair{float(project.master_left), float(project.master_right)};
                };
                master_down = turn(&master, 5, "5", masters, std::pair{0.95f, 0.95f});
                master_up = turn(&master, 2, "4", masters, std::pair{0.97f, 0.97f});
                // The master strip shows its levels while the pointer is on it.
                test::gui_shot(app, gui, "xvfb_wheel_master_levels");
                // Back over the level slider, whose value text shows while the pointer is on it.
                xvfb::xdotool(at + middle_of(&level));
                xvfb::wait_until([&] { return on_gui([&] { return level.is_hovered(); }); }, patience_ms);
                test::gui_shot(app, gui, "xvfb_wheel_up_level_and_tempo");
            }
            xvfb::dismiss_everything();
            app.imp->on_gui_thread([&] { gui.main->close(); });
        });
        run_message_loop();
        driver.join();

        EXPECT_NEAR(level_after, 2.04f, 1e-6) << "the level rises from 100% by 2%";
        EXPECT_NEAR(tempo_up, 123.0, 1e-9) << "3 notches up from 120";
        EXPECT_NEAR(tempo_down, 118.0, 1e-9) << "then 5 down";
        EXPECT_NEAR(master_down.first, 0.95f, 1e-6) << "5 notches down from the top";
        EXPECT_NEAR(master_down.second, 0.95f, 1e-6);
        EXPECT_NEAR(master_up.first, 0.97f, 1e-6) << "then 2 up";
        EXPECT_NEAR(master_up.second, 0.97f, 1e-6);
    }
    fs::remove_all(folder);
}
