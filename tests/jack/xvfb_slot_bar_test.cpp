// The program itself under a private X server and a private JACK server: through the slot menus
// the built-in gain goes into slot 1 and the Kars synthesizer into slot 2 of track 1, the slot is
// saved through its menu, and the saved slot file, dragged from another program, is dropped onto
// the strip of slot 5 and loads there. The project the program saves at the end holds the three.
// Screenshots of the slot bar go to the test artefacts.
#include "../file_drag_source.h"
#include "../program_process.h"
#include "../screen_capture.h"
#include "../screenshot_support.h"
#include "../xvfb_display.h"
#include "jack_server.h"
#include "tests/jack/probe_setup.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;

// Generous: the suite runs on a loaded machine, and under the sanitizers.
constexpr int patience_ms = 30000;

// Where the slot bar's parts lie in the main window (the frame's fixed layout).
constexpr int bar_x = 24;
constexpr int bar_y = 66;
constexpr int bar_width = 120;
constexpr int bar_height = 308;
int strip_top(int n)
{
    return bar_y + 24 + 36 * n;
}

struct program : tessaro::test::program_process {
    program() : program_process("slot_bar")
    {
        fs::create_directories(root / "vst");
        fs::create_symlink(kars, root / "vst" / "Kars-vst.so");
        fs::create_directories(root / "drops");
        std::ofstream(root / "config" / "Vandelmoor" / "Tessaro.conf")
            << "path=" << (root / "data").string() << "\npathvst=" << (root / "vst").string() << "\n";
        // The file dialogs run zenity: this one answers with what the test left in "answer".
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }

    void answer(const fs::path& path) { std::ofstream(root / "answer") << path.string() << "\n"; }

    void click(int x, int y, int button = 1)
    {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                      " click " + std::to_string(button));
    }

    // Opens the slot menu of strip n and walks it with the keys given, once the menu takes keys.
    void slot_menu(int n, const std::string& keys)
    {
        click(bar_x + 9, strip_top(n) + 8);
        ASSERT_FALSE(xvfb::wait_for_window("tessaro-menu", patience_ms).empty()) << "slot menu " << n;
        ASSERT_TRUE(xvfb::wait_for_keyboard_grab(patience_ms)) << "slot menu " << n;
        xvfb::xdotool("key --delay 80 " + keys);
        ASSERT_TRUE(xvfb::wait_until(
            [] { return xvfb::xdotool("search --onlyvisible --name tessaro-menu").empty(); }, patience_ms))
            << "slot menu " << n;
    }

    // The slot bar as the screen shows it once it meets the condition and holds still, kept as
    // an artefact.
    template <class condition> bitmap shot(const std::string& name, condition meets)
    {
        xvfb::xdotool("mousemove --window " + window + " 600 600");
        bitmap b = tessaro::test::capture_window_when(std::stoul(window), meets, patience_ms);
        if (b.width() >= bar_x + bar_width && b.height() >= bar_y + bar_height) {
            canvas c(size(bar_width + 8, bar_height + 8));
            c.draw_bitmap_part(rect(bar_width + 8, bar_height + 8, bar_x - 4, bar_y - 4), point(0, 0), b,
                               255);
            screenshot::save(c, name);
        }
        return b;
    }
    bitmap shot(const std::string& name)
    {
        return shot(name, [](const bitmap&) { return true; });
    }
};

// The pixels of strip n's name label.
std::vector<uint32_t> label_pixels(const bitmap& b, int n)
{
    std::vector<uint32_t> out;
    for (int y = strip_top(n) + 2; y < strip_top(n) + 30 && y < b.height(); ++y)
        for (int x = bar_x + 20; x < bar_x + bar_width - 2 && x < b.width(); ++x)
            out.push_back(tessaro::test::rgb_at(b, x, y));
    return out;
}

std::pair<int, int> window_position(const std::string& id)
{
    const std::string text = xvfb::xdotool("getwindowgeometry " + id);
    const auto at = text.find("Position: ");
    int x = 0, y = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y) != 2)
        return {-1, -1};
    return {x, y};
}

} // namespace

TEST(XvfbSlotBar, SlotMenusLoadTheGainAndKarsAndADroppedSlotFileLoadsIntoItsStrip)
{
    if (!fs::exists(kars))
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    tessaro::test::jack_server server("tessaro_slot_bar_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    jack_client_t* probe = tessaro::test::open_client("slot_bar_probe");
    ASSERT_NE(probe, nullptr);
    program p;
    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
    ASSERT_FALSE(p.window.empty());
    // The program's ports are on the private server.
    auto program_ports = [probe] {
        bool found = false;
        if (const char** ports = jack_get_ports(probe, nullptr, nullptr, 0)) {
            for (const char** port = ports; *port; ++port)
                found = found || (std::string(*port).rfind("system:", 0) != 0 &&
                                  std::string(*port).rfind("slot_bar_probe:", 0) != 0);
            jack_free(ports);
        }
        return found;
    };
    EXPECT_TRUE(xvfb::wait_until(program_ports, patience_ms)) << "the program runs on the JACK server";
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty());
    jack_client_close(probe);
    xvfb::dismiss_everything();
    xvfb::xdotool("windowfocus --sync " + p.window);

    const bitmap empty = p.shot("slot_bar_empty", tessaro::test::painted);
    ASSERT_GT(empty.width(), 0);
    const std::vector<uint32_t> empty_label = label_pixels(empty, 3);
    EXPECT_EQ(label_pixels(empty, 1), empty_label) << "empty strips look alike";

    // Slot 1: the last group of the menu is the built-ins; its first group is Audio, first "Gainer".
    p.slot_menu(0, "Up Right Right Return");
    // Slot 2: the group before it is the plug-in folder, holding only Kars.
    p.slot_menu(1, "Up Up Right Return");
    const bitmap loaded = p.shot("slot_bar_gain_and_kars", [&](const bitmap& b) {
        return label_pixels(b, 0) != empty_label && label_pixels(b, 1) != empty_label;
    });
    EXPECT_NE(label_pixels(loaded, 0), empty_label) << "slot 1 shows its plug-in";
    EXPECT_NE(label_pixels(loaded, 1), empty_label) << "slot 2 shows its plug-in";
    EXPECT_NE(label_pixels(loaded, 0), label_pixels(loaded, 1));
    EXPECT_EQ(label_pixels(loaded, 4), empty_label);

    // Slot 1 saved through its menu ("Save" on a slot never saved asks where).
    const fs::path slot_file = p.root / "drops" / "gain.tessaro_slot";
    p.answer(slot_file);
    p.slot_menu(0, "Down Down Down Down Down Return");
    ASSERT_TRUE(xvfb::wait_until([&] { return fs::exists(slot_file); }, patience_ms));

    // The slot file dragged from another program onto the strip of slot 5.
    const auto [wx, wy] = window_position(p.window);
    ASSERT_GE(wx, 0);
    const int tx = wx + bar_x + 70, ty = wy + strip_top(4) + 16;
    // The moves and the release reach the source in order, however late it handles them; at the
    // release the drag waits for the strip's answer to the last position.
    const tessaro::test::drag_outcome outcome = tessaro::test::drag_from_source(
        from_utf8(slot_file.string()), L"tessaro-slot-source", point(1050, 700), size(200, 150),
        [&](tessaro::test::file_drag_source& source, const std::string&) {
            xvfb::xdotool("mousemove 1150 780 mousedown 1");
            for (int x : {1140, 1100, 1060, 1040, 900, 600, 300})
                xvfb::xdotool("mousemove " + std::to_string(x) + " 780");
            for (int step = 1; step <= 3; ++step)
                xvfb::xdotool("mousemove " + std::to_string(tx + 30 / step) + " " + std::to_string(ty));
            xvfb::xdotool("mouseup 1");
            xvfb::wait_until([&] { return source.drags_ended > 0; }, patience_ms);
        });
    EXPECT_EQ(outcome.results, std::vector<bool>{true}) << "the drag ran";
    const bitmap dropped =
        p.shot("slot_bar_after_drop", [&](const bitmap& b) { return label_pixels(b, 4) != empty_label; });
    EXPECT_NE(label_pixels(dropped, 4), empty_label) << "slot 5 shows the dropped slot";
    EXPECT_NE(label_pixels(dropped, 4), label_pixels(loaded, 4));

    // Slot 2 switched off with a right click on its menu button.
    p.click(bar_x + 9, strip_top(1) + 8, 3);
    const bitmap bypassed = p.shot("slot_bar_bypassed");
    EXPECT_NE(label_pixels(bypassed, 1), empty_label);

    // The project saved on close holds what the strips show.
    const fs::path song = p.root / "drops" / "song.tessaro_project";
    p.answer(song);
    // "Yes": the save dialog answers with the song's path.
    ASSERT_TRUE(p.close_answering(0, 2 * patience_ms));
    ASSERT_TRUE(fs::exists(song));

    instance reader(from_utf8((p.root / "reader").string()));
    reader.imp->create_project();
    project_imp& project = *reader.imp->project;
    project.clips_only_load = true;
    ASSERT_TRUE(project.load_file(from_utf8(song.string())));
    track_imp& t = project.track_at(0);
    EXPECT_EQ(t.slot(0).plugin_name, L"\\plugin_audio_gain");
    EXPECT_EQ(fs::path(to_utf8(t.slot(1).plugin_name)).filename(), "Kars-vst.so");
    EXPECT_FALSE(t.slot(1).active) << "bypassed";
    EXPECT_EQ(t.slot(4).plugin_name, L"\\plugin_audio_gain");
    EXPECT_EQ(t.slot(2).plugin_name, L"");
}
