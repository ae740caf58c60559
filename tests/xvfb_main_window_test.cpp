// The program itself under a private X server: it opens on the info page, the menu heads and
// function keys switch pages, Alt with the arrows steps through the history, and Alt+F4 asks to
// save the project: a failed save keeps the window, "No" ends the program with its settings
// written. Screenshots of every page go to the test artefacts.
#include "program_process.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_support.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_platform.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/skin.h"
#include "platform/audio_fake.h"
#include "platform/canvas.h"
#include "platform/midi_backend.h"
#include "platform/utf.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace tessaro;
using tessaro::test::capture_window;
using tessaro::test::rgb_at;

namespace
{

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new xvfb::environment);

struct program : test::program_process {
    program() : program_process("main_window")
    {
        // The file dialogs run zenity: this one answers every save dialog with a path that is a
        // folder, so the save fails (tests may run as root, where a read-only folder is not).
        fs::create_directories(root / "out" / "song.tessaro_project");
        set_dialogs("echo " + (root / "out" / "song.tessaro_project").string() + "\n");
    }
};

bitmap shot(const std::string& window, const std::string& name)
{
    // The pointer away from the heads, so that no head shows its hover look.
    xvfb::xdotool("mousemove --window " + window + " 500 620");
    return test::window_shot(window, name);
}

// The menu-head row, which shows the current page's head selected.
std::vector<uint32_t> heads(const bitmap& b)
{
    std::vector<uint32_t> out;
    for (int y = 4; y < 50 && y < b.height(); y += 3)
        for (int x = 0; x < b.width(); x += 3)
            if (x < 155 || x > 330) // back, forward and view toggle change with the history
                out.push_back(rgb_at(b, x, y));
    return out;
}

// Waits for a box of that title and a moment more, so that it takes keys.
std::string wait_for_box(const std::string& title)
{
    const std::string id = xvfb::wait_for_window("'^" + title + "$'", 8000);
    xvfb::pause_ms(200);
    return id;
}

// The head row once it passes the check, or the last one after 3 s: the program draws a new page at
// its next tick, which may come late under load.
template <class check>
std::vector<uint32_t> heads_when(const std::string& window, const std::string& name, check done)
{
    std::vector<uint32_t> row = heads(shot(window, name));
    for (int tries = 0; tries < 20 && !done(row); ++tries)
        row = heads(shot(window, name));
    return row;
}

} // namespace

TEST(MainWindow, OpensOnTheInfoPageSwitchesPagesAndAsksToSaveOnClose)
{
    program p;
    // Without a device the audio-error message comes once.
    ASSERT_TRUE(p.open_window());
    EXPECT_EQ(xvfb::window_size(p.window), std::make_pair(996, 630));

    std::map<int, std::vector<uint32_t>> head_rows;
    head_rows[13] = heads(shot(p.window, "main_window_page_13"));
    const std::pair<const char*, int> keys[] = {{"F3", 0},  {"F4", 1},   {"F5", 3}, {"F6", 4},
                                                {"F7", 5},  {"F8", 7},   {"F9", 6}, {"F10", 8},
                                                {"F11", 9}, {"F12", 10}, {"o", 11}, {"F1", 13}};
    std::vector<uint32_t> last = head_rows[13];
    for (const auto& [key, page] : keys) {
        xvfb::xdotool("key --window " + p.window + " " + key);
        last = head_rows[page] = heads_when(p.window, "main_window_page_" + std::to_string(page),
                                            [&](const auto& row) { return row != last; });
    }
    // The options head, clicked.
    xvfb::xdotool("mousemove --window " + p.window + " 940 25 click 1");
    head_rows[12] = heads_when(p.window, "main_window_page_12", [&](const auto& row) { return row != last; });
    EXPECT_NE(head_rows[12], head_rows[13]);
    for (const auto& [page, row] : head_rows) {
        if (page != 0) {
            EXPECT_NE(row, head_rows[0]) << page;
        }
    }

    // History: 0, 9, 3 from 13; back 9, 0, 13; forward 0, 9, 3.
    xvfb::xdotool("key --window " + p.window + " F1");
    for (const char* key : {"F3", "F11", "F5"})
        xvfb::xdotool("key --window " + p.window + " " + key);
    for (int page : {9, 0, 13}) {
        xvfb::xdotool("key --window " + p.window + " alt+Left");
        EXPECT_EQ(heads_when(p.window, "history", [&](const auto& row) { return row == head_rows[page]; }),
                  head_rows[page])
            << "back to " << page;
    }
    for (int page : {0, 9, 3}) {
        xvfb::xdotool("key --window " + p.window + " alt+Right");
        EXPECT_EQ(heads_when(p.window, "history", [&](const auto& row) { return row == head_rows[page]; }),
                  head_rows[page])
            << "forward to " << page;
    }

    // Alt+F4, "Yes": the project has no file, the save dialog names a missing folder: the failure
    // is shown and the window stays.
    p.key("alt+F4");
    std::string box = wait_for_box("Close Tessaro");
    ASSERT_FALSE(box.empty());
    program::click_box_button(box, 0, 3);
    box = wait_for_box("Save Error");
    ASSERT_FALSE(box.empty()) << "the failed save is reported";
    program::click_box_button(box, 0, 1);
    for (int i = 0; i < 100 && !xvfb::xdotool("search --onlyvisible --name '^Save Error$'").empty(); ++i)
        xvfb::pause_ms(20);
    EXPECT_FALSE(p.ended(300));
    EXPECT_FALSE(xvfb::wait_for_window("'^Tessaro$'").empty());

    // Alt+F4, "No": the program ends and writes its settings.
    p.key("alt+F4");
    box = wait_for_box("Close Tessaro");
    ASSERT_FALSE(box.empty());
    shot(box, "close_prompt");
    program::click_box_button(box, 1, 3);
    xvfb::pause_ms(300);
    shot(p.window, "after_no");
    ASSERT_TRUE(p.ended(5000));
    bool settings_written = false;
    for (const auto& entry : fs::recursive_directory_iterator(p.root / "data"))
        settings_written |= entry.path().filename() == "standalone.ini";
    EXPECT_TRUE(settings_written);
}

// The program's platform with the skin the build drew (the program reads its own data folder).
struct platform_with_built_skin : gui_platform {
    using gui_platform::gui_platform;
    void load_skin(const std::wstring&, int font_style) override
    {
        tessaro::load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        make_skin_fonts(get_skin(), font_style);
    }
};

// Plug-in editor windows are placed from the main window: the platform answers its system window
// and its screen position while it exists, and 0 before and after.
TEST(MainWindowPlatform, AnswersTheMainWindowsIdAndPosition)
{
    const fs::path folder =
        fs::temp_directory_path() / ("tessaro_main_window_id_" + std::to_string(getpid()));
    fs::create_directories(folder);
    standalone_devices none;
    none.audio_list = [] { return std::make_unique<audio_fake_list>(std::vector<std::string>{}); };
    none.midi_backends = [] { return std::vector<std::unique_ptr<midi_backend>>{}; };
    instance_config config;
    config.data_folder = from_utf8(folder.string());
    config.platform = std::make_unique<platform_with_built_skin>(none);
    {
        instance app(std::move(config));
        instance_platform& platform = *app.imp->platform;
        EXPECT_EQ(platform.main_window_id(), 0u);
        {
            gui_imp gui(nullptr, &app);
            // No device here; its message box is not part of this case.
            gui.root->imp_root().audio_error_pending = false;
            gui.main->show();
            const uintptr_t id = platform.main_window_id();
            ASSERT_NE(id, 0u);
            EXPECT_EQ(id, gui.main->window::imp().native_handle());
            // Centred on the 1280 x 1024 screen.
            EXPECT_EQ(platform.main_window_position(), point(142, 197));
            const std::string geometry = xvfb::xdotool("getwindowgeometry " + std::to_string(id));
            EXPECT_NE(geometry.find("Position: 142,197"), std::string::npos) << geometry;
        }
        EXPECT_EQ(platform.main_window_id(), 0u);
    }
    fs::remove_all(folder);
}
