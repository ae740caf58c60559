// A JACK process callback that writes a plain int the main thread reads: under ThreadSanitizer,
// with the project's suppressions, the race must be reported. A suppression that matches any
// frame inside libjack would hide it, and with it every race of the engine, which JACK's thread
// runs. The race runs in a child process, so that its report lands in a log of the test's own.
#include "tests/jack/jack_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

int cycles_seen = 0; // deliberately plain

extern "C" int count_cycle(jack_nframes_t, void*)
{
    ++cycles_seen;
    return 0;
}

// The child: a client whose callback races with this thread's reads. Exits 0 once the callback
// has been seen.
[[noreturn]] void run_racing_client()
{
    jack_client_t* client = tessaro::test::open_client("tsan_probe");
    if (!client)
        _exit(2);
    jack_set_process_callback(client, &count_cycle, nullptr);
    if (jack_activate(client) != 0)
        _exit(3);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (cycles_seen < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const bool seen = cycles_seen >= 10;
    jack_deactivate(client);
    jack_client_close(client);
    _exit(seen ? 0 : 4);
}

[[maybe_unused]] std::string read_all(const std::filesystem::path& folder)
{
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    return text;
}

} // namespace

TEST(TsanJackProbe, RaceInProcessCallbackIsReported)
{
#ifndef __SANITIZE_THREAD__
    GTEST_SKIP() << "only meaningful under ThreadSanitizer";
#else
    tessaro::test::jack_server server("tsan_probe_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / ("tsan_probe_" + std::to_string(getpid()));
    std::filesystem::remove_all(logs);
    std::filesystem::create_directories(logs);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string options = "suppressions=" TESSARO_SOURCE_DIR "/tools/tsan.supp:halt_on_error=0:"
                                    "exitcode=0:log_path=" +
                                    (logs / "probe").string();
        setenv("TSAN_OPTIONS", options.c_str(), 1);
        setenv("TESSARO_TSAN_PROBE_CHILD", "1", 1);
        execl("/proc/self/exe", "/proc/self/exe", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string report = read_all(logs);
    std::filesystem::remove_all(logs);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's client saw no cycle";
    EXPECT_NE(report.find("WARNING: ThreadSanitizer: data race"), std::string::npos)
        << "a race in a JACK callback went unreported";
    EXPECT_NE(report.find("count_cycle"), std::string::npos) << report;
#endif
}

// The child runs the client instead of the tests (the sanitizer reads its options only at a
// process's start, hence the new program image).
namespace
{
[[maybe_unused]] const bool child_runs = [] {
    if (std::getenv("TESSARO_TSAN_PROBE_CHILD"))
        run_racing_client();
    return false;
}();
} // namespace
