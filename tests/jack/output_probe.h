#pragma once
// A JACK client of the tests that reads the program's output: the loudest sample of two audio
// inputs, and each MIDI event with its frame in its cycle, its absolute frame and its frame
// counted over the cycles the probe ran.
#include "platform/race_check.h"
#include "tests/jack/jack_server.h"
#include "tests/jack/peak_meter.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tessaro::test
{

struct output_probe {
    struct event {
        int frame;      // in its cycle
        long long time; // absolute
        long long run;  // counted over the cycles run
        std::array<unsigned char, 3> bytes;
    };
    // Whether b comes `frames` after a, to within `tolerance`, by the server's clock or by the
    // cycles the probe ran. On a busy machine the server skips cycles: its clock moves on over
    // them while the program's song position stays, and the count of cycles run keeps to the song
    // position, but for the few cycles by which an event can come late.
    static bool apart(const event& a, const event& b, double frames, double tolerance)
    {
        return std::fabs(double(b.time - a.time) - frames) <= tolerance ||
               std::fabs(double(b.run - a.run) - frames) <= tolerance;
    }
    jack_client_t* client = nullptr;
    jack_port_t* audio[2] = {nullptr, nullptr};
    jack_port_t* midi = nullptr;
    peak_meter peak;
    std::array<event, 512> events{};
    std::atomic<int> event_count{0};
    // The frames of the cycles run so far.
    long long frames_run = 0;

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<output_probe*>(self);
        for (jack_port_t* port : me->audio) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(port, n));
            buffer_taken(in);
            me->peak.hear(std::span(in, n));
            buffer_handed_on(in);
        }
        const long long base = jack_last_frame_time(me->client);
        const long long run = me->frames_run;
        me->frames_run += n;
        void* buffer = jack_port_get_buffer(me->midi, n);
        buffer_taken(buffer);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t e;
            const int slot = me->event_count.load(std::memory_order_relaxed);
            if (jack_midi_event_get(&e, buffer, i) != 0 || slot >= int(me->events.size()))
                continue;
            event& out = me->events[std::size_t(slot)];
            out.frame = int(e.time);
            out.time = base + e.time;
            out.run = run + e.time;
            out.bytes = {};
            std::copy_n(e.buffer, std::min<std::size_t>(e.size, 3), out.bytes.begin());
            me->event_count.store(slot + 1, std::memory_order_release);
        }
        buffer_handed_on(buffer);
        return 0;
    }

    // Opens and activates the client with the ports in_1, in_2 and midi_in.
    bool open()
    {
        client = open_client("tessaro_probe");
        if (!client)
            return false;
        for (int c = 0; c < 2; ++c)
            audio[c] = jack_port_register(client, ("in_" + std::to_string(c + 1)).c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        midi = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &output_probe::process, this);
        return jack_activate(client) == 0;
    }

    // The events from the one numbered `from` on.
    std::vector<event> received(int from = 0) const
    {
        const int n = event_count.load(std::memory_order_acquire);
        return std::vector<event>(events.begin() + std::min(from, n), events.begin() + n);
    }

    // The events from the one numbered `from` on as text ("90 3c 64, 80 3c 00"), for a test's
    // report of what the probe heard by its deadline.
    std::string heard(int from = 0) const
    {
        std::string text;
        char b[16];
        for (const auto& e : received(from)) {
            std::snprintf(b, sizeof b, "%02x %02x %02x", e.bytes[0], e.bytes[1], e.bytes[2]);
            text += (text.empty() ? "" : ", ") + std::string(b);
        }
        return text.empty() ? "nothing" : text;
    }

    ~output_probe()
    {
        if (client)
            jack_client_close(client);
    }
};

} // namespace tessaro::test
