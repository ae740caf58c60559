/*
 * Plays back a scripted audio device: each call returns the result its script names, and output
 * values are written only when that result is audio_ok. The fake reads the list's script by
 * reference, so a test can change the script after loading. create_buffers holds both half buffers
 * of every record, and run_blocks stands in for the device thread by calling the registered buffer
 * switch.
 */
#include "platform/audio_fake.h"

#include "platform/sample_convert.h"

#include <algorithm>

namespace tessaro
{

int audio_fake::get_channels(int& inputs, int& outputs)
{
    if (script.channels_result == audio_ok) {
        inputs = script.inputs;
        outputs = script.outputs;
    }
    return script.channels_result;
}

int audio_fake::get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity)
{
    if (script.buffer_size_result == audio_ok) {
        minimum = script.minimum;
        maximum = script.maximum;
        preferred = script.preferred;
        granularity = script.granularity;
    }
    return script.buffer_size_result;
}

int audio_fake::can_sample_rate(double r)
{
    // Only exact matches in the script's rates pass; 44100.5, for example, gets rate_error.
    return std::find(script.rates.begin(), script.rates.end(), r) != script.rates.end() ? audio_ok
                                                                                        : script.rate_error;
}

int audio_fake::set_sample_rate(double r)
{
    const int result = can_sample_rate(r);
    if (result == audio_ok)
        rate = r;
    return result;
}

int audio_fake::output_ready()
{
    // output_ready_calls counts only answered calls, so with output_ready off it stays 0.
    if (!script.output_ready)
        return audio_not_present;
    ++output_ready_calls;
    return audio_ok;
}

int audio_fake::get_channel_info(int channel, bool is_input, audio_channel_info& info)
{
    // Channels past the scripted counts fail, as do the listed (is_input, channel) pairs. Names
    // count from 1, so input 0 is "Fake In 1".
    if (channel < 0 || channel >= (is_input ? script.inputs : script.outputs) ||
        script.failing_channels.count({is_input, channel}))
        return audio_invalid_parameter;
    info.active = false;
    info.group = 0;
    info.type = is_input ? script.input_type : script.output_type;
    info.name = (is_input ? "Fake In " : "Fake Out ") + std::to_string(channel + 1);
    return audio_ok;
}

int audio_fake::create_buffers(audio_buffer_info* records, int count, int n, audio_callbacks* cb)
{
    if (script.create_buffers_result != audio_ok)
        return script.create_buffers_result;
    infos.clear();
    for (auto& half : storage)
        half.clear();
    // Each record gets two zeroed halves of n times the sample type's byte size. The records
    // themselves are kept by pointer in infos, so the caller's array must outlive them.
    for (int i = 0; i < count; ++i) {
        const int type = records[i].is_input ? script.input_type : script.output_type;
        for (int half = 0; half < 2; ++half) {
            storage[half].emplace_back(n * sample_type_bytes(type), 0);
            records[i].buffers[half] = storage[half].back().data();
        }
        infos.push_back(&records[i]);
    }
    frames = n;
    callbacks = cb;
    return audio_ok;
}

int audio_fake::get_latencies(int& input, int& output)
{
    if (script.latencies_result == audio_ok) {
        input = script.input_latency;
        output = script.output_latency;
    }
    return script.latencies_result;
}

int audio_fake::start()
{
    if (script.start_result == audio_ok)
        started = true;
    return script.start_result;
}

int audio_fake::stop()
{
    started = false;
    return script.stop_result;
}

int audio_fake::dispose_buffers()
{
    if (!callbacks)
        return audio_invalid_mode;
    infos.clear();
    for (auto& half : storage)
        half.clear();
    callbacks = nullptr;
    return script.dispose_result;
}

int audio_fake::get_sample_position(std::int64_t& pos, std::int64_t& system_time)
{
    pos = position;
    system_time = 0;
    return started ? audio_ok : audio_sp_not_advancing;
}

void audio_fake::run_blocks(int n)
{
    // Stops early once the fake is stopped or its buffers are disposed. Position advances by
    // frames each block, so 3 blocks of 256 add 768.
    for (int i = 0; i < n && started && callbacks; ++i) {
        callbacks->buffer_switch(next_half, false);
        next_half ^= 1;
        position += frames;
    }
}

audio_backend* audio_fake_list::load(const std::string& name)
{
    // The previous fake is dropped before any new load, so a failed load leaves no current
    // backend.
    loaded.reset();
    loads.push_back(name);
    if (script.load_fails || std::find(driver_names.begin(), driver_names.end(), name) == driver_names.end())
        return nullptr;
    loaded = std::make_unique<audio_fake>(script);
    return loaded.get();
}

} // namespace tessaro
