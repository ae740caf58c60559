// The program itself as a separate process for the window tests, in a temporary root of its own:
// a data folder holding the skin the build drew, settings that point at it, and a bin folder put
// first on the PATH, where the test writes the zenity script that answers the file dialogs.
#pragma once

#include "platform/canvas.h"
#include "tests/screen_capture.h"
#include "tests/screenshot_support.h"
#include "tests/xvfb_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // Lines added to the settings pointer file after the data folder's ("pathvst=…").
    explicit program_process(const std::string& name, const std::string& settings_lines = "")
        : root(std::filesystem::temp_directory_path() / ("tessaro_" + name + "_" + std::to_string(getpid())))
    {
        namespace fs = std::filesystem;
        fs::remove_all(root);
        fs::create_directories(root / "data" / "GUI");
        fs::copy(fs::path(TESSARO_BINARY_DIR) / "data" / "GUI" / "Default", root / "data" / "GUI" / "Default",
                 fs::copy_options::recursive);
        fs::create_directories(root / "config" / "Vandelmoor");
        std::ofstream(root / "config" / "Vandelmoor" / "Tessaro.conf")
            << "path=" << (root / "data").string() << "\n"
            << settings_lines;
        fs::create_directories(root / "bin");
    }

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
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            setenv("HOME", root.c_str(), 1);
            setenv("PATH", ((root / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
            if (!may_start_jack)
                setenv("JACK_NO_START_SERVER", "1", 1);
            const std::string exe = std::string(TESSARO_BINARY_DIR) + "/tessaro";
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    bool ended(int timeout_ms)
    {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            xvfb::pause_ms(20);
        }
        return false;
    }
};

// The window after two frames of the 40 ms tick, kept as a test artefact.
inline bitmap window_shot(const std::string& window, const std::string& name)
{
    xvfb::pause_ms(150);
    bitmap b = capture_window(std::stoul(window));
    if (b.width() > 0) {
        canvas c(size(b.width(), b.height()));
        c.draw_bitmap(point(0, 0), b, 255);
        screenshot::save(c, name);
    }
    return b;
}

} // namespace tessaro::test
