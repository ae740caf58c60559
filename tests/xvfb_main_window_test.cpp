// The program itself under a private X server: it opens on the info page, the menu heads and
// function keys switch pages, Alt with the arrows steps through the history, and Alt+F4 asks to
// save the project: a failed save keeps the window, "No" ends the program with its settings
// written. Screenshots of every page go to the test artefacts.
#include "built_skin_instance.h"
#include "program_process.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_platform.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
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
using tessaro::test::painted;
using tessaro::test::rgb_at;

namespace
{


struct window_program : test::program_process {
    window_program() : program_process("main_window")
    {
        // The file dialogs run zenity: this one answers every save dialog with a path that is a
        // folder, so the save fails (tests may run as root, where a read-only folder is not).
        fs::create_directories(root / "out" / "song.tessaro_project");
        set_dialogs("echo " + (root / "out" / "song.tessaro_project").string() + "\n");
    }
};

// Generous: the suite runs on a loaded machine, and under the sanitizers.
constexpr int patience_ms = 30000;

// The window's picture once it meets the condition and holds still, kept as a test artefact.
template <class condition>
bitmap shot_when(const std::string& window, const std::string& name, condition meets)
{
    // The pointer away from the heads, so that no head shows its hover look.
    xvfb::xdotool("mousemove --window " + window + " 500 620");
    bitmap b = test::capture_window_when(std::stoul(window), meets, patience_ms);
    if (b.width() > 0) {
        canvas c(size(b.width(), b.height()));
        c.draw_bitmap(point(0, 0), b, 255);
        screenshot::save(c, name);
    }
    return b;
}

bitmap shot(const std::string& window, const std::string& name)
{
    return shot_when(window, name, painted);
}

// The page area, below the heads.
std::vector<uint32_t> page_area(const bitmap& b)
{
    std::vector<uint32_t> out;
    for (int y = 60; y < b.height(); y += 2)
        for (int x = 0; x < b.width(); x += 2)
            out.push_back(rgb_at(b, x, y));
    return out;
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

// Waits for a box of that title until it shows its buttons, so that it handles input.
std::string wait_for_box(const std::string& title)
{
    const std::string id = xvfb::wait_for_window("'^" + title + "$'", patience_ms);
    if (!id.empty())
        test::capture_window_when(std::stoul(id), painted, patience_ms);
    return id;
}

// The program's own layout, built in this process on the same skin, new project and window size,
// names the boxes of the labels each page shows; in the separate program's screenshot of that page
// each box shows its text at the contrast its label asks (the two most common colours rule).
void check_page_texts(const std::map<int, bitmap>& shots);

} // namespace

TEST(MainWindow, OpensOnTheInfoPageSwitchesPagesAndAsksToSaveOnClose)
{
    window_program p;
    // Without a device the audio-error message comes once.
    ASSERT_TRUE(p.open_window());
    EXPECT_EQ(xvfb::window_size(p.window), std::make_pair(996, 630));

    // Each page shot waits until the part given has changed from the shot before: the heads,
    // or after a click on a head, which shows the pointer's hover, the page area.
    std::map<int, std::vector<uint32_t>> head_rows;
    std::map<int, bitmap> page_shots;
    bitmap last = shot(p.window, "main_window_page_13");
    head_rows[13] = heads(last);
    page_shots[13] = last;
    auto next_page = [&](int page, auto part) {
        const std::vector<uint32_t> before = part(last);
        last = shot_when(p.window, "main_window_page_" + std::to_string(page),
                         [&](const bitmap& b) { return part(b) != before; });
        head_rows[page] = heads(last);
        page_shots[page] = last;
    };
    const std::pair<const char*, int> keys[] = {{"F3", 0},  {"F4", 1},   {"F5", 3}, {"F6", 4},
                                                {"F7", 5},  {"F8", 7},   {"F9", 6}, {"F10", 8},
                                                {"F11", 9}, {"F12", 10}, {"o", 11}, {"F1", 13}};
    for (const auto& [key, page] : keys) {
        xvfb::xdotool("key --window " + p.window + " " + key);
        next_page(page, heads);
    }
    // The options head, clicked.
    xvfb::xdotool("mousemove --window " + p.window + " 940 25 click 1");
    next_page(12, page_area);
    EXPECT_NE(head_rows[12], head_rows[13]);
    for (const auto& [page, row] : head_rows) {
        if (page != 0) {
            EXPECT_NE(row, head_rows[0]) << page;
        }
    }
    check_page_texts(page_shots);

    // History: 0, 9, 3 from 13; back 9, 0, 13; forward 0, 9, 3. Each step waits for the heads it
    // expects (the keys are handled in order), so a wrong step shows after the time runs out.
    auto history_shot = [&](int page) {
        return heads(
            shot_when(p.window, "history", [&](const bitmap& b) { return heads(b) == head_rows[page]; }));
    };
    xvfb::xdotool("key --window " + p.window + " F1");
    ASSERT_EQ(history_shot(13), head_rows[13]);
    for (const char* key : {"F3", "F11", "F5"})
        xvfb::xdotool("key --window " + p.window + " " + key);
    ASSERT_EQ(history_shot(3), head_rows[3]);
    for (int page : {9, 0, 13}) {
        xvfb::xdotool("key --window " + p.window + " alt+Left");
        EXPECT_EQ(history_shot(page), head_rows[page]) << "back to " << page;
    }
    for (int page : {0, 9, 3}) {
        xvfb::xdotool("key --window " + p.window + " alt+Right");
        EXPECT_EQ(history_shot(page), head_rows[page]) << "forward to " << page;
    }

    // Alt+F4, "Yes": the project has no file, the save dialog names a missing folder: the failure
    // is shown and the window stays.
    p.key("alt+F4");
    std::string box = wait_for_box("Close Tessaro");
    ASSERT_FALSE(box.empty());
    window_program::click_box_button(box, 0, 3);
    box = wait_for_box("Save Error");
    ASSERT_FALSE(box.empty()) << "the failed save is reported";
    window_program::click_box_button(box, 0, 1);
    ASSERT_TRUE(xvfb::wait_until(
        [] { return xvfb::xdotool("search --onlyvisible --name '^Save Error$'").empty(); }, patience_ms));
    EXPECT_FALSE(p.ended(300));
    EXPECT_FALSE(xvfb::wait_for_window("'^Tessaro$'", patience_ms).empty());

    // Alt+F4, "No": the program ends and writes its settings.
    p.key("alt+F4");
    box = wait_for_box("Close Tessaro");
    ASSERT_FALSE(box.empty());
    shot(box, "close_prompt");
    window_program::click_box_button(box, 1, 3);
    ASSERT_TRUE(p.ended(patience_ms));
    bool settings_written = false;
    for (const auto& entry : fs::recursive_directory_iterator(p.root / "data"))
        settings_written |= entry.path().filename() == "standalone.ini";
    EXPECT_TRUE(settings_written);
}

// Plug-in editor windows are placed from the main window: the platform answers its system window
// and its screen position while it exists, and 0 before and after.
TEST(MainWindowPlatform, AnswersTheMainWindowsIdAndPosition)
{
    const fs::path folder =
        fs::temp_directory_path() / ("tessaro_main_window_id_" + std::to_string(getpid()));
    fs::create_directories(folder);
    instance_config config = test::built_skin_config(folder);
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

namespace
{

void check_page_texts(const std::map<int, bitmap>& shots)
{
    const fs::path folder = fs::temp_directory_path() / ("tessaro_page_texts_" + std::to_string(getpid()));
    fs::create_directories(folder);
    instance_config config = test::built_skin_config(folder);
    {
        instance app(std::move(config));
        app.imp->create_project();
        gui_imp gui(nullptr, &app);
        gui.root->imp_root().audio_error_pending = false;
        canvas layout(size(996, 630));
        gui.main->imp().set_canvas(&layout);
        gui.main->set_size(996, 630);
        int checked = 0;
        for (const auto& [page, picture] : shots) {
            gui.root->imp_root().show_page(page);
            gui.main->imp().request(dialog_needs_layout | dialog_needs_repaint);
            gui.main->imp().run_frame();
            const std::vector<screenshot::text_box> boxes = screenshot::label_boxes(*gui.main->root());
            canvas c(size(picture.width(), picture.height()));
            c.draw_bitmap(point(0, 0), picture, 255);
            for (const std::string& fault : screenshot::text_faults(c, boxes))
                ADD_FAILURE() << "page " << page << ": " << fault;
            checked += int(boxes.size());
        }
        EXPECT_GT(checked, 100);
        gui.main->imp().set_canvas(nullptr);
    }
    fs::remove_all(folder);
}

} // namespace
