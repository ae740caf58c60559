// The remote page in the program's main window, built in this process on a private X server with
// its engine on a private JACK server (dummy backend) and clicked with xdotool: the first opening of
// the Clip Control and the Track States tab shows the current entry, the last of the list (128), in
// view and marked. Screenshots go to the test artefacts.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_platform.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/project/gui_remote.h"
#include "gui/project/gui_remote_imp.h"
#include "gui/project/gui_remote_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include "tests/gui_thread_job.h"
#include "tests/jack/jack_server.h"
#include "tests/program_process.h"
#include "tests/screenshot_support.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace tessaro;
using namespace std::chrono_literals;

namespace
{

// What the list of a tab shows: its first row, how many fit, and the entry of the marked name.
struct shown_rows {
    int first = -1, visible = 0, marked = -1;
    std::wstring marked_text;
};

std::ostream& operator<<(std::ostream& out, const shown_rows& s)
{
    out << "rows " << s.first + 1 << " to " << s.first + s.visible << " shown, ";
    if (s.marked < 0)
        return out << "none marked";
    return out << "entry " << s.marked + 1 << " marked (\"" << to_utf8(s.marked_text) << "\")";
}

shown_rows rows_of(view& list)
{
    shown_rows s;
    s.first = list.first_row();
    s.visible = list.visible_rows();
    for (int r = 0; r < list.rows().child_count(); ++r) {
        widget* row = list.rows().child_at(r);
        for (int c = 0; c < row->child_count(); ++c)
            if (auto* name = dynamic_cast<remote_row_label*>(row->child_at(c)); name && name->is_selected()) {
                s.marked = name->index();
                s.marked_text = name->text();
            }
    }
    return s;
}

} // namespace

TEST(XvfbRemotePage, FirstOpeningOfATabShowsItsCurrentLastEntry)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    // The data folder with the skin the build drew; no program process is started from it.
    test::program_process folder("xvfb_remote_page");
    setenv("XDG_CONFIG_HOME", folder.config_home().c_str(), 1);
    setenv("HOME", folder.root.c_str(), 1);
    test::jack_server server("tessaro_remote_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    // The engine opens its devices as the instance is built: the server must take clients first.
    jack_client_t* ready = test::open_client("tessaro_remote_ready");
    ASSERT_NE(ready, nullptr) << test::server_log_tail("tessaro_remote_" + std::to_string(getpid()));
    jack_client_close(ready);

    instance_config config;
    config.data_folder = from_utf8((folder.root / "data").string());
    config.platform = std::make_unique<gui_platform>();
    instance app(std::move(config));
    ASSERT_TRUE(app.imp->audio_running());
    track_imp& track = app.imp->project->current_track();
    track.current_clip = 127;
    track.current_scene = 127;

    gui_imp gui(nullptr, &app);
    gui.main->set_close_handler([](dialog&) { return true; });
    gui.main->show();
    app.imp->post_change(change_project);
    gui.main->imp().deliver_changes();
    gui.main->imp().run_frame();
    gui_root_imp& root = gui.root->imp_root();
    gui_remote_imp& remote = root.remote->imp_remote();

    auto on_gui = [&](auto job) { return test::on_gui(app, job); };
    auto shot = [&](const std::string& name) { test::gui_shot(app, gui, name); };
    // The window coordinates of a widget's middle.
    auto middle_of = [&](widget* w) {
        return on_gui([w] {
            const point p = w->imp().absolute_position();
            return std::to_string(p.x + w->width() / 2) + " " + std::to_string(p.y + w->height() / 2);
        });
    };

    // Generous: the suite runs on a loaded machine, and under the sanitizers.
    constexpr int patience_ms = 30000;
    bool page_shown = false;
    shown_rows clips, states;
    std::thread driver([&] {
        const std::string id = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
        if (!id.empty()) {
            const std::string at = "mousemove --window " + id + " ";
            xvfb::xdotool(at + middle_of(root.page_heads[8]) + " click 1");
            page_shown = xvfb::wait_until([&] { return on_gui([&root] { return root.current_page == 8; }); },
                                          patience_ms);
            // Each tab opened once by its caption; the wait ends as soon as its list shows the
            // current entry marked, else it reports what the list settled on.
            auto open_tab = [&](int tab, shown_rows& seen, const std::string& name) {
                xvfb::xdotool(at + middle_of(remote.captions[std::size_t(tab)]) + " click 1");
                view& list = *remote.lists[std::size_t(tab)];
                xvfb::wait_until(
                    [&] {
                        seen = on_gui([&] { return rows_of(list); });
                        return seen.marked == 127 && seen.first + seen.visible > 127;
                    },
                    patience_ms);
                shot(name);
            };
            if (page_shown) {
                open_tab(gui_remote_imp::clips_tab, clips, "xvfb_remote_first_clip_control");
                open_tab(gui_remote_imp::scenes_tab, states, "xvfb_remote_first_track_states");
            }
        }
        xvfb::dismiss_everything();
        app.imp->on_gui_thread([&] { gui.main->close(); });
    });
    run_message_loop();
    driver.join();

    ASSERT_TRUE(page_shown) << "the remote page shows";
    for (const auto& [name, seen] : {std::pair{"Clip Control", clips}, {"Track States", states}}) {
        SCOPED_TRACE(name);
        EXPECT_GT(seen.visible, 0) << seen;
        EXPECT_EQ(seen.first, 128 - seen.visible) << seen;
        EXPECT_EQ(seen.marked, 127) << seen;
        EXPECT_EQ(to_utf8(seen.marked_text), "128") << seen;
    }
}
