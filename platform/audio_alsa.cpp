/*
 * Implements the audio device interface over one ALSA PCM device, in the order the interface is
 * called. init opens the playback side, which must succeed, and the capture side, which may fail.
 * set_sample_rate records a rate both sides accept. create_buffers fixes each side to a period of
 * the block size and two periods of buffer, and gives each channel record pointers to its two half
 * buffers. start launches a thread that, block after block, reads capture into one half, calls
 * buffer_switch, writes that half to playback and flips halves. stop joins that thread before
 * dropping pending frames, so no buffer switch follows it.
 */
#include "platform/audio_alsa.h"

#include "platform/sample_convert.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tessaro
{

namespace
{

// Pairs an ALSA format with the sample type code of the sample conversions; open_side takes the
// first pair the device accepts.
struct native_format {
    snd_pcm_format_t format;
    int type;
};

// In order of preference: the widest integer formats first, as devices most
// often run natively in them.
const native_format native_formats[] = {
    {SND_PCM_FORMAT_S32_LE, st_int32_lsb},       {SND_PCM_FORMAT_S32_BE, st_int32_msb},
    {SND_PCM_FORMAT_S24_3LE, st_int24_lsb},      {SND_PCM_FORMAT_S24_3BE, st_int24_msb},
    {SND_PCM_FORMAT_S24_LE, st_int32_lsb24},     {SND_PCM_FORMAT_S24_BE, st_int32_msb24},
    {SND_PCM_FORMAT_S20_LE, st_int32_lsb20},     {SND_PCM_FORMAT_S20_BE, st_int32_msb20},
    {SND_PCM_FORMAT_S16_LE, st_int16_lsb},       {SND_PCM_FORMAT_S16_BE, st_int16_msb},
    {SND_PCM_FORMAT_FLOAT_LE, st_float32_lsb},   {SND_PCM_FORMAT_FLOAT_BE, st_float32_msb},
    {SND_PCM_FORMAT_FLOAT64_LE, st_float64_lsb}, {SND_PCM_FORMAT_FLOAT64_BE, st_float64_msb},
};

// A side reporting more channels than this is taken for a plug-in that accepts any count.
constexpr int max_channels = 32;
// Block sizes in frames: get_buffer_size offers powers of two within 16..8192 and prefers 256 when
// the device allows it.
constexpr snd_pcm_uframes_t smallest_block = 16, largest_block = 8192, usual_block = 256;

// Owns an ALSA parameter block, freed when the holder leaves scope, so every early return below
// releases it.
struct hw_params {
    snd_pcm_hw_params_t* p = nullptr;
    hw_params() { snd_pcm_hw_params_malloc(&p); }
    ~hw_params() { snd_pcm_hw_params_free(p); }
};

} // namespace

// Empty when ALSA gives no hint list; each hint string is heap-allocated by ALSA and freed after
// use.
std::vector<std::string> audio_alsa::device_names()
{
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0)
        return names;
    for (void** h = hints; *h; ++h) {
        char* n = snd_device_name_get_hint(*h, "NAME");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // Devices without IOID do both directions; capture-only ones cannot play.
        if (n && (!io || std::strcmp(io, "Output") == 0))
            names.emplace_back(n);
        std::free(n);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

// Stops the thread before the buffers go and closes the devices last, the same order as exit.
audio_alsa::~audio_alsa()
{
    stop();
    dispose_buffers();
    close_sides();
}

// On any failure the side's pcm is left null, which every other method reads as that side being
// absent.
bool audio_alsa::open_side(side& s, snd_pcm_stream_t stream)
{
    // Opened without waiting, so a device another program holds fails at once
    // instead of holding up the caller; reads and writes then block as usual.
    if (snd_pcm_open(&s.pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) {
        s.pcm = nullptr;
        return false;
    }
    // Back to blocking mode: the thread relies on blocking reads and writes to pace each block.
    if (snd_pcm_nonblock(s.pcm, 0) < 0) {
        snd_pcm_close(s.pcm);
        s.pcm = nullptr;
        return false;
    }
    hw_params hw;
    snd_pcm_hw_params_any(s.pcm, hw.p);
    // Only non-interleaved access is used, since each channel has its own buffer.
    if (snd_pcm_hw_params_test_access(s.pcm, hw.p, SND_PCM_ACCESS_RW_NONINTERLEAVED) < 0) {
        snd_pcm_close(s.pcm);
        s.pcm = nullptr;
        return false;
    }
    snd_pcm_hw_params_set_access(s.pcm, hw.p, SND_PCM_ACCESS_RW_NONINTERLEAVED);
    // Type 0 means no listed format was accepted; the check below then refuses the device.
    s.type = 0;
    for (const auto& f : native_formats)
        if (snd_pcm_hw_params_test_format(s.pcm, hw.p, f.format) == 0) {
            s.format = f.format;
            s.type = f.type;
            break;
        }
    // Example: a device offering 1..8 channels gets 8; a plug-in offering 1..10000 gets max(1, 2)
    // = 2.
    unsigned lo = 0, hi = 0;
    snd_pcm_hw_params_get_channels_min(hw.p, &lo);
    snd_pcm_hw_params_get_channels_max(hw.p, &hi);
    // A hardware device offers its channels; a plug-in device that takes any count gets a pair.
    s.channels = hi <= max_channels ? hi : std::max<unsigned>(lo, 2);
    if (s.type == 0 || s.channels < 1 || s.channels > max_channels) {
        snd_pcm_close(s.pcm);
        s.pcm = nullptr;
        return false;
    }
    s.sample_bytes = sample_type_bytes(s.type);
    return true;
}

// Nulls each closed pointer, so repeated calls close nothing twice.
void audio_alsa::close_sides()
{
    for (side* s : {&capture, &playback})
        if (s->pcm) {
            snd_pcm_close(s->pcm);
            s->pcm = nullptr;
        }
}

// Closes first so a second init reopens both sides; a missing capture side only zeroes its channel
// count.
int audio_alsa::init()
{
    close_sides();
    if (!open_side(playback, SND_PCM_STREAM_PLAYBACK))
        return audio_not_present;
    if (!open_side(capture, SND_PCM_STREAM_CAPTURE))
        capture.channels = 0;
    return audio_ok;
}

// Reports no inputs when the capture side is absent.
int audio_alsa::get_channels(int& inputs, int& outputs)
{
    if (!playback.pcm)
        return audio_not_present;
    inputs = capture.pcm ? capture.channels : 0;
    outputs = playback.channels;
    return audio_ok;
}

// Restricts a parameter block the way configure will (access, format, channels) to learn the
// device's period limits.
int audio_alsa::get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity)
{
    if (!playback.pcm)
        return audio_not_present;
    hw_params hw;
    snd_pcm_hw_params_any(playback.pcm, hw.p);
    snd_pcm_hw_params_set_access(playback.pcm, hw.p, SND_PCM_ACCESS_RW_NONINTERLEAVED);
    snd_pcm_hw_params_set_format(playback.pcm, hw.p, playback.format);
    snd_pcm_hw_params_set_channels(playback.pcm, hw.p, playback.channels);
    snd_pcm_uframes_t lo = 0, hi = 0;
    int dir = 0;
    snd_pcm_hw_params_get_period_size_min(hw.p, &lo, &dir);
    snd_pcm_hw_params_get_period_size_max(hw.p, &hi, &dir);
    // Offered sizes are powers of two between the device's limits.
    snd_pcm_uframes_t first = smallest_block;
    // Example: limits 100..4096 give first = 128, top = 4096, preferred = clamp(256, 128, 4096) =
    // 256.
    while (first < lo)
        first *= 2;
    const snd_pcm_uframes_t last = std::min(hi, largest_block);
    // No power of two fits, as when the device's smallest period exceeds 8192.
    if (first > last)
        return audio_invalid_mode;
    snd_pcm_uframes_t top = first;
    while (top * 2 <= last)
        top *= 2;
    minimum = static_cast<int>(first);
    maximum = static_cast<int>(top);
    preferred = static_cast<int>(std::clamp(usual_block, first, top));
    // In the ASIO convention, -1 means sizes step by powers of two.
    granularity = -1;
    return audio_ok;
}

// ALSA takes whole rates only: 44100.0 passes, 44100.5 gives audio_no_clock; every open side must
// accept the rate.
int audio_alsa::can_sample_rate(double r)
{
    if (!playback.pcm || r < 1 || r != static_cast<unsigned>(r))
        return audio_no_clock;
    for (side* s : {&playback, &capture}) {
        if (!s->pcm)
            continue;
        hw_params hw;
        snd_pcm_hw_params_any(s->pcm, hw.p);
        if (snd_pcm_hw_params_test_rate(s->pcm, hw.p, static_cast<unsigned>(r), 0) < 0)
            return audio_no_clock;
    }
    return audio_ok;
}

// Only records the rate; the devices take it when create_buffers configures them.
int audio_alsa::set_sample_rate(double r)
{
    const int result = can_sample_rate(r);
    if (result == audio_ok)
        rate = r;
    return result;
}

int audio_alsa::get_channel_info(int channel, bool is_input, audio_channel_info& info)
{
    const side& s = is_input ? capture : playback;
    if (!s.pcm || channel < 0 || channel >= s.channels)
        return audio_invalid_parameter;
    info.active = false;
    info.group = 0;
    info.type = s.type;
    // Channels are numbered from 1 in names, as in "<device> out 1".
    info.name = name + (is_input ? " in " : " out ") + std::to_string(channel + 1);
    return audio_ok;
}

// Fixes the period at exactly n frames; ALSA may move the buffer size from 2n, and playback's
// actual size is kept for latency and pacing.
bool audio_alsa::configure(side& s, int n)
{
    hw_params hw;
    snd_pcm_hw_params_any(s.pcm, hw.p);
    snd_pcm_uframes_t period = n;
    snd_pcm_uframes_t buffer = 2 * period;
    if (snd_pcm_hw_params_set_access(s.pcm, hw.p, SND_PCM_ACCESS_RW_NONINTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(s.pcm, hw.p, s.format) < 0 ||
        snd_pcm_hw_params_set_channels(s.pcm, hw.p, s.channels) < 0 ||
        snd_pcm_hw_params_set_rate(s.pcm, hw.p, static_cast<unsigned>(rate), 0) < 0 ||
        snd_pcm_hw_params_set_period_size(s.pcm, hw.p, period, 0) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(s.pcm, hw.p, &buffer) < 0 ||
        snd_pcm_hw_params(s.pcm, hw.p) < 0)
        return false;
    // Example: n = 256 with 4-byte samples gives each channel two zeroed halves of 1024 bytes.
    if (&s == &playback)
        buffer_frames = buffer;
    for (int h = 0; h < 2; ++h) {
        // The pointer lists are rebuilt because assign replaces the vectors they pointed into.
        s.halves[h].assign(s.channels, std::vector<unsigned char>(n * s.sample_bytes, 0));
        s.areas[h].clear();
        for (auto& channel : s.halves[h])
            s.areas[h].push_back(channel.data());
    }
    return true;
}

// Refused while buffers exist or before a rate is set; a capture side that rejects the setup is
// closed, leaving playback only.
int audio_alsa::create_buffers(audio_buffer_info* infos, int count, int n, audio_callbacks* cb)
{
    if (!playback.pcm || rate <= 0 || callbacks)
        return audio_invalid_mode;
    if (!configure(playback, n))
        return audio_invalid_mode;
    if (capture.pcm && !configure(capture, n)) {
        snd_pcm_close(capture.pcm);
        capture.pcm = nullptr;
    }
    for (int i = 0; i < count; ++i) {
        side& s = infos[i].is_input ? capture : playback;
        if (!s.pcm || infos[i].channel < 0 || infos[i].channel >= s.channels)
            return audio_invalid_parameter;
        for (int h = 0; h < 2; ++h)
            infos[i].buffers[h] = s.halves[h][infos[i].channel].data();
    }
    // Set only after every record checks out, so a failed call leaves no buffers registered.
    frames = n;
    callbacks = cb;
    return audio_ok;
}

// Input latency is one period; output is the whole playback buffer in frames.
int audio_alsa::get_latencies(int& input, int& output)
{
    if (!callbacks)
        return audio_not_present;
    input = frames;
    output = static_cast<int>(buffer_frames);
    return audio_ok;
}

int audio_alsa::start()
{
    if (!callbacks)
        return audio_not_present;
    if (running)
        return audio_ok;
    for (side* s : {&playback, &capture})
        if (s->pcm && snd_pcm_prepare(s->pcm) < 0)
            return audio_hw_malfunction;
    // One period of silence ahead of the first block.
    snd_pcm_writen(playback.pcm, playback.areas[1].data(), frames);
    // Set before the thread starts, or its loop would end at once.
    running = true;
    thread = std::thread([this] { run_thread(); });
    return audio_ok;
}

// Runs until stop clears running; blocking reads and writes normally set the pace.
void audio_alsa::run_thread()
{
    sched_param param{};
    param.sched_priority = 70;
    // SCHED_FIFO priority 70 for timely blocks.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); // refused without the right: runs as it is

    using clock = std::chrono::steady_clock;
    // Example: 256 frames at 48000 Hz is about 5.33 ms.
    const auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(frames / rate));
    auto deadline = clock::now();
    int half = 0;
    while (running.load(std::memory_order_relaxed)) {
        if (capture.pcm) {
            snd_pcm_sframes_t got = snd_pcm_readn(capture.pcm, capture.areas[half].data(), frames);
            // After an overrun the device is recovered and the read tried once more.
            if (got < 0 && snd_pcm_recover(capture.pcm, got, 1) == 0)
                got = snd_pcm_readn(capture.pcm, capture.areas[half].data(), frames);
            // Example: got = 100 of 256 with 4-byte samples zeroes each channel from byte 400; a
            // failed read zeroes the whole half.
            if (got < frames)
                for (auto& channel : capture.halves[half])
                    std::fill(channel.begin() + std::max<snd_pcm_sframes_t>(got, 0) * capture.sample_bytes,
                              channel.end(), 0);
        }
        callbacks->buffer_switch(half, true);
        snd_pcm_sframes_t put = snd_pcm_writen(playback.pcm, playback.areas[half].data(), frames);
        if (put < 0 && snd_pcm_recover(playback.pcm, put, 1) == 0)
            snd_pcm_writen(playback.pcm, playback.areas[half].data(), frames);
        // Counts every block handed on, whether or not the write succeeded.
        position.fetch_add(frames, std::memory_order_relaxed);
        half ^= 1;
        // A device that holds none of our samples after a write (the null
        // device) does not pace us: keep the block rate by the clock instead.
        deadline += period;
        const snd_pcm_sframes_t avail = snd_pcm_avail(playback.pcm);
        if (avail >= static_cast<snd_pcm_sframes_t>(buffer_frames))
            std::this_thread::sleep_until(deadline);
        else
            deadline = std::max(deadline, clock::now() - period);
    }
}

// The thread ends after its current block, so join can wait for one blocking read or write; drop
// then discards queued frames.
int audio_alsa::stop()
{
    if (!running)
        return audio_ok;
    running = false;
    if (thread.joinable())
        thread.join();
    for (side* s : {&playback, &capture})
        if (s->pcm)
            snd_pcm_drop(s->pcm);
    return audio_ok;
}

// Stops first so the thread no longer touches the halves; clearing callbacks lets create_buffers
// run again.
int audio_alsa::dispose_buffers()
{
    if (!callbacks)
        return audio_invalid_mode;
    stop();
    for (side* s : {&playback, &capture})
        for (auto& h : s->halves)
            h.clear();
    callbacks = nullptr;
    return audio_ok;
}

// Frames handed to the device since construction, with the steady clock in nanoseconds.
int audio_alsa::get_sample_position(std::int64_t& pos, std::int64_t& system_time)
{
    pos = position.load(std::memory_order_relaxed);
    system_time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    return audio_ok;
}

// The same sequence as the destructor.
void audio_alsa::exit()
{
    stop();
    dispose_buffers();
    close_sides();
}

} // namespace tessaro
