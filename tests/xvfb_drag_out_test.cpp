// A file dragged out of a widget to another program: the drop target runs in a child process
// with its own X connection and takes the drop as a text/uri-list (the platform window's own XDND
// target). Named Xvfb* so that the group runs alone.
#include "xvfb_support.h"

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/file_drag_source.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace tessaro;

namespace
{

::testing::Environment* const the_server = ::testing::AddGlobalTestEnvironment(new xvfb::environment);

// The other program: a window that writes the paths dropped on it to a file and closes.
class drop_target : public window
{
  public:
    explicit drop_target(std::string out) : out_(std::move(out)) {}
    void on_drop_files(const std::vector<std::wstring>& paths) override
    {
        std::ofstream file(out_);
        for (const auto& p : paths)
            file << to_utf8(p) << "\n";
        file.close();
        close();
    }
    void on_timer() override
    {
        if (std::chrono::steady_clock::now() > deadline_)
            close();
    }

  private:
    std::string out_;
    std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

// A widget that drags its file out when the pointer leaves the window with the button held.
class file_source : public widget
{
  public:
    explicit file_source(std::wstring path) : path_(std::move(path))
    {
        imp().set_flag(flag_left | flag_drag, true);
    }
    void on_mouse(int kind, point at) override
    {
        dialog* d = get_dialog();
        if (kind != mouse_left_drag || !d || started)
            return;
        const widget* root = d->root();
        if (at.x + imp().absolute_position().x >= root->width()) {
            started = true;
            results.push_back(d->imp().drag_file_out(path_));
            d->imp().dispatch_mouse(mouse_move, point(5, 5), 0);
            started = false;
        }
    }
    bool started = false;
    std::vector<bool> results;

  private:
    std::wstring path_;
};

TEST(XvfbDragOut, AFileDraggedOutArrivesAsAUriList)
{
    const std::string out = "/tmp/tessaro_drop_" + std::to_string(getpid()) + ".txt";
    std::remove(out.c_str());
    // The target process is made before this process opens its own connection.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        drop_target target(out);
        target.imp().set_position(700, 100);
        target.set_size(300, 200);
        target.imp().set_title(L"tessaro-drop-target");
        target.imp().show();
        run_message_loop();
        _exit(0);
    }
    ASSERT_FALSE(xvfb::wait_for_window("tessaro-drop-target").empty());

    const std::wstring path = L"/tmp/tessaro drag \u00fc 100%.mid";
    widget* root = new widget;
    auto* source = root->imp().add(new file_source(path));
    source->set_size(100, 100);
    root->set_size(300, 200);
    root->imp().set_position(100, 100);
    dialog d(root, [](dialog&) {});
    static_cast<window&>(d).imp().set_title(L"tessaro-drag-source");
    std::atomic<bool> done{false};
    d.set_tick_handler([&done](dialog& dlg) {
        if (done)
            dlg.close();
    });
    d.show();

    std::thread driver([&done] {
        if (!xvfb::wait_for_window("tessaro-drag-source").empty()) {
            xvfb::pause_ms(200);
            // First drag: cancelled with Escape over the target.
            xvfb::xdotool("mousemove 150 150 mousedown 1");
            xvfb::pause_ms(100);
            for (int x : {160, 250, 420, 600, 800, 810}) {
                xvfb::xdotool("mousemove " + std::to_string(x) + " 200");
                xvfb::pause_ms(80);
            }
            xvfb::xdotool("key Escape");
            xvfb::pause_ms(150);
            xvfb::xdotool("mouseup 1");
            xvfb::pause_ms(300);
            // Second drag: dropped on the target.
            xvfb::xdotool("mousemove 150 150 mousedown 1");
            xvfb::pause_ms(100);
            for (int x : {160, 250, 420, 600, 800, 810}) {
                xvfb::xdotool("mousemove " + std::to_string(x) + " 200");
                xvfb::pause_ms(80);
            }
            xvfb::xdotool("mouseup 1");
            xvfb::pause_ms(800);
        }
        done = true;
    });
    run_message_loop();
    driver.join();
    int status = 0;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) != child; ++i)
        xvfb::pause_ms(50);
    kill(child, SIGKILL);
    waitpid(child, nullptr, WNOHANG);

    EXPECT_EQ(source->results, (std::vector<bool>{true, true}));
    EXPECT_EQ(d.imp().pressed, nullptr);
    std::ifstream file(out);
    std::string line;
    std::vector<std::string> dropped;
    while (std::getline(file, line))
        dropped.push_back(line);
    EXPECT_EQ(dropped, (std::vector<std::string>{to_utf8(path)}))
        << "exactly one drop: the first was cancelled";
    std::remove(out.c_str());
    delete root;
}

TEST(XvfbDragOut, NothingToDragFails)
{
    EXPECT_EQ(drag_files_out(0, {L"/tmp/x"}), drag_out_result::failed);
}

} // namespace
