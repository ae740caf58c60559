// The options page of the program itself under a private X server, with a temporary data folder and
// no audio device: every tab is shown and kept as a screenshot; folder edits cancelled leave the
// settings file byte-identical and applied change it; a second skin style chosen on the global tab
// paints the window after a restart. Where to click is taken from the same widget tree laid out
// off-screen in this process, with the same skin.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_options_global.h"
#include "gui/main/gui_options_global_imp.h"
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
    point apply, cancel, first_tree_row, graphics;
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
        options.select_tab(2);
        gui.main->imp().run_frame();
        p.graphics = centre_of(*options.global->imp_global().graphics);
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
    fs::path settings_file() const { return root / "data" / "Config" / "standalone.ini"; }
    std::string settings_bytes() const
    {
        std::ifstream in(settings_file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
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
        xvfb::xdotool("key --window " + window + " alt+F4");
        const std::string box = xvfb::wait_for_window("'^Close Tessaro$'", 8000);
        if (box.empty())
            return false;
        xvfb::pause_ms(200);
        const auto [w, h] = xvfb::window_size(box);
        const int x = w - 16 - (3 * 88 - 8) + 88 + 40;
        xvfb::xdotool("mousemove --window " + box + " " + std::to_string(x) + " " + std::to_string(h - 28) +
                      " click 1");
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

int count_colour(const bitmap& b, uint32_t rgb)
{
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += rgb_at(b, x, y) == rgb;
    return n;
}

} // namespace

TEST(OptionsWindow, EveryTabShowsAndFolderEditsReachTheFileOnlyWithApply)
{
    const places at = lay_out();
    program p;
    // A first run writes the settings as they are.
    ASSERT_TRUE(p.start());
    p.click(at.head);
    const char* const names[] = {"audio", "midi", "global", "folders", "songlist"};
    for (int n = 0; n < 5; ++n) {
        p.click(at.tabs[n]);
        p.shot(std::string("options_window_") + names[n]);
    }
    ASSERT_TRUE(p.close());
    // A run without edits gives the file every later run starts from.
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.close());
    const std::string first = p.settings_bytes();
    ASSERT_FALSE(first.empty());

    // A folder assigned by a double-click in the tree, then cancelled: the file stays as it was.
    ASSERT_TRUE(p.start());
    p.click(at.head);
    p.click(at.tabs[3]);
    p.click(at.first_tree_row, "click --repeat 2 --delay 80 1");
    p.shot("options_window_folders_edited");
    p.click(at.cancel);
    ASSERT_TRUE(p.close());
    EXPECT_EQ(p.settings_bytes(), first) << "Cancel leaves the settings file byte-identical";

    // The same edit applied changes it.
    ASSERT_TRUE(p.start());
    p.click(at.head);
    p.click(at.tabs[3]);
    p.click(at.first_tree_row, "click --repeat 2 --delay 80 1");
    p.click(at.apply);
    p.shot("options_window_folders_applied");
    ASSERT_TRUE(p.close());
    EXPECT_NE(p.settings_bytes(), first) << "Apply changes the settings file";
}

TEST(OptionsWindow, ASecondSkinStylePaintsTheWindowAfterARestart)
{
    const places at = lay_out();
    program p;
    // "Night" is the default skin with another background picture.
    const fs::path night = p.root / "data" / "GUI" / "Night";
    fs::copy(p.root / "data" / "GUI" / "Default", night, fs::copy_options::recursive);
    {
        const auto original = make_bitmap(from_utf8((night / "bgr_normal.png").string()));
        ASSERT_TRUE(original && original->width() > 0);
        canvas red(size(original->width(), original->height()));
        red.fill_rect(rect(original->width(), original->height(), 0, 0), make_colour(0xC01010), 255);
        const std::string saved = screenshot::save(red, "night_background");
        fs::copy_file(saved, night / "bgr_normal.png", fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(p.start());
    const int before = count_colour(p.shot("options_window_default_style"), 0xC01010);
    p.click(at.head);
    p.click(at.tabs[2]);
    p.click(at.graphics);
    xvfb::pause_ms(400);
    xvfb::xdotool("key Up Return");
    const std::string box = xvfb::wait_for_window("'^Information$'", 5000);
    ASSERT_FALSE(box.empty()) << "the new style asks for a restart";
    xvfb::pause_ms(200);
    xvfb::xdotool("key --window " + box + " Return");
    xvfb::pause_ms(200);
    ASSERT_TRUE(p.close());
    const std::string settings = p.settings_bytes();
    EXPECT_NE(settings.find(std::string("N\0i\0g\0h\0t\0", 10)), std::string::npos) << "the style is stored";

    ASSERT_TRUE(p.start());
    const int after = count_colour(p.shot("options_window_night_style"), 0xC01010);
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 996 * 630 / 20) << "the new background shows around the widgets";
    ASSERT_TRUE(p.close());
}
