// The time from starting the program to its main window being mapped, as a musician waits for it:
// the program itself under a private X server, on a private JACK server on the dummy backend, with
// fresh settings, an empty project and the skin the build drew. The counters are the time the
// program's own threads ran until then (program_cpu_ms) and the page faults they took.
// TESSARO_WINDOW_BENCH_PROGRAM names another build's program (to compare two builds).
#include "tests/jack/jack_server.h"
#include "tests/program_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>

namespace
{

using clock_type = std::chrono::steady_clock;

// Whether the window is the main window by its title.
bool is_main_window(Display* display, Window w)
{
    char* name = nullptr;
    const bool found = XFetchName(display, w, &name) && name && std::string(name) == "Tessaro";
    if (name)
        XFree(name);
    return found;
}

// Waits for a top-level window titled "Tessaro" to be mapped; false at the deadline.
bool wait_for_main_window_map(Display* display, int timeout_ms)
{
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (clock_type::now() < deadline) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && is_main_window(display, e.xmap.window))
                return true;
        }
        poll(&connection, 1, 5);
    }
    return false;
}

// The time the process's threads have run so far, in milliseconds (the scheduler's own count).
double process_cpu_ms(pid_t pid)
{
    double ns = 0.0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        double on_cpu = 0.0;
        if (std::ifstream(task.path() / "schedstat") >> on_cpu)
            ns += on_cpu;
    }
    return ns / 1e6;
}

// The page faults the process has taken so far, all threads (the minflt of /proc/PID/stat).
double process_page_faults(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // After the command's closing parenthesis: fields 3 (the state) to 9, then minflt.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string skipped;
    double faults = 0.0;
    for (int field = 3; field < 10; ++field)
        rest >> skipped;
    rest >> faults;
    return faults;
}

void window_mapped(benchmark::State& state)
{
    double cpu_ms = 0.0, faults = 0.0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X server");
        return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    for (auto _ : state) {
        // Each start finds the server freshly started, up and waiting, as a first start does: a
        // program killed at the end of the last one leaves nothing behind on it.
        tessaro::test::jack_server jack("tessaro_window_bench_" + std::to_string(getpid()));
        jack_client_t* ready = jack.started() ? tessaro::test::open_client("window_bench_wait") : nullptr;
        if (!ready) {
            state.SkipWithError("no JACK server");
            break;
        }
        jack_client_close(ready);
        tessaro::test::program_process program("window_bench");
        if (const char* other = std::getenv("TESSARO_WINDOW_BENCH_PROGRAM"))
            program.program = other;
        XSync(display, True);
        const auto start = clock_type::now();
        program.start();
        const bool mapped = wait_for_main_window_map(display, 30000);
        const auto end = clock_type::now();
        cpu_ms += process_cpu_ms(program.pid);
        faults += process_page_faults(program.pid);
        if (!mapped) {
            state.SkipWithError("the main window was not mapped within 30 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // What the program itself ran before its window was mapped (the rest of the time it waited or
    // the servers ran).
    state.counters["program_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    XCloseDisplay(display);
}
BENCHMARK(window_mapped)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    xvfb::environment x;
    x.SetUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    x.TearDown();
    return 0;
}
