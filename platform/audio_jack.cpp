/*
 * Presents a JACK client as an audio backend. init reads the server's physical port lists, and
 * create_buffers registers one JACK port per channel record. start hands this object to the client
 * so that process runs each cycle, pointing both halves of every record at its port buffer and
 * calling the host's buffer switch. The block size is shared through frames: a change sets it to
 * 0, so cycles go silent until the host has rebuilt its buffers. dispose_buffers saves each port's
 * connections under its short name, and the next start reconnects from them before falling back to
 * physical ports.
 */
#include "platform/audio_jack.h"

#include "platform/race_check.h"
#include "platform/sample_convert.h"

#include <chrono>
#include <cstring>
#include <tuple>

namespace tessaro
{

std::unique_ptr<audio_jack> audio_jack::create(jack_port_joins* kept)
{
    auto client = audio_jack_client::acquire();
    if (!client)
        return nullptr;
    return std::unique_ptr<audio_jack>(new audio_jack(std::move(client), kept));
}

audio_jack::~audio_jack()
{
    stop();
    dispose_buffers();
}

int audio_jack::init()
{
    // Capture ports are the server's outputs, playback ports its inputs.
    if (auto first = client->first_audio_ports()) {
        // A ready port list is used as it is; otherwise the lists are read under the client's
        // hold.
        std::tie(physical_inputs, physical_outputs) = std::move(*first);
        return client->alive() ? audio_ok : audio_not_present;
    }
    const auto held = client->hold();
    if (!client->alive())
        return audio_not_present;
    std::tie(physical_inputs, physical_outputs) = client->audio_port_lists();
    return audio_ok;
}

int audio_jack::get_channels(int& inputs, int& outputs)
{
    if (!client->alive())
        return audio_not_present;
    // Without physical ports there are still two channels for other clients to join.
    inputs = physical_inputs.empty() ? 2 : static_cast<int>(physical_inputs.size());
    outputs = physical_outputs.empty() ? 2 : static_cast<int>(physical_outputs.size());
    return audio_ok;
}

int audio_jack::get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity)
{
    const auto held = client->hold();
    if (!client->alive())
        return audio_not_present;
    // JACK's single buffer size serves as minimum, maximum and preferred, and granularity -1 makes
    // the host's power-of-two list hold just that size.
    minimum = maximum = preferred = static_cast<int>(jack_get_buffer_size(client->handle()));
    granularity = -1;
    return audio_ok;
}

int audio_jack::can_sample_rate(double rate)
{
    // Only the server's own rate is accepted, so set_sample_rate changes nothing.
    return client->alive() && rate == client->rate() ? audio_ok : audio_no_clock;
}

int audio_jack::set_sample_rate(double rate)
{
    return can_sample_rate(rate);
}

bool audio_jack::fixed_sample_rate(double& rate)
{
    if (!client->alive())
        return false;
    rate = client->rate();
    return true;
}

int audio_jack::get_channel_info(int channel, bool is_input, audio_channel_info& info)
{
    int inputs = 0, outputs = 0;
    if (get_channels(inputs, outputs) != audio_ok || channel < 0 || channel >= (is_input ? inputs : outputs))
        return audio_invalid_parameter;
    const auto& physical = is_input ? physical_inputs : physical_outputs;
    info.active = false;
    // A channel counts as active when one of the registered port records has its direction and
    // number.
    for (int i = 0; i < static_cast<int>(ports.size()); ++i)
        if (infos[i].is_input == is_input && infos[i].channel == channel)
            info.active = true;
    info.group = 0;
    info.type = st_float32_lsb;
    // Channels without a physical port are named from 1, so output channel 2 with no physical port
    // is named "out_3".
    info.name = channel < static_cast<int>(physical.size())
                    ? physical[channel]
                    : (is_input ? "in_" : "out_") + std::to_string(channel + 1);
    return audio_ok;
}

int audio_jack::create_buffers(audio_buffer_info* records, int count, int n, audio_callbacks* cb)
{
    const auto held = client->hold();
    if (!client->alive())
        return audio_not_present;
    // Buffers can be made only once per disposal, and only at the server's current size.
    if (!ports.empty() || n != static_cast<int>(jack_get_buffer_size(client->handle())))
        return audio_invalid_mode;
    for (int i = 0; i < count; ++i) {
        const auto& r = records[i];
        const std::string name = (r.is_input ? "in_" : "out_") + std::to_string(r.channel + 1);
        jack_port_t* port = jack_port_register(client->handle(), name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                               r.is_input ? JackPortIsInput : JackPortIsOutput, 0);
        // When a registration is refused, every port registered so far is removed again, leaving
        // no ports.
        if (!port) {
            for (jack_port_t* p : ports)
                jack_port_unregister(client->handle(), p);
            ports.clear();
            return audio_no_memory;
        }
        ports.push_back(port);
    }
    infos = records;
    frames.store(n);
    callbacks = cb;
    return audio_ok;
}

int audio_jack::get_latencies(int& input, int& output)
{
    if (ports.empty() && !infos)
        return audio_not_present;
    input = output = frames.load();
    return audio_ok;
}

int audio_jack::start()
{
    const auto held = client->hold();
    if (!client->alive() || !callbacks)
        return audio_not_present;
    if (!started) {
        client->set_audio(this);
        started = true;
        connect_ports();
    }
    // A change notified before the hook was set is caught here.
    if (static_cast<int>(jack_get_buffer_size(client->handle())) != frames.load())
        block_size_changed(jack_get_buffer_size(client->handle()));
    return audio_ok;
}

void audio_jack::connect_ports()
{
    // The joins mutex is held over the whole loop, so keep_connections cannot rewrite the saved
    // lists in the meantime.
    std::unique_lock<std::mutex> hold;
    if (joins)
        hold = std::unique_lock<std::mutex>(joins->mutex);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const bool is_input = infos[i].is_input;
        const char* ours = jack_port_name(ports[i]);
        // A refused connection (a port gone since) leaves ours for the user to join by hand.
        auto join = [&](const std::string& other) {
            if (is_input)
                jack_connect(client->handle(), other.c_str(), ours);
            else
                jack_connect(client->handle(), ours, other.c_str());
        };
        // Saved connections replace the physical default: a port that has an entry, even an empty
        // one, joins only those ports.
        if (joins) {
            const auto before = joins->ports.find(jack_port_short_name(ports[i]));
            if (before != joins->ports.end()) {
                for (const std::string& other : before->second)
                    join(other);
                continue;
            }
        }
        const auto& physical = is_input ? physical_inputs : physical_outputs;
        if (infos[i].channel < static_cast<int>(physical.size()))
            join(physical[std::size_t(infos[i].channel)]);
    }
}

void audio_jack::keep_connections()
{
    if (!joins)
        return;
    std::lock_guard<std::mutex> hold(joins->mutex);
    for (jack_port_t* p : ports)
        joins->ports[jack_port_short_name(p)] = client->joins_of(p);
}

int audio_jack::stop()
{
    if (started) {
        client->set_audio(nullptr);
        started = false;
    }
    return audio_ok;
}

int audio_jack::dispose_buffers()
{
    if (!callbacks)
        return audio_invalid_mode;
    // Stopping first removes the audio hook before any port is unregistered.
    stop();
    // A dead client's ports went with its server.
    const auto held = client->hold();
    if (client->alive()) {
        keep_connections();
        for (jack_port_t* p : ports)
            jack_port_unregister(client->handle(), p);
    }
    ports.clear();
    infos = nullptr;
    callbacks = nullptr;
    return audio_ok;
}

int audio_jack::get_sample_position(std::int64_t& pos, std::int64_t& system_time)
{
    pos = position.load(std::memory_order_relaxed);
    // The system time is steady-clock nanoseconds taken at this call, not the time of the cycle.
    system_time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    return audio_ok;
}

void audio_jack::server_lost()
{
    if (callbacks)
        callbacks->device_lost();
}

void audio_jack::block_size_changed(jack_nframes_t n)
{
    // No cycle runs during the change; the host rebuilds its buffers here, off
    // the audio thread, and the next cycle runs the new size.
    std::lock_guard<std::mutex> hold(resize_mutex);
    // A change to the size already in use, or one that comes before any buffers exist, does
    // nothing.
    if (!callbacks || static_cast<int>(n) == frames.load())
        return;
    // Cycles from here on are silent; one already running is waited for.
    frames.store(0);
    client->wait_for_cycle();
    callbacks->block_size_changed(static_cast<int>(n));
    // The new size is stored last, so the next cycle that matches it finds the rebuilt buffers.
    frames.store(static_cast<int>(n));
}

void audio_jack::process(jack_nframes_t n)
{
    if (static_cast<int>(n) != frames.load()) {
        // A size the host's buffers are not made for (during a change): silence.
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (!infos[i].is_input) {
                void* out = jack_port_get_buffer(ports[i], n);
                buffer_taken(out);
                std::memset(out, 0, n * sizeof(float));
                buffer_handed_on(out);
            }
        return;
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Both halves point at the same port buffer, so buffer_switch with index 0 reads the
        // inputs and writes the outputs in place.
        infos[i].buffers[0] = infos[i].buffers[1] = jack_port_get_buffer(ports[i], n);
        buffer_taken(infos[i].buffers[0]);
    }
    callbacks->buffer_switch(0, true);
    for (std::size_t i = 0; i < ports.size(); ++i)
        buffer_handed_on(infos[i].buffers[0]);
    // Position counts frames of processed cycles only; silent cycles leave it unchanged.
    position.fetch_add(n, std::memory_order_relaxed);
}

} // namespace tessaro
