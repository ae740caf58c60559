#pragma once
// A private JACK server on the dummy backend for the tests, stopped by its pid however the
// test ends, a client opener that waits for the server to come up, and a port connector that
// waits for the ports.
#include <jack/jack.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tessaro::test
{

using namespace std::chrono_literals;

// Where the server of that name writes what it says, in the test's temporary folder; a failed
// connection quotes its last lines.
inline std::string server_log_path(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".jackd.log";
}

// The last lines the server of that name wrote, a line said again in a row counted once.
inline std::string server_log_tail(const std::string& name, std::size_t lines = 20)
{
    std::ifstream in(server_log_path(name));
    std::deque<std::pair<std::string, int>> last;
    for (std::string line; std::getline(in, line);) {
        if (!last.empty() && last.back().first == line) {
            ++last.back().second;
            continue;
        }
        last.emplace_back(line, 1);
        if (last.size() > lines)
            last.pop_front();
    }
    std::string out;
    for (const auto& [line, times] : last)
        out += "\n  " + line + (times > 1 ? " (" + std::to_string(times) + " times)" : "");
    return out;
}

inline std::string find_jackd()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/jackd";
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// A private JACK server, stopped by its pid however the test ends.
class jack_server
{
  public:
    // Always synchronous: every client ends each cycle before the next begins, so a client that is
    // late on a loaded machine still has its MIDI and audio of the cycle heard, and the order
    // marked at the port buffers is the order the clients run in. With `timing`, also real-time
    // where the machine permits it (else jackd runs without), for tests that check frames.
    // playback: the dummy backend's playback ports (its default of 2 when 0).
    explicit jack_server(const std::string& name, int rate = 48000, int period = 256, bool timing = false,
                         int playback = 0)
        : name(name), rate(rate), period(period), timing(timing), playback(playback)
    {
        start();
    }
    ~jack_server()
    {
        stop();
        if (!::testing::Test::HasFailure())
            unlink(server_log_path(name).c_str());
    }
    bool started() const
    {
        return pid > 0;
    }

    // Starts the server (again) under its name.
    void start()
    {
        const std::string jackd = find_jackd();
        if (jackd.empty() || pid > 0)
            return;
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // A client that misses its cycle on a loaded build machine is waited for rather than
        // thrown out: the tests judge frames and data, not the machine's speed.
        std::vector<std::string> args{jackd, timing ? "--realtime" : "--no-realtime", "--timeout", "5000"};
        args.push_back("--sync");
        for (const std::string& a :
             {std::string("-n"), name, std::string("-d"), std::string("dummy"), std::string("-r"),
              std::to_string(rate), std::string("-p"), std::to_string(period)})
            args.push_back(a);
        if (playback > 0) {
            args.push_back("-P");
            args.push_back(std::to_string(playback));
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = server_log_path(name);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, jackd.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Stops the server by its pid and waits for it to end. SIGKILL gives its clients no notice:
    // they learn of the loss from their broken connection.
    void stop(int signal = SIGTERM)
    {
        if (pid <= 0)
            return;
        if (signal != SIGTERM) {
            kill(pid, signal);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return;
        }
        // A server killed before it has cleaned up leaves its name taken for the next start: it is
        // given the time a loaded machine needs to end.
        kill(pid, SIGTERM);
        bool ended = false;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!ended && std::chrono::steady_clock::now() < until) {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(50ms);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

  private:
    std::string name;
    int rate, period;
    bool timing;
    int playback;
    pid_t pid = -1;
};

inline void quiet(const char*) {}

inline jack_client_t* open_client(const char* name)
{
    jack_set_error_function(quiet); // the refusals while the server starts up are expected
    // The server needs a moment after its start, many on a loaded machine.
    const auto until = std::chrono::steady_clock::now() + 30s;
    do {
        if (jack_client_t* c = jack_client_open(name, JackNoStartServer, nullptr))
            return c;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return nullptr;
}

// Connects `from` to `to` once both ports exist. The program registers its ports as its devices
// open, after its window shows; on a loaded machine under the sanitizers that takes a while. At the
// deadline, says which ports the server had.
inline ::testing::AssertionResult connect_ports(jack_client_t* client, const std::string& from,
                                                const std::string& to, int timeout_ms = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const int r = jack_connect(client, from.c_str(), to.c_str());
        if (r == 0 || r == EEXIST)
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(50ms);
    }
    std::string ports;
    if (const char** names = jack_get_ports(client, nullptr, nullptr, 0)) {
        for (const char** n = names; *n; ++n)
            ports += std::string(" ") + *n;
        jack_free(names);
    }
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return ::testing::AssertionFailure() << from << " was not connected to " << to << " in " << timeout_ms
                                         << " ms; the server's ports:" << (ports.empty() ? " none" : ports)
                                         << "\nthe server said:" << (server ? server_log_tail(server) : "");
}

} // namespace tessaro::test
