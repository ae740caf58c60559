#pragma once
// A JACK client of the tests on the program's other side: it plays a constant into two audio
// outputs, keeps the last sample and the peak of two audio inputs, sends one short MIDI message on
// request and keeps the MIDI messages that reach its MIDI input with the frame of their cycle.
#include "platform/race_check.h"
#include "tests/jack/jack_server.h"
#include "tests/jack/peak_meter.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test
{

// Polls the condition until it holds or the time is up; its last value.
template <class F> bool wait_for(F done, int timeout_ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

struct jack_probe {
    struct event {
        int frame = 0;
        std::array<unsigned char, 3> bytes{};
    };

    jack_client_t* client = nullptr;
    jack_port_t* sources[2] = {nullptr, nullptr};
    jack_port_t* sinks[2] = {nullptr, nullptr};
    jack_port_t* midi_out = nullptr;
    jack_port_t* midi_in = nullptr;
    std::atomic<float> last[2] = {0.0f, 0.0f};
    peak_meter peak[2];
    // The message waiting to be sent (status in the low byte), 0 when none.
    std::atomic<std::uint32_t> message{0};
    std::array<event, 256> events{};
    std::atomic<int> event_count{0};

    static int message_length(std::uint32_t m)
    {
        const unsigned status = m & 0xFF;
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    }

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<jack_probe*>(self);
        for (int c = 0; c < 2; ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(me->sources[c], n));
            buffer_taken(out);
            std::fill(out, out + n, 0.25f);
            buffer_handed_on(out);
            const auto* in = static_cast<const float*>(jack_port_get_buffer(me->sinks[c], n));
            buffer_taken(in);
            me->peak[c].hear(std::span(in, n));
            me->last[c] = in[n - 1];
            buffer_handed_on(in);
        }
        void* out = jack_port_get_buffer(me->midi_out, n);
        buffer_taken(out);
        jack_midi_clear_buffer(out);
        if (const std::uint32_t m = me->message.load()) {
            const unsigned char bytes[] = {static_cast<unsigned char>(m), static_cast<unsigned char>(m >> 8),
                                           static_cast<unsigned char>(m >> 16)};
            jack_midi_event_write(out, 10, bytes, std::size_t(message_length(m)));
            me->message = 0;
        }
        buffer_handed_on(out);
        void* in = jack_port_get_buffer(me->midi_in, n);
        buffer_taken(in);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t e;
            const int slot = me->event_count.load(std::memory_order_relaxed);
            if (slot >= int(me->events.size()) || jack_midi_event_get(&e, in, i) != 0)
                continue;
            event& kept = me->events[std::size_t(slot)];
            kept.frame = int(e.time);
            kept.bytes = {};
            std::copy_n(e.buffer, std::min<std::size_t>(e.size, 3), kept.bytes.begin());
            me->event_count.store(slot + 1, std::memory_order_release);
        }
        buffer_handed_on(in);
        return 0;
    }

    // Opens and activates the client (waiting for a server that is still starting) with the ports
    // out_1, out_2, in_1, in_2, midi_out and midi_in.
    bool open(const char* name = "tessaro_probe")
    {
        client = open_client(name);
        if (!client)
            return false;
        for (int c = 0; c < 2; ++c) {
            const std::string n = std::to_string(c + 1);
            sources[c] = jack_port_register(client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsOutput, 0);
            sinks[c] =
                jack_port_register(client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        midi_out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        midi_in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &jack_probe::process, this);
        return jack_activate(client) == 0;
    }

    // Sends the message in the next cycle; true once a cycle has taken it. A connection the
    // program has just made reaches the server's running graph some cycles later on a busy
    // machine: the message waits for it (a while, then goes anyway).
    bool send(std::uint32_t m, int connection_wait_ms = 2000)
    {
        wait_for([this] { return jack_port_connected(midi_out) > 0; }, connection_wait_ms);
        message = m;
        return wait_for([this] { return message.load() == 0; });
    }

    std::vector<event> received() const
    {
        const int n = event_count.load(std::memory_order_acquire);
        return std::vector<event>(events.begin(), events.begin() + n);
    }

    // The full names of the probe's ports.
    std::string name_of(jack_port_t* port) const { return jack_port_name(port); }

    // Connects the two ports once both exist (the program registers its ports as it starts).
    ::testing::AssertionResult connect(const std::string& from, const std::string& to,
                                       int timeout_ms = 60000) const
    {
        return connect_ports(client, from, to, timeout_ms);
    }

    // Whether a port of that full name exists now.
    bool has_port(const std::string& name) const
    {
        return jack_port_by_name(client, name.c_str()) != nullptr;
    }

    // Closes the client; a client cannot be closed once its server is gone, so before that.
    void close()
    {
        if (client)
            jack_client_close(client);
        client = nullptr;
    }

    // Forgets the client of a server that went away without closing it: libjack frees it at the
    // process's next client open, after which its handle must not be touched.
    void abandon() { client = nullptr; }

    ~jack_probe() { close(); }
};

// Abandons the probe of a server that went away and keeps it until the process ends: libjack's
// thread of the dead client is never joined, so nothing orders its last use of the probe before
// a free.
inline void abandon(std::unique_ptr<jack_probe> probe)
{
    static auto* kept = new std::vector<std::unique_ptr<jack_probe>>;
    probe->abandon();
    kept->push_back(std::move(probe));
}

} // namespace tessaro::test
