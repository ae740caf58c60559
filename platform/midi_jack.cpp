/*
 * Offers a JACK server's MIDI ports as a backend on the shared audio JACK client: each chosen
 * source or target gets a port of its own on that client, connected to the device's port. The
 * lists leave out the client's own ports and are taken on first request. Ports live in per-device
 * atomic slots that process reads in the JACK cycle, while opening and closing take the client's
 * hold and wait for a cycle before freeing a slot. When the server goes away, live_client retires
 * the dead client and acquires a new one, and joins made to a port by hand are remembered across
 * close and reopen.
 */
#include "platform/midi_jack.h"

#include "platform/race_check.h"

#include <jack/midiport.h>

#include <algorithm>

namespace tessaro
{

namespace
{

int message_length(std::uint32_t message)
{
    // Below 0xF0, statuses 0xC0 to 0xDF have two bytes and the rest three; above it, 0xF1 and 0xF3
    // have two, 0xF2 three, the others one. For example 0xC5 & 0xE0 = 0xC0, giving 2.
    const int status = message & 0xFF;
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    return status == 0xF2 ? 3 : 1;
}

} // namespace

midi_jack::midi_jack() : client(audio_jack_client::acquire())
{
    // Empty arrays until settle sizes them, so the destructor and lost always find arrays that
    // match the empty lists.
    inputs = std::make_unique<std::atomic<input*>[]>(0);
    outputs = std::make_unique<std::atomic<output*>[]>(0);
    // Without a client, now and ticks_per_second fall back to their defaults.
    if (client)
        clock = client.get();
}

// The devices are listed when first asked for: the start-up's listing of the client may still be
// running until then.
void midi_jack::settle()
{
    if (settled)
        return;
    // Set even without a client, so a missing server leaves empty lists for this backend's life.
    settled = true;
    if (!client)
        return;
    // Names starting with the client's own name and a colon are its own ports, which foreign
    // removes from both lists.
    std::string own;
    bool alive = false;
    {
        const auto held = client->hold();
        alive = client->alive();
        if (alive)
            own = std::string(jack_get_client_name(client->handle())) + ":";
    }
    auto foreign = [&own](std::vector<std::string> names) {
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&own](const std::string& n) { return n.compare(0, own.size(), own) == 0; }),
                    names.end());
        return names;
    };
    // A server gone since the start leaves no ports, as after a later loss.
    auto lists = alive ? client->first_midi_ports() : std::nullopt;
    // When no start-up listing is available and the client is alive, the ports are listed afresh
    // under the hold.
    if (const auto held = client->hold(); !lists && client->alive())
        lists = client->midi_port_lists();
    if (lists) {
        sources = foreign(std::move(lists->first));
        targets = foreign(std::move(lists->second));
    }
    inputs = std::make_unique<std::atomic<input*>[]>(sources.size());
    outputs = std::make_unique<std::atomic<output*>[]>(targets.size());
    client->set_midi(this);
}

std::vector<std::string> midi_jack::input_names()
{
    settle();
    return sources;
}

std::vector<std::string> midi_jack::output_names()
{
    settle();
    return targets;
}

midi_jack::~midi_jack()
{
    if (!client)
        return;
    // Detached from the client first, then every slot is closed.
    client->set_midi(nullptr);
    for (std::size_t d = 0; d < sources.size(); ++d)
        close_input(d);
    for (std::size_t d = 0; d < targets.size(); ++d)
        close_output(d);
}

bool midi_jack::live_client()
{
    if (client && client->alive())
        return true;
    // The slots are freed without JACK calls and the old client is kept in retired, not destroyed;
    // a new client is then acquired.
    if (client) {
        // The server went away: its ports went with it, and the dead client is left alone.
        client->set_midi(nullptr);
        drop_ports();
        retired.push_back(std::move(client));
    }
    server_gone = false;
    client = audio_jack_client::acquire();
    if (!client)
        return false;
    clock = client.get();
    client->set_midi(this);
    return true;
}

void midi_jack::drop_ports()
{
    // exchange empties each slot before it is freed, so process never reads a freed record through
    // it.
    for (std::size_t d = 0; d < sources.size(); ++d)
        delete inputs[d].exchange(nullptr);
    for (std::size_t d = 0; d < targets.size(); ++d)
        delete outputs[d].exchange(nullptr);
}

bool midi_jack::open_input(int d, input_callback callback)
{
    settle();
    // Opens only while a live client exists, which after a server loss may be a newly acquired
    // one.
    if (d < 0 || d >= static_cast<int>(sources.size()) || !live_client())
        return false;
    close_input(d);
    const auto held = client->hold();
    // The client may die between live_client and the hold, so it is checked again under the hold.
    if (!client->alive())
        return false;
    // Ports are numbered from 1: device 0 gets midi_in_1. The short name is also the key for
    // remembered joins.
    const std::string name = "midi_in_" + std::to_string(d + 1);
    jack_port_t* port =
        jack_port_register(client->handle(), name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port)
        return false;
    // A port that cannot reach its device is unregistered, so no unconnected port stays.
    if (jack_connect(client->handle(), sources[d].c_str(), jack_port_name(port)) != 0) {
        jack_port_unregister(client->handle(), port);
        return false;
    }
    make_hand_joins(port, true);
    // The slot is published last, so process sees the input only once it is connected.
    inputs[d].store(new input{port, std::move(callback)});
    return true;
}

void midi_jack::close_input(int d)
{
    if (!client || d < 0 || d >= static_cast<int>(sources.size()))
        return;
    input* in = inputs[d].exchange(nullptr);
    if (!in)
        return;
    // The slot was emptied before this wait, and the record is freed only after it.
    client->wait_for_cycle();
    const auto held = client->hold();
    if (client->alive()) {
        // The port's joins other than the device are remembered under its short name, so a later
        // open restores them.
        keep_hand_joins(in->port, sources[std::size_t(d)]);
        jack_port_unregister(client->handle(), in->port);
    }
    delete in;
}

bool midi_jack::open_output(int d, midi_output_ring* ring)
{
    settle();
    if (!ring || d < 0 || d >= static_cast<int>(targets.size()) || !live_client())
        return false;
    close_output(d);
    const auto held = client->hold();
    if (!client->alive())
        return false;
    const std::string name = "midi_out_" + std::to_string(d + 1);
    jack_port_t* port =
        jack_port_register(client->handle(), name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!port)
        return false;
    if (jack_connect(client->handle(), jack_port_name(port), targets[d].c_str()) != 0) {
        jack_port_unregister(client->handle(), port);
        return false;
    }
    make_hand_joins(port, false);
    // The ring is emptied before the slot is published, so messages left from an earlier open are
    // not sent.
    ring->drop_all();
    outputs[d].store(new output{port, ring});
    return true;
}

void midi_jack::close_output(int d)
{
    if (!client || d < 0 || d >= static_cast<int>(targets.size()))
        return;
    output* out = outputs[d].exchange(nullptr);
    if (!out)
        return;
    client->wait_for_cycle();
    const auto held = client->hold();
    if (client->alive()) {
        keep_hand_joins(out->port, targets[std::size_t(d)]);
        jack_port_unregister(client->handle(), out->port);
    }
    delete out;
}

void midi_jack::keep_hand_joins(jack_port_t* port, const std::string& device)
{
    std::vector<std::string> joins = client->joins_of(port);
    joins.erase(std::remove(joins.begin(), joins.end(), device), joins.end());
    // The short name stays the same on a new client, so the joins survive a client change.
    hand_joins[jack_port_short_name(port)] = std::move(joins);
}

void midi_jack::make_hand_joins(jack_port_t* port, bool is_input)
{
    const auto kept = hand_joins.find(jack_port_short_name(port));
    if (kept == hand_joins.end())
        return;
    const char* ours = jack_port_name(port);
    for (const std::string& other : kept->second) {
        if (is_input)
            jack_connect(client->handle(), other.c_str(), ours);
        else
            jack_connect(client->handle(), ours, other.c_str());
    }
}

// A port stays while its client lives and it is still joined to the device's port (a device whose
// client went away and came back is joined again by a fresh open).
bool midi_jack::keeps_input(int d) const
{
    if (d < 0 || d >= static_cast<int>(sources.size()) || !client)
        return false;
    const input* in = inputs[d].load();
    const auto held = client->hold();
    // Checked under the hold: a port unjoined from its device by hand counts as not kept, so open
    // closes it and connects again.
    return in && client->alive() && jack_port_connected_to(in->port, sources[d].c_str());
}

bool midi_jack::keeps_output(int d) const
{
    if (d < 0 || d >= static_cast<int>(targets.size()) || !client)
        return false;
    const output* out = outputs[d].load();
    const auto held = client->hold();
    return out && client->alive() && jack_port_connected_to(out->port, targets[d].c_str());
}

bool midi_jack::lost() const
{
    // True only while the server is flagged gone and some slot still holds a port; after
    // live_client drops the ports, it reads false.
    if (!server_gone.load())
        return false;
    for (std::size_t d = 0; d < sources.size(); ++d)
        if (inputs[d].load())
            return true;
    for (std::size_t d = 0; d < targets.size(); ++d)
        if (outputs[d].load())
            return true;
    return false;
}

std::int64_t midi_jack::now()
{
    const audio_jack_client* c = clock.load();
    return c ? c->frame_time() : 0;
}

std::int64_t midi_jack::ticks_per_second()
{
    const audio_jack_client* c = clock.load();
    return c ? static_cast<std::int64_t>(c->rate()) : 1000;
}

void midi_jack::process(jack_nframes_t frames)
{
    // Input events are stamped start plus their offset, on the same frame clock that now reads.
    const std::int64_t start = audio_jack_client::cycle_frame_time();
    for (std::size_t d = 0; d < sources.size(); ++d) {
        input* in = inputs[d].load();
        if (!in)
            continue;
        void* buffer = jack_port_get_buffer(in->port, frames);
        buffer_taken(buffer);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            // System exclusive and other long messages are not short messages: skipped.
            if (jack_midi_event_get(&event, buffer, i) == 0 && event.size >= 1 && event.size <= 3)
                in->callback(event.buffer, static_cast<int>(event.size), start + event.time);
        }
        buffer_handed_on(buffer);
    }
    const std::int64_t end = start + frames;
    for (std::size_t d = 0; d < targets.size(); ++d) {
        output* out = outputs[d].load();
        if (!out)
            continue;
        void* buffer = jack_port_get_buffer(out->port, frames);
        buffer_taken(buffer);
        jack_midi_clear_buffer(buffer);
        // Messages due in this cycle at their frame, late ones at the first free frame;
        // JACK wants the frames of one buffer in order.
        jack_nframes_t last = 0;
        while (const midi_output_message* m = out->ring->front()) {
            // The ring is read in order and stops at the first message due at or after this
            // cycle's end.
            if (m->time >= end)
                break;
            // A frame never falls below the previous one: with start 1000, times 990, 1004 and
            // 1002 land at frames 0, 4 and 4.
            const std::int64_t at = std::max<std::int64_t>(m->time - start, last);
            last = static_cast<jack_nframes_t>(at);
            const unsigned char bytes[3] = {static_cast<unsigned char>(m->message),
                                            static_cast<unsigned char>(m->message >> 8),
                                            static_cast<unsigned char>(m->message >> 16)};
            // The packed message is unpacked low byte first, and message_length sets how many of
            // the three bytes go out.
            jack_midi_event_write(buffer, last, bytes, message_length(m->message));
            out->ring->pop();
        }
        buffer_handed_on(buffer);
    }
}

} // namespace tessaro
