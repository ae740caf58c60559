// The program itself under a private X server with a modal dialog over its main window: the "Set
// Tempo" dialog opened by a double-click on the tempo box ends the press it interrupts, so that the
// tempo no longer follows the pointer afterwards; close requests that come while the close question
// is open ask nothing more, and one answer ends the program once. Screenshots go to the artefacts.
#include "built_skin_instance.h"
#include "program_process.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_platform.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_transport.h"
#include "gui/main/gui_transport_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/audio_fake.h"
#include "platform/canvas.h"
#include "platform/midi_backend.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


// Generous: the suite runs on a loaded machine, and under the sanitizers.
constexpr int patience_ms = 30000;

// Where the tempo box lies in the main window: the program's own window laid out in this process
// with the skin the build drew.
rect tempo_box_area()
{
    const fs::path folder = fs::temp_directory_path() / ("tessaro_modal_layout_" + std::to_string(getpid()));
    fs::create_directories(folder);
    instance_config config = test::built_skin_config(folder);
    rect area;
    {
        instance app(std::move(config));
        gui_imp gui(nullptr, &app);
        gui.root->imp_root().audio_error_pending = false;
        gui.main->show();
        gui.main->redraw();
        const widget_imp& box = gui.root->imp_root().transport->imp_transport().tempo_box->imp();
        area = rect(box.get_size().width, box.get_size().height, box.absolute_position().x,
                    box.absolute_position().y);
    }
    fs::remove_all(folder);
    return area;
}

std::vector<uint32_t> pixels_in(const bitmap& b, const rect& r)
{
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.bottom() && y < b.height(); ++y)
        for (int x = r.x; x < r.right() && x < b.width(); ++x)
            out.push_back(test::rgb_at(b, x, y));
    return out;
}

// The menu-head row, which shows the current page's head selected.
std::vector<uint32_t> heads(const bitmap& b)
{
    return pixels_in(b, rect(b.width(), 50, 0, 0));
}

void save_shot(const bitmap& b, const std::string& name)
{
    if (b.width() <= 0)
        return;
    canvas c(size(b.width(), b.height()));
    c.draw_bitmap(point(0, 0), b, 255);
    screenshot::save(c, name);
}

// Sends the window the window manager's close message (WM_DELETE_WINDOW) count times, from a
// connection of its own; libX11 is reached through Python's ctypes, since the tests include no X11
// header.
bool send_close_requests(const std::string& window, int count)
{
    static const char* const sender = R"(
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
class client_message(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]
class event(ctypes.Union):
    _fields_ = [('xclient', client_message), ('pad', ctypes.c_long * 24)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
window = int(sys.argv[1])
for _ in range(int(sys.argv[2])):
    e = event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = window
    e.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
    e.xclient.format = 32
    e.xclient.data[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
    e.xclient.data[1] = 0  # CurrentTime
    x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
x.XSync(d, 0)
x.XCloseDisplay(d)
)";
    const std::string command = "/usr/bin/python3 - " + window + " " + std::to_string(count) +
                                " 2>/dev/null <<'SENDER'" + sender + "SENDER\n";
    return std::system(command.c_str()) == 0;
}

int visible_windows(const std::string& title)
{
    const std::string ids = xvfb::xdotool("search --onlyvisible --name '^" + title + "$'");
    int n = 0;
    for (char c : ids)
        n += c == '\n';
    return n;
}

struct modal_program : test::program_process {
    modal_program() : program_process("modal") {}

    // Waits for the program's end; true when it ended by itself with status 0.
    bool ended_cleanly(int timeout_ms)
    {
        int status = -1;
        const bool done = xvfb::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms);
        if (!done)
            return false;
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

} // namespace

TEST(ModalDialogs, TheSetTempoDialogEndsTheDoubleClickSoTheTempoNoLongerFollowsThePointer)
{
    const rect box = tempo_box_area();
    ASSERT_GT(box.width, 0);
    const int x = box.x + box.width / 2, y = box.y + box.height / 2;
    auto move_to = [](const std::string& window, int to_x, int to_y) {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(to_x) + " " +
                      std::to_string(to_y));
    };

    modal_program p; // no zenity of the test's own: the real dialog runs
    ASSERT_TRUE(p.open_window());
    const unsigned long id = std::stoul(p.window);
    const bitmap before = test::capture_window_settled(id, patience_ms);
    save_shot(before, "modal_tempo_before");
    const std::vector<uint32_t> tempo_before = pixels_in(before, box);

    // Double-click the tempo, then Escape in the dialog.
    move_to(p.window, x, y);
    xvfb::xdotool("click --repeat 2 --delay 60 1");
    const std::string asked = xvfb::wait_for_window("'^Set Tempo$'", patience_ms);
    ASSERT_FALSE(asked.empty()) << "the double-click opens the dialog";
    save_shot(test::capture_window_when(std::stoul(asked), test::painted, patience_ms), "modal_set_tempo");
    xvfb::xdotool("windowfocus --sync " + asked);
    xvfb::xdotool("key Escape");
    ASSERT_TRUE(xvfb::wait_until([] { return visible_windows("Set Tempo") == 0; }, patience_ms));
    ASSERT_TRUE(p.wait_for_dialogs_to_end(patience_ms));

    // The pointer goes 90 pixels up with no button held; a page switch typed afterwards shows
    // that the program has handled the move.
    move_to(p.window, x, y - 90);
    p.key("F3");
    const bitmap after = test::capture_window_when(
        id, [&](const bitmap& b) { return heads(b) != heads(before); }, patience_ms);
    save_shot(after, "modal_tempo_after_escape");
    ASSERT_NE(heads(after), heads(before)) << "the page switch was handled";
    EXPECT_EQ(pixels_in(after, box), tempo_before) << "the tempo followed the pointer";

    // The box is where the test looks: a drag with the button held does change the tempo, and
    // ends with the release.
    move_to(p.window, x, y);
    xvfb::xdotool("mousedown 1");
    move_to(p.window, x, y - 30);
    xvfb::xdotool("mouseup 1");
    const bitmap dragged = test::capture_window_when(
        id, [&](const bitmap& b) { return pixels_in(b, box) != tempo_before; }, patience_ms);
    save_shot(dragged, "modal_tempo_dragged");
    EXPECT_NE(pixels_in(dragged, box), tempo_before);
}

// A tempo typed with decimals is offered back with them, and OK without an edit keeps it: the tempo
// box shows the same value after the second dialog as after the first.
TEST(ModalDialogs, SetTempoOffersTheTempoWithItsDecimalsAndOkWithoutAnEditKeepsIt)
{
    const rect box = tempo_box_area();
    ASSERT_GT(box.width, 0);
    const int x = box.x + box.width / 2, y = box.y + box.height / 2;
    modal_program p;
    ASSERT_TRUE(p.open_window());
    const unsigned long id = std::stoul(p.window);
    const bitmap before = test::capture_window_settled(id, patience_ms);
    // Double-clicks the tempo box, gives the dialog the xdotool commands and waits until it is gone.
    auto set_tempo = [&](std::initializer_list<std::string> commands, const std::string& shot) {
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(x) + " " + std::to_string(y));
        xvfb::xdotool("click --repeat 2 --delay 60 1");
        const std::string asked = xvfb::wait_for_window("'^Set Tempo$'", patience_ms);
        if (asked.empty())
            return false;
        save_shot(test::capture_window_when(std::stoul(asked), test::painted, patience_ms), shot);
        xvfb::xdotool("windowfocus --sync " + asked);
        for (const std::string& command : commands)
            xvfb::xdotool(command);
        const bool closed = xvfb::wait_until([] { return visible_windows("Set Tempo") == 0; }, patience_ms) &&
                            p.wait_for_dialogs_to_end(patience_ms);
        // The pointer leaves the box, so that no hover look differs between the pictures compared.
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(x) + " " +
                      std::to_string(y - 90));
        return closed;
    };

    ASSERT_TRUE(set_tempo({"key ctrl+a", "type 97.5", "key Return"}, "modal_tempo_typed"));
    const bitmap typed = test::capture_window_when(
        id, [&](const bitmap& b) { return pixels_in(b, box) != pixels_in(before, box); }, patience_ms);
    save_shot(typed, "modal_tempo_97_5");
    ASSERT_NE(pixels_in(typed, box), pixels_in(before, box)) << "the typed tempo is shown";

    // The dialog offers "97.5"; Return takes it as it is.
    ASSERT_TRUE(set_tempo({"key Return"}, "modal_tempo_offered"));
    // A page switch typed afterwards shows that the program has handled the answer.
    p.key("F3");
    const bitmap after = test::capture_window_when(
        id, [&](const bitmap& b) { return heads(b) != heads(typed); }, patience_ms);
    save_shot(after, "modal_tempo_kept");
    ASSERT_NE(heads(after), heads(typed)) << "the page switch was handled";
    EXPECT_EQ(pixels_in(after, box), pixels_in(typed, box)) << "OK without an edit changed the tempo";
}

TEST(ModalDialogs, TwoCloseRequestsAskOnceAndOneAnswerEndsTheProgram)
{
    modal_program p;
    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(send_close_requests(p.window, 2));
    const std::string box = xvfb::wait_for_window("'^Close Tessaro$'", patience_ms);
    ASSERT_FALSE(box.empty());
    save_shot(test::capture_window_when(std::stoul(box), test::painted, patience_ms), "modal_close_prompt");
    // A third request while the question is open asks nothing either.
    ASSERT_TRUE(send_close_requests(p.window, 1));
    test::capture_window_settled(std::stoul(box), patience_ms);
    EXPECT_EQ(visible_windows("Close Tessaro"), 1);

    // "No", clicked once: the program ends, by itself and cleanly.
    modal_program::click_box_button(box, 1, 3);
    EXPECT_TRUE(p.ended_cleanly(patience_ms)) << "the program still waits on another question";
    EXPECT_EQ(visible_windows("Close Tessaro"), 0);
}
