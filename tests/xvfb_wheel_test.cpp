// The wheel in the program's main window, built in this process on a private X server and turned
// with xdotool: one notch up (button 4) over the slot mixer's level slider and over the tempo box
// raises both, the level by a step that shows. Screenshots go to the test artefacts.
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

#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace tessaro;

TEST(XvfbWheel, ANotchUpOverTheMixerLevelAndTheTempoBoxRaisesBoth)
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
        double tempo_after = 0.0;
        std::thread driver([&] {
            const std::string id = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
            if (!id.empty()) {
                const std::string at = "mousemove --window " + id + " ";
                xvfb::wait_until([&] { return on_gui([&] { return level.imp().is_visible(); }); },
                                 patience_ms);
                xvfb::xdotool(at + middle_of(&level) + " click 4");
                xvfb::wait_until(
                    [&] {
                        level_after = on_gui([&] { return float(track.slot(0).level); });
                        return level_after != 2.0f;
                    },
                    patience_ms);
                xvfb::xdotool(at + middle_of(&tempo) + " click 4");
                xvfb::wait_until(
                    [&] {
                        tempo_after = on_gui([&] { return double(project.tempo_request); });
                        return tempo_after != 120.0;
                    },
                    patience_ms);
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
        EXPECT_NEAR(tempo_after, 120.01, 1e-9) << "the tempo rises by its step";
    }
    fs::remove_all(folder);
}
