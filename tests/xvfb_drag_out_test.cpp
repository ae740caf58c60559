// A file dragged out of a widget to another program: the drop target runs in a child process
// with its own X connection and takes the drop as a text/uri-list (the platform window's own XDND
// target). Named Xvfb* so that the group runs alone.
#include "file_drag_source.h"
#include "xvfb_display.h"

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
// The other program in a child process, with its window mapped; it writes what is dropped on it
// to the file.
pid_t start_target(const std::string& out)
{
    std::remove(out.c_str());
    // A new run of this executable, so that it opens an X connection of its own.
    const pid_t child = fork();
    if (child == 0) {
        setenv("TESSARO_DROP_TARGET", out.c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// The run started as the other program shows the target instead of running the tests.
[[maybe_unused]] const bool run_as_target = [] {
    const char* out = getenv("TESSARO_DROP_TARGET");
    if (!out)
        return false;
    {
        drop_target target(out);
        target.imp().set_position(700, 100);
        target.set_size(300, 200);
        target.imp().set_title(L"tessaro-drop-target");
        target.imp().show();
        run_message_loop();
    }
    _exit(0);
}();

std::vector<std::string> end_target(pid_t child, const std::string& out)
{
    int status = 0;
    xvfb::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, WNOHANG);
    std::ifstream file(out);
    std::string line;
    std::vector<std::string> dropped;
    while (std::getline(file, line))
        dropped.push_back(line);
    std::remove(out.c_str());
    return dropped;
}

// Presses the button over the source and moves the pointer onto the target.
void drag_to_target()
{
    xvfb::xdotool("mousemove 150 150 mousedown 1");
    for (int x : {160, 250, 420, 600, 800, 810})
        xvfb::xdotool("mousemove " + std::to_string(x) + " 200");
}

TEST(XvfbDragOut, AFileDraggedOutArrivesAsAUriList)
{
    const std::string out = "/tmp/tessaro_drop_" + std::to_string(getpid()) + ".txt";
    const pid_t child = start_target(out);
    ASSERT_GE(child, 0);
    ASSERT_FALSE(xvfb::wait_for_window("tessaro-drop-target", 20000).empty());

    const std::wstring path = L"/tmp/tessaro drag \u00fc 100%.mid";
    const test::drag_outcome outcome =
        test::drag_from_source(path, L"tessaro-drag-source", point(100, 100), size(300, 200),
                               [](test::file_drag_source& source, const std::string& window) {
                                   // First drag: cancelled with Escape over the target. The key goes to the
                                   // source's window, after the moves, whether or not the drag holds the
                                   // keyboard yet.
                                   drag_to_target();
                                   xvfb::xdotool("key --window " + window + " Escape");
                                   xvfb::wait_until([&] { return source.drags_ended == 1; });
                                   xvfb::xdotool("mouseup 1");
                                   // Second drag: dropped on the target.
                                   drag_to_target();
                                   xvfb::xdotool("mouseup 1");
                                   xvfb::wait_until([&] { return source.drags_ended == 2; });
                               });
    const std::vector<std::string> dropped = end_target(child, out);

    EXPECT_EQ(outcome.results, (std::vector<bool>{true, true}));
    EXPECT_TRUE(outcome.press_ended);
    EXPECT_EQ(dropped, (std::vector<std::string>{to_utf8(path)}))
        << "exactly one drop: the first was cancelled";
}

// A busy target answers the last position after the button is released: the drop waits for that
// answer rather than being given up.
TEST(XvfbDragOut, AReleaseWaitsForTheAnswerOfABusyTarget)
{
    const std::string out = "/tmp/tessaro_slow_drop_" + std::to_string(getpid()) + ".txt";
    const pid_t child = start_target(out);
    ASSERT_GE(child, 0);
    ASSERT_FALSE(xvfb::wait_for_window("tessaro-drop-target", 20000).empty());

    test::drag_from_source(L"/tmp/slow.mid", L"tessaro-drag-source", point(100, 100), size(300, 200),
                           [child](test::file_drag_source& source, const std::string&) {
                               // The target stops before the pointer reaches it and goes on once the source
                               // has had time to handle the release.
                               kill(child, SIGSTOP);
                               drag_to_target();
                               xvfb::xdotool("mouseup 1");
                               // A second of the source's patience, in any build: the target must still
                               // answer within the rest of it.
                               const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                               while (source.drags_ended != 1 && std::chrono::steady_clock::now() < until)
                                   xvfb::pause_ms(50);
                               kill(child, SIGCONT);
                               xvfb::wait_until([&] { return source.drags_ended == 1; });
                           });
    kill(child, SIGCONT);
    EXPECT_EQ(end_target(child, out), (std::vector<std::string>{"/tmp/slow.mid"}));
}

TEST(XvfbDragOut, NothingToDragFails)
{
    EXPECT_EQ(drag_files_out(0, {L"/tmp/x"}), drag_out_result::failed);
}

} // namespace
