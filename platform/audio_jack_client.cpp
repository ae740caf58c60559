#include "platform/audio_jack_client.h"

#include <chrono>
#include <thread>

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
    jack_set_process_callback(c, &audio_jack_client::process, made.get());
    jack_set_buffer_size_callback(c, &audio_jack_client::buffer_size, made.get());
    jack_on_shutdown(c, &audio_jack_client::shutdown, made.get());
    if (jack_activate(c) != 0) {
        open_error = "the server did not activate the client";
        return nullptr; // the destructor closes the client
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

audio_jack_client::~audio_jack_client()
{
    if (survey.valid())
        survey.wait();
    {
        std::lock_guard<std::recursive_mutex> hold(calls_mutex);
        if (running) {
            // Closing stops libjack's threads for the client: no notice comes afterwards.
            jack_deactivate(client);
            jack_client_close(client);
            return;
        }
    }
    // Dead: the shutdown notice has begun and needs only the notice lock to end.
    while (!lost_noticed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> hold(notice_mutex);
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
    if (hook* h = me->audio.load())
        h->process(frames);
    if (hook* h = me->midi.load())
        h->process(frames);
    in_cycle = false;
    me->busy.store(false);
    return 0;
}

// On libjack's thread, which goes on using the client after this returns: only flags are set
// here (the hooks' notices set theirs), and the GUI thread reports the loss.
void audio_jack_client::shutdown(void* self)
{
    auto* me = static_cast<audio_jack_client*>(self);
    // First, so that a hook change waiting for a cycle cut short by the loss gives up.
    me->running = false;
    std::lock_guard<std::mutex> hold(me->notice_mutex);
    for (auto* slot : {&me->audio, &me->midi})
        if (hook* h = slot->load())
            h->server_lost();
    me->lost_noticed = true;
}

int audio_jack_client::buffer_size(jack_nframes_t frames, void* self)
{
    auto* me = static_cast<audio_jack_client*>(self);
    std::lock_guard<std::mutex> hold(me->notice_mutex);
    for (auto* slot : {&me->audio, &me->midi})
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
    while (busy.load() && (running.load() || std::chrono::steady_clock::now() < give_up))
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
    std::lock_guard<std::mutex> hold(notice_mutex);
    slot.store(h);
    if (!h)
        wait_for_cycle();
}

void audio_jack_client::set_audio(hook* h)
{
    set_hook(audio, h);
}

void audio_jack_client::set_midi(hook* h)
{
    set_hook(midi, h);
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
