// What the editor tests share: the project's test host as a child process, the skin the build drew
// for a data folder, and what the X server tells of windows (where they stand, whom they belong to, which
// boxes show).
#pragma once

#include "xvfb_support.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessaro::test
{

// The test host as a child process: commands go to its standard input, its report lines come back.
struct host_process {
    pid_t pid = -1;
    FILE* to = nullptr;
    FILE* from = nullptr;

    explicit host_process(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            // Font matching leaves allocations of fontconfig and cairo behind in the host.
            setenv("LSAN_OPTIONS",
                   "suppressions=" TESSARO_TEST_DATA "/vst/lsan_font_caches.supp:print_suppressions=0", 1);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = fdopen(in[1], "w");
        from = fdopen(out[0], "r");
    }
    ~host_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (to)
            fclose(to);
        if (from)
            fclose(from);
    }
    // The next line that is not a check failure; failures are collected.
    std::string line(std::string& failures)
    {
        char buffer[512];
        while (from && std::fgets(buffer, sizeof buffer, from)) {
            const std::string text = buffer;
            if (text.rfind("FAILED", 0) == 0)
                failures += text;
            else
                return text;
        }
        return std::string();
    }
    void send(const char* command)
    {
        std::fputs(command, to);
        std::fflush(to);
    }
    int exit_status()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A data folder given the skin the build drew, for the screenshots; whether it holds it.
inline bool copy_built_skin(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "GUI");
    fs::copy(fs::path(TESSARO_BINARY_DIR) / "data" / "GUI" / "Default", folder / "GUI" / "Default",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    return fs::is_directory(folder / "GUI" / "Default");
}

// A window's place on the screen and its size, as the server has it: x, y, width, height.
inline std::array<int, 4> placed(const std::string& id)
{
    std::array<int, 4> r{-1, -1, 0, 0};
    FILE* pipe = popen(("xwininfo -id " + id + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return r;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::sscanf(line, " Absolute upper-left X: %d", &r[0]);
        std::sscanf(line, " Absolute upper-left Y: %d", &r[1]);
        std::sscanf(line, " Width: %d", &r[2]);
        std::sscanf(line, " Height: %d", &r[3]);
    }
    pclose(pipe);
    return r;
}

// The window id in hex that follows the marker in the command's output, the last one when several
// lines carry it; 0 for none.
inline unsigned long window_id_after(const std::string& command, const char* marker)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return 0;
    char line[256] = {};
    unsigned long id = 0;
    while (std::fgets(line, sizeof line, pipe))
        if (const char* at = std::strstr(line, marker))
            id = std::strtoul(at + std::strlen(marker), nullptr, 16);
    pclose(pipe);
    return id;
}

// The window a window is transient for, as xprop prints it; 0 for none.
inline unsigned long transient_for(const std::string& id)
{
    return window_id_after("xprop -id " + id + " WM_TRANSIENT_FOR", "window id # ");
}

// The screen's root window, whose picture is the whole screen.
inline unsigned long root_window()
{
    return window_id_after("xwininfo -root", "Window id: ");
}

// The first mapped window whose name is the caption; empty for none.
inline std::string shown_box(const std::string& caption)
{
    const std::string ids = xvfb::xdotool("search --onlyvisible --name '^" + caption + "$'");
    return ids.substr(0, ids.find('\n'));
}

// Any window of that name, mapped or not: a box taken away is destroyed, not only hidden.
inline bool box_exists(const std::string& caption)
{
    return !xvfb::xdotool("search --name '^" + caption + "$'").empty();
}

} // namespace tessaro::test
