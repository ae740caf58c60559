// The options page of the program itself under a private X server, with a temporary data folder and
// no audio device: every tab is shown and kept as a screenshot, and a folder double-clicked in the
// tree is assigned and cancelled again. Where to click is taken from the same widget tree laid out
// off-screen in this process, with the same skin.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_settings_dir.h"
#include "gui/main/gui_settings_dir_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/filetree.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/dialog_script.h"
#include "platform/utf.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tessaro;
using tessaro::test::capture_window;
using tessaro::test::rgb_at;

namespace
{

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new xvfb::environment);

// Where the options page's controls sit in the main window.
struct places {
    point head{940, 25};
    point tabs[5];
    point apply, cancel, first_tree_row;
};

point centre_of(widget& w)
{
    const point at = w.imp().absolute_position();
    return point(at.x + w.width() / 2, at.y + w.height() / 2);
}

places lay_out()
{
    places p;
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    dialog_script::begin();
    instance app{L""};
    app.imp->create_project();
    {
        gui_imp gui(nullptr, &app);
        canvas target(size(996, 630));
        gui.main->imp().set_canvas(&target);
        app.show_page(12);
        gui.main->imp().request(dialog_needs_layout | dialog_needs_repaint);
        gui.main->imp().run_frame();
        gui_options_main_imp& options = gui.root->imp_root().options_main->imp_options();
        for (int n = 0; n < 5; ++n)
            p.tabs[n] = centre_of(*options.tab_bar->child_at(n));
        options.select_tab(3);
        gui.main->imp().run_frame();
        gui_settings_dir_imp& folders = options.folders->imp_dir();
        p.apply = centre_of(*folders.apply_label);
        p.cancel = centre_of(*folders.cancel_label);
        widget* row = folders.tree->rows().child_at(0);
        p.first_tree_row = centre_of(*row->child_at(1));
        gui.main->imp().set_canvas(nullptr);
    }
    dialog_script::end();
    return p;
}

struct program {
    fs::path root;
    pid_t pid = -1;
    std::string window;

    program()
    {
        root = fs::temp_directory_path() / ("tessaro_options_window_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "GUI");
        fs::copy(fs::path(TESSARO_BINARY_DIR) / "data" / "GUI" / "Default", root / "data" / "GUI" / "Default",
                 fs::copy_options::recursive);
        fs::create_directories(root / "config" / "Vandelmoor");
        std::ofstream(root / "config" / "Vandelmoor" / "Tessaro.conf")
            << "path=" << (root / "data").string() << "\n";
    }
    ~program()
    {
        stop();
        fs::remove_all(root);
    }
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    // Starts the program, answers the audio error and waits for the main window.
    bool start()
    {
        pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            setenv("HOME", root.c_str(), 1);
            setenv("JACK_NO_START_SERVER", "1", 1);
            setenv("JACK_DEFAULT_SERVER", ("tessaro_none_" + std::to_string(getppid())).c_str(), 1);
            const std::string exe = std::string(TESSARO_BINARY_DIR) + "/tessaro";
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string box = xvfb::wait_for_window("'^Audio Error$'", 8000);
        if (box.empty())
            return false;
        xvfb::pause_ms(200);
        xvfb::xdotool("key --window " + box + " Return");
        window = xvfb::wait_for_window("'^Tessaro$'");
        if (window.empty())
            return false;
        // A later run may ask again once the window shows: every such box is answered.
        xvfb::pause_ms(500);
        for (int i = 0; i < 3; ++i) {
            const std::string again = xvfb::wait_for_window("'^Audio Error$'", 300);
            if (again.empty())
                break;
            xvfb::xdotool("key --window " + again + " Return");
            xvfb::pause_ms(200);
        }
        xvfb::xdotool("windowfocus --sync " + window);
        return true;
    }

    void click(point at, const char* how = "click 1")
    {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(at.x) + " " +
                      std::to_string(at.y) + " " + how);
        xvfb::pause_ms(150);
    }

    // Alt+F4 and "No" to the save question: the program ends and writes its settings.
    bool close()
    {
        // The window takes the keys once it has been clicked.
        click(point(500, 620));
        xvfb::xdotool("key --window " + window + " alt+F4");
        const std::string box = xvfb::wait_for_window("'^Close Tessaro$'", 3000);
        if (!box.empty()) {
            xvfb::pause_ms(200);
            const auto [w, h] = xvfb::window_size(box);
            const int x = w - 16 - (3 * 88 - 8) + 88 + 40;
            xvfb::xdotool("mousemove --window " + box + " " + std::to_string(x) + " " +
                          std::to_string(h - 28) + " click 1");
        }
        for (int waited = 0; waited < 8000; waited += 20) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            xvfb::pause_ms(20);
        }
        return false;
    }

    bitmap shot(const std::string& name)
    {
        xvfb::xdotool("mousemove --window " + window + " 500 620");
        xvfb::pause_ms(150);
        bitmap b = capture_window(std::stoul(window));
        if (b.width() > 0) {
            canvas c(size(b.width(), b.height()));
            c.draw_bitmap(point(0, 0), b, 255);
            screenshot::save(c, name);
        }
        return b;
    }
};

} // namespace

TEST(OptionsWindow, EveryTabShowsInTheProgramsWindow)
{
    const places at = lay_out();
    program p;
    ASSERT_TRUE(p.start());
    p.click(at.head);
    const char* const names[] = {"audio", "midi", "global", "folders", "songlist"};
    std::vector<std::vector<uint32_t>> pages;
    for (int n = 0; n < 5; ++n) {
        p.click(at.tabs[n]);
        const bitmap b = p.shot(std::string("options_window_") + names[n]);
        ASSERT_GT(b.width(), 0);
        // The page area below the tab row.
        std::vector<uint32_t> area;
        for (int y = at.tabs[n].y + 20; y < at.tabs[n].y + 280 && y < b.height(); y += 4)
            for (int x = at.tabs[0].x - 40; x < at.tabs[0].x + 600 && x < b.width(); x += 4)
                area.push_back(rgb_at(b, x, y));
        pages.push_back(area);
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_NE(pages[std::size_t(a)], pages[std::size_t(b)]) << names[a] << " and " << names[b];

    // The folder tab: a folder double-clicked in the tree is assigned, Cancel takes it back.
    p.click(at.tabs[3]);
    p.click(at.first_tree_row, "click --repeat 2 --delay 80 1");
    p.shot("options_window_folders_edited");
    p.click(at.cancel);
    p.shot("options_window_folders_cancelled");
    ASSERT_TRUE(p.close());
}
