// A private X server for the tests that need a display: Xvfb on a free display number, started
// once per test program and stopped by its own pid, in place of whatever display and JACK server the
// desktop has; and xdotool helpers with bounded waits.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace xvfb
{

inline bool file_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class environment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        for (int attempt = 0; attempt < 110 && display_ < 0; ++attempt) {
            const int n = 90 + (int(getpid()) + attempt * 7) % 110;
            if (file_exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            start(n);
        }
        ASSERT_GE(display_, 0) << "no Xvfb could be started";
        setenv("DISPLAY", (":" + std::to_string(display_)).c_str(), 1);
        // Nor may the windows reach a JACK server the desktop runs: a test that wants one starts
        // its own, which names itself here again.
        setenv("JACK_DEFAULT_SERVER", ("tessaro_no_server_" + std::to_string(getpid())).c_str(), 1);
    }

    void TearDown() override
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // A killed server leaves its lock and socket behind, and a later server would take the
        // lock for a live one's.
        const std::string lock = "/tmp/.X" + std::to_string(display_) + "-lock";
        std::ifstream lock_file(lock);
        int owner = 0;
        if (lock_file >> owner && owner == pid_) {
            unlink(lock.c_str());
            unlink(("/tmp/.X11-unix/X" + std::to_string(display_)).c_str());
        }
    }

    // The server's process and display number; -1 before the start or when it failed.
    pid_t server() const { return pid_; }
    int number() const { return display_; }

  private:
    // The server says the number through a pipe once it takes connections on it; a server that
    // lost the number to another exits and closes the pipe instead. Neither our process id nor
    // the owner in a lock file tells servers apart: tests in private process namespaces share ids.
    void start(int n)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        const pid_t child = fork();
        if (child == 0) {
            // The server must not outlive a test program that crashes.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            dup2(fds[1], 3); // the copy keeps no close-on-exec
            const std::string name = ":" + std::to_string(n);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", "3", "-screen", "0", "1280x1024x24", "-dpi", "96",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string said;
        pollfd ready = {fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (child > 0 && said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t count = read(fds[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            said.append(buffer, std::size_t(count));
        }
        close(fds[0]);
        if (child < 0)
            return;
        if (said.find('\n') != std::string::npos && std::atoi(said.c_str()) == n) {
            pid_ = child;
            display_ = n;
            return;
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    pid_t pid_ = -1;
    int display_ = -1;
};

// Runs xdotool with the arguments; its output.
inline std::string xdotool(const std::string& arguments)
{
    std::string output;
    FILE* pipe = popen(("xdotool " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    return output;
}

inline void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A deadline for the program's answers: three times as long in the sanitizer builds, whose program
// answers several times slower on a busy machine. A wait ends as soon as what it waits for comes, so
// a generous deadline costs nothing but on a failure.
inline int deadline_ms(int ms)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return ms * 3;
#else
    return ms;
#endif
}

// Polls the condition until it holds or the time, measured by the clock however long each poll
// takes, runs out; whether it held.
template <class condition> bool wait_until(condition holds, int timeout_ms = 20000, int period_ms = 50)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms(timeout_ms));
    for (;;) {
        if (holds())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        pause_ms(period_ms);
    }
}

// Waits until a client holds the keyboard grab, as a menu does once it takes keys (keys sent
// before that go to the window with the focus). Probed from a connection of its own that tries
// to grab the keyboard and lets go at once; libX11 is reached through Python's ctypes, since the
// tests include no X11 header.
inline bool wait_for_keyboard_grab(int timeout_ms = 20000)
{
    static const char* const probe = R"(
import ctypes, sys, time
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                            ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
root = x.XDefaultRootWindow(d)
until = time.monotonic() + float(sys.argv[1])
while True:
    status = x.XGrabKeyboard(d, root, 0, 1, 1, 0)
    if status == 1:  # AlreadyGrabbed
        sys.exit(0)
    if status == 0:
        x.XUngrabKeyboard(d, 0)
        x.XSync(d, 0)
    if time.monotonic() > until:
        sys.exit(1)
    time.sleep(0.02)
)";
    const std::string command =
        "python3 - " + std::to_string(timeout_ms / 1000.0) + " 2>/dev/null <<'PROBE'" + probe + "PROBE\n";
    return std::system(command.c_str()) == 0;
}

// Waits (at most the time given) until a window of that name is mapped; its id or empty.
inline std::string wait_for_window(const std::string& name, int timeout_ms = 5000)
{
    for (int waited = 0; waited < deadline_ms(timeout_ms); waited += 50) {
        std::string id = xdotool("search --onlyvisible --name " + name);
        const auto end = id.find('\n');
        if (end != std::string::npos)
            id.resize(end);
        if (!id.empty())
            return id;
        pause_ms(50);
    }
    return std::string();
}

// Ends whatever modal menu or box is still open, so that a failed step cannot hang a test.
inline void dismiss_everything()
{
    xdotool("key Escape");
    xdotool("mousemove 1 1 click 1");
}

// Cancels every zenity dialog still showing (Escape typed into each), so that a step that failed
// to answer one cannot leave the program waiting for it.
inline void cancel_dialogs()
{
    const std::string ids = xdotool("search --onlyvisible --class zenity");
    for (std::size_t at = 0; at < ids.size();) {
        const std::size_t end = ids.find('\n', at);
        const std::string id = ids.substr(at, end - at);
        if (!id.empty())
            xdotool("windowfocus --sync " + id + " key Escape");
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

// Width and height of a window, from xdotool's geometry report.
inline std::pair<int, int> window_size(const std::string& id)
{
    const std::string text = xdotool("getwindowgeometry " + id);
    const auto at = text.find("Geometry: ");
    int width = 0, height = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
        return {0, 0};
    return {width, height};
}

// Waits until the process has collected every dialog it ran (a zenity child): a dialog's window goes
// a moment before its process ends, and until the command that asked has its answer the program's
// windows drop input, so the next click or key waits for this, as a user's would.
inline bool wait_for_dialogs_of(pid_t process, int timeout_ms = 30000)
{
    const std::string parent = std::to_string(process);
    return wait_until(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
                std::ifstream in(entry.path() / "stat");
                std::string id, name, state, ppid;
                // The name stands in parentheses; zenity's has no space in it.
                if (in >> id >> name >> state >> ppid && name == "(zenity)" && ppid == parent)
                    return false;
            }
            return true;
        },
        timeout_ms);
}

} // namespace xvfb
