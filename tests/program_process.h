// The program itself as a separate process for the window tests, in a temporary root of its own:
// a data folder holding the skin the build drew, settings that point at it, and a bin folder put
// first on the PATH, where the test writes the zenity script that answers the file dialogs.
#pragma once

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "tests/screen_capture.h"
#include "tests/screenshot_support.h"
#include "tests/xvfb_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessaro::test
{

struct program_process {
    std::filesystem::path root;
    pid_t pid = -1;
    std::string window;
    // The wait status of the program once ended() has seen it end.
    int exit_status = -1;
    // The program started: the build's own unless another build's is named.
    std::string program = std::string(TESSARO_BINARY_DIR) + "/tessaro";

    // Lines added to the settings pointer file after the data folder's ("pathvst=…"). Without a
    // "pathvst" line the plug-in folder is an empty one of the root's, so that what the machine
    // has installed in its own plug-in folders never shows in a test.
    explicit program_process(const std::string& name, const std::string& settings_lines = "")
        : root(std::filesystem::temp_directory_path() / ("tessaro_" + name + "_" + std::to_string(getpid())))
    {
        namespace fs = std::filesystem;
        fs::remove_all(root);
        fs::create_directories(root / "data" / "GUI");
        fs::copy(fs::path(TESSARO_BINARY_DIR) / "data" / "GUI" / "Default", root / "data" / "GUI" / "Default",
                 fs::copy_options::recursive);
        fs::create_directories(root / "config" / "Vandelmoor");
        fs::create_directories(root / "vst");
        std::ofstream conf(root / "config" / "Vandelmoor" / "Tessaro.conf");
        conf << "path=" << (root / "data").string() << "\n" << settings_lines;
        if (settings_lines.find("pathvst=") == std::string::npos)
            conf << "pathvst=" << (root / "vst").string() << "\n";
        fs::create_directories(root / "bin");
    }

    // The settings pointer folder the program reads ($XDG_CONFIG_HOME).
    std::filesystem::path config_home() const { return root / "config"; }

    ~program_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(root);
    }

    program_process(const program_process&) = delete;
    program_process& operator=(const program_process&) = delete;

    // The file dialogs' program: the script's lines after "#!/bin/sh".
    void set_dialogs(const std::string& script) const
    {
        std::ofstream(root / "bin" / "zenity") << "#!/bin/sh\n" << script;
        std::filesystem::permissions(root / "bin" / "zenity", std::filesystem::perms::owner_all);
    }

    // The program never starts a JACK server of its own unless asked to.
    void start(bool may_start_jack = false)
    {
        pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
            setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
            setenv("HOME", root.c_str(), 1);
            setenv("PATH", ((root / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
            if (may_start_jack)
                unsetenv("JACK_NO_START_SERVER");
            else
                setenv("JACK_NO_START_SERVER", "1", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    bool ended(int timeout_ms)
    {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            if (waitpid(pid, &exit_status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            xvfb::pause_ms(20);
        }
        return false;
    }

    // Starts the program and waits for its main window, answering the audio-error box that comes
    // with it when no audio device can run; the main window then has the keyboard focus.
    bool open_window(bool audio_error_expected = true)
    {
        start();
        window = xvfb::wait_for_window("'^Tessaro$'", 30000);
        if (window.empty())
            return false;
        if (audio_error_expected && !answer_box("Audio Error", 0, 1))
            return false;
        xvfb::xdotool("windowfocus --sync " + window);
        return true;
    }

    // A pointer action at a place of the main window ("click 1", "click 3", ...).
    void click(point at, const std::string& how = "click 1") const
    {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(at.x) + " " +
                      std::to_string(at.y) + " " + how);
        xvfb::pause_ms(150);
    }

    // Clicks a button that shows another page and waits until a tenth of the window's picture has
    // changed and the picture holds (but for its meters) over two captures, so that what is sent
    // next lands on the page shown; false, with what it saw, when that did not come in time.
    // A click that comes while the worker finishes a load waits for it, so it is given once.
    ::testing::AssertionResult show_page(point button, int timeout_ms = 60000) const
    {
        const auto id = std::stoul(window);
        const bitmap before = capture_window(id);
        click(button);
        bitmap last = before;
        double from_before = 0.0, from_last = 1.0;
        const bool shown = xvfb::wait_until(
            [&] {
                bitmap now = capture_window(id);
                from_before = changed_share(now, before);
                from_last = changed_share(now, last);
                last = std::move(now);
                return from_before > 0.1 && from_last < 0.01;
            },
            timeout_ms);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the page did not settle: " << from_before * 100
                                             << "% of the window changed, " << from_last * 100
                                             << "% between the last two pictures";
    }

    // Keys typed into the main window through the server's keyboard. Never "key --window" for a
    // key that opens or closes a box: xdotool sends the release to the window that had the focus
    // at the press, which is gone or no longer focused, so the key stays held in the server and
    // its repeats answer every later box at once.
    void key(const std::string& keys) const
    {
        xvfb::xdotool("windowfocus --sync " + window);
        xvfb::xdotool("key " + keys);
        xvfb::pause_ms(150);
    }

    // Ctrl+O, answered by the test's file dialog; true once a window of that title (the
    // project's) shows. Keys that come while the worker finishes the start-up wait for it.
    bool open_by_keys(const std::string& title, int timeout_ms = 45000) const
    {
        key("ctrl+o");
        return !xvfb::wait_for_window(title, timeout_ms).empty();
    }

    // Waits until the program has collected every dialog it ran (xvfb::wait_for_dialogs_of).
    bool wait_for_dialogs_to_end(int timeout_ms = 30000) const
    {
        return xvfb::wait_for_dialogs_of(pid, timeout_ms);
    }

    // Waits for the box of that title and clicks button n of its count; true once it is gone.
    static bool answer_box(const std::string& title, int n, int count)
    {
        const std::string box = xvfb::wait_for_window("'^" + title + "$'", 30000);
        if (box.empty())
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            xvfb::pause_ms(200);
            click_box_button(box, n, count);
            for (int waited = 0; waited < 3000; waited += 50) {
                if (xvfb::xdotool("search --onlyvisible --name '^" + title + "$'").find(box) ==
                    std::string::npos)
                    return true;
                xvfb::pause_ms(50);
            }
        }
        return false;
    }

    // Button n (from the left) of a message box with that many buttons.
    static void click_box_button(const std::string& box, int n, int count)
    {
        const auto [w, h] = xvfb::window_size(box);
        const int x = w - 16 - (count * 88 - 8) + n * 88 + 40;
        xvfb::xdotool("mousemove --window " + box + " " + std::to_string(x) + " " + std::to_string(h - 28) +
                      " click 1");
    }

    // Alt+F4 and button n of the save question (0 "Yes", 1 "No", 2 "Cancel"); true once the
    // program has ended. The prompt is a window of its own that may take a while under load; Alt+F4
    // is typed again only while no prompt has shown.
    bool close_answering(int n, int end_timeout_ms = 10000)
    {
        bool asked = false;
        for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
            key("alt+F4");
            asked = !xvfb::wait_for_window("'^Close Tessaro$'", 5000).empty();
        }
        return asked && answer_box("Close Tessaro", n, 3) && ended(end_timeout_ms);
    }

    // "No" to the save question: the program ends and writes its settings.
    bool close_without_saving() { return close_answering(1); }
};

// The window after two frames of the 40 ms tick, kept as a test artefact.
inline bitmap window_shot(const std::string& window, const std::string& name)
{
    xvfb::pause_ms(150);
    return save_window_shot(std::stoul(window), name);
}

} // namespace tessaro::test
