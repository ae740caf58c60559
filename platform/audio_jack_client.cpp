#include "platform/audio_jack_client.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tessaro
{

namespace
{
std::mutex shared_mutex;
std::weak_ptr<audio_jack_client> shared_client;
std::string open_error; // guarded by shared_mutex

// Set on JACK's thread for the duration of a process call.
thread_local bool in_cycle = false;
thread_local std::int64_t in_cycle_start = 0;

// How long the first listing stays good for handing out: the start-up's span.
constexpr std::int64_t survey_life_ns = std::int64_t(10) * 1000 * 1000 * 1000;

std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// False when nothing listens on the socket (any longer); true also when that cannot be told. The
// connection is closed at once, as libjack's own check for a running server does.
bool takes_connections(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return true;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    // Without blocking: a server that is stopped, or busy with a full backlog, still listens.
    const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    close(fd);
    return !refused;
}

// What the notices of the clients left to libjack work on: libjack may still report a loss to it.
std::mutex left_mutex;
std::vector<void*>* left_notices = new std::vector<void*>;
} // namespace

std::shared_ptr<audio_jack_client> audio_jack_client::acquire()
{
    std::lock_guard<std::mutex> hold(shared_mutex);
    auto existing = shared_client.lock();
    if (existing && existing->alive())
        return existing;
    // A dead client stays with its holders, who only read its clock; libjack reclaims its
    // handle in this open.
    jack_status_t status;
    jack_client_t* c = jack_client_open("Tessaro", JackNoStartServer, &status);
    if (!c) {
        open_error = status & JackServerFailed   ? "no server is running"
                     : status & JackVersionError ? "the server speaks another protocol version"
                                                 : "the server refused the connection";
        return nullptr;
    }
    std::shared_ptr<audio_jack_client> made(new audio_jack_client(c, jack_get_sample_rate(c)));
    made->clock_origin = made->opened_ns = steady_ns();
    made->server = watch_server();
    jack_set_process_callback(c, &audio_jack_client::process, made.get());
    jack_set_buffer_size_callback(c, &audio_jack_client::buffer_size, made->notices);
    jack_on_shutdown(c, &audio_jack_client::shutdown, made->notices);
    if (jack_activate(c) != 0) {
        open_error = "the server did not activate the client";
        return nullptr; // the destructor closes the client, or leaves it when the server went
    }
    open_error.clear();
    shared_client = made;
    audio_jack_client* listed = made.get();
    // A server that shut the client down at once leaves nothing to list: the callers then list
    // afresh, under the same check.
    made->survey = std::async(std::launch::async, [listed]() -> std::optional<survey_lists> {
                       const auto held = listed->hold();
                       if (!listed->alive())
                           return std::nullopt;
                       return survey_lists(listed->audio_port_lists(), listed->midi_port_lists());
                   }).share();
    return made;
}

std::vector<std::string> audio_jack_client::list_ports(const char* type, unsigned long flags) const
{
    std::vector<std::string> names;
    if (const char** found = jack_get_ports(client, nullptr, type, flags)) {
        for (const char** p = found; *p; ++p)
            names.emplace_back(*p);
        jack_free(found);
    }
    return names;
}

audio_jack_client::port_lists audio_jack_client::audio_port_lists() const
{
    return {list_ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput),
            list_ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)};
}

audio_jack_client::port_lists audio_jack_client::midi_port_lists() const
{
    return {list_ports(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput), list_ports(JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)};
}

std::optional<audio_jack_client::port_lists> audio_jack_client::first_ports(bool& handed_out,
                                                                           port_lists survey_lists::*kind)
{
    std::lock_guard<std::mutex> hold(survey_mutex);
    if (handed_out || !survey.valid() || steady_ns() - opened_ns > survey_life_ns)
        return std::nullopt;
    handed_out = true;
    const auto& lists = survey.get();
    if (!lists)
        return std::nullopt;
    return (*lists).*kind;
}

std::optional<audio_jack_client::port_lists> audio_jack_client::first_audio_ports()
{
    return first_ports(audio_surveyed, &survey_lists::first);
}

std::optional<audio_jack_client::port_lists> audio_jack_client::first_midi_ports()
{
    return first_ports(midi_surveyed, &survey_lists::second);
}

std::string audio_jack_client::last_open_error()
{
    std::lock_guard<std::mutex> hold(shared_mutex);
    return open_error;
}

// libjack (JACK2 1.9.21) reaches its server through a socket named after the server and the user
// in the folder of its shared memory, and tells whether a server runs by connecting to it. A
// killed server leaves its socket refusing connections, one that stopped cleanly removes it, and
// one started since makes another. A socket that does not answer as the client opens is not
// watched.
audio_jack_client::server_socket audio_jack_client::watch_server()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    server_socket s;
    s.path = "/dev/shm/jack_" + std::string(name && *name ? name : "default") + "_" +
             std::to_string(getuid()) + "_0";
    struct stat found;
    if (stat(s.path.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode) || !takes_connections(s.path))
        return {};
    s.device = found.st_dev;
    s.inode = found.st_ino;
    return s;
}

bool audio_jack_client::server_listens() const
{
    if (server.path.empty())
        return true;
    struct stat found;
    if (stat(server.path.c_str(), &found) != 0 || found.st_dev != server.device ||
        found.st_ino != server.inode)
        return false;
    return takes_connections(server.path);
}

audio_jack_client::~audio_jack_client()
{
    if (survey.valid())
        survey.wait();
    {
        std::lock_guard<std::recursive_mutex> hold(calls_mutex);
        // libjack reports the loss when its thread of notices reads it, which may be well after the
        // server went: a client whose server no longer listens is as dead as one it reported.
        if (notices->running && server_listens()) {
            // Closing stops libjack's threads for the client: no notice comes afterwards.
            jack_deactivate(client);
            jack_client_close(client);
            delete notices;
            return;
        }
    }
    // Dead: the client is left to libjack with what its notices work on, which no longer leads
    // to a hook, and the cycle cut short by the loss is waited for briefly (no server starts
    // another). A notice under way, or yet to come, goes on without this object.
    notices->running = false;
    notices->audio = nullptr;
    notices->midi = nullptr;
    wait_for_cycle();
    std::lock_guard<std::mutex> hold(left_mutex);
    left_notices->push_back(notices);
}

int audio_jack_client::process(jack_nframes_t frames, void* self)
{
    auto* me = static_cast<audio_jack_client*>(self);
    me->busy.store(true);
    in_cycle = true;
    // JACK's frame time wraps at 32 bits; the clock here does not.
    const std::uint32_t now = jack_last_frame_time(me->client);
    if (now < me->last_frames)
        ++me->wraps;
    me->last_frames = now;
    const std::int64_t start = (me->wraps << 32) + now;
    me->cycle_start.store(start, std::memory_order_relaxed);
    in_cycle_start = start;
    me->clock_origin.store(steady_ns() - static_cast<std::int64_t>(start * 1e9 / me->sample_rate),
                           std::memory_order_relaxed);
    if (hook* h = me->notices->audio.load())
        h->process(frames);
    if (hook* h = me->notices->midi.load())
        h->process(frames);
    in_cycle = false;
    me->busy.store(false);
    return 0;
}

// On libjack's thread, which goes on using the client after this returns: only flags are set
// here (the hooks' notices set theirs), and the GUI thread reports the loss.
void audio_jack_client::shutdown(void* state)
{
    auto* n = static_cast<notice_state*>(state);
    // First, so that a hook change waiting for a cycle cut short by the loss gives up.
    n->running = false;
    std::lock_guard<std::mutex> hold(n->mutex);
    for (auto* slot : {&n->audio, &n->midi})
        if (hook* h = slot->load())
            h->server_lost();
}

int audio_jack_client::buffer_size(jack_nframes_t frames, void* state)
{
    auto* n = static_cast<notice_state*>(state);
    std::lock_guard<std::mutex> hold(n->mutex);
    for (auto* slot : {&n->audio, &n->midi})
        if (hook* h = slot->load())
            h->block_size_changed(frames);
    return 0;
}

void audio_jack_client::wait_for_cycle() const
{
    // The hook pointer was cleared before busy is read (both sequentially
    // consistent), so a cycle that still saw it is the one running now. A
    // client whose server died mid-cycle is waited for only briefly.
    if (in_cycle)
        return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (busy.load() && (notices->running.load() || std::chrono::steady_clock::now() < give_up))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::vector<std::string> audio_jack_client::joins_of(jack_port_t* port) const
{
    std::vector<std::string> names;
    if (const char** joined = jack_port_get_all_connections(client, port)) {
        for (const char** other = joined; *other; ++other)
            names.emplace_back(*other);
        jack_free(joined);
    }
    return names;
}

void audio_jack_client::set_hook(std::atomic<hook*>& slot, hook* h)
{
    std::lock_guard<std::mutex> hold(notices->mutex);
    slot.store(h);
    if (!h)
        wait_for_cycle();
}

void audio_jack_client::set_audio(hook* h)
{
    set_hook(notices->audio, h);
}

void audio_jack_client::set_midi(hook* h)
{
    set_hook(notices->midi, h);
}

std::int64_t audio_jack_client::cycle_frame_time()
{
    return in_cycle_start;
}

std::int64_t audio_jack_client::frame_time() const
{
    if (in_cycle)
        return cycle_start.load(std::memory_order_relaxed);
    const double ns = static_cast<double>(steady_ns() - clock_origin.load(std::memory_order_relaxed));
    return static_cast<std::int64_t>(ns * sample_rate / 1e9);
}

} // namespace tessaro
