/*
 * Drives one loaded audio backend through its life on the GUI thread and serves its callbacks on
 * the device thread. run loads the driver that the settings index names. init then reads channels
 * and buffer sizes and sets the rate, and start builds channel masks from the settings, makes
 * float buffers and starts the device. Each buffer switch converts the device's input halves to
 * float, runs the engine and converts the outputs back. Every step logs through write, and a
 * failing step leaves its reason in failure.
 */
#include "platform/audio_driver_imp.h"

#include "platform/sample_convert.h"
#include "platform/utf.h"

#include <cstdarg>
#include <cstdio>

namespace tessaro
{

namespace
{

constexpr int port_count = 32;

// Sets bit c for each channel index c below both channels and 32 that appears among the first 32
// port entries; duplicates and out-of-range entries add nothing. For 4 channels and ports {1, 3,
// 7, 1} the mask is 0b1010.
std::uint32_t make_mask(int channels, const std::vector<int>& ports)
{
    std::uint32_t mask = 0;
    // Only channels 0 to 31 can be used, and only the first 32 ports exist.
    const int count = std::min<int>(ports.size(), port_count);
    for (int c = 0; c < channels && c < 32; ++c)
        for (int p = 0; p < count; ++p)
            if (ports[p] == c)
                mask |= 1u << c;
    return mask;
}

std::string mask_text(std::uint32_t mask)
{
    std::string text;
    for (int c = 31; c >= 0; --c)
        text += (mask >> c) & 1 ? '1' : '0';
    return text;
}

// Each pass clears the lowest set bit, so 0b1010 takes two passes.
int mask_count(std::uint32_t mask)
{
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

} // namespace

audio_driver_imp::audio_driver_imp(audio_driver* owner, std::unique_ptr<audio_driver_list> list,
                                   audio_settings_ref settings, log_sink log, audio_engine* engine)
    : owner(owner), list(std::move(list)), settings(settings), log(std::move(log)), engine(engine)
{
    if (this->list) {
        for (const auto& name : this->list->names())
            driver_names.push_back(from_utf8(name));
    } else {
        driver_names.push_back(L"Host");
    }
}

// Teardown runs stop, exit, remove and free_buffers in that order, so the device stops before its
// buffers are disposed and before the backend is released.
audio_driver_imp::~audio_driver_imp()
{
    // A device its owner stopped already is not stopped (and logged) twice.
    if (!stopped)
        stop();
    exit();
    remove();
    free_buffers();
}

// Formats into a 512-byte stack buffer first. A longer message is formatted again into a string of
// the exact length, which needs the va_copy because the first vsnprintf used up args. A
// 600-character message gives n = 600, a 601-byte string, and a final resize to 600 that drops the
// terminator. Encoding errors log nothing.
void audio_driver_imp::write(const char* fmt, ...)
{
    if (!log)
        return;
    char small[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        log(std::string(small, n));
        return;
    }
    std::string text(n + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, again);
    va_end(again);
    text.resize(n);
    log(text);
}

std::string audio_driver_imp::label() const
{
    return settings_names_listed_driver() ? to_utf8(driver_names[std::size_t(settings.audio_driver)])
                                          : std::string("audio");
}

void audio_driver_imp::fail(const char* reason)
{
    write("FAILED\n");
    failure = label() + ": " + reason + ".";
}

bool audio_driver_imp::settings_names_listed_driver() const
{
    return settings.audio_driver >= 0 && settings.audio_driver < static_cast<int>(driver_names.size());
}

void audio_driver_imp::release()
{
    if (list)
        list->remove_current();
    backend = nullptr;
}

void audio_driver_imp::run()
{
    // Every flag of the previous run is cleared first, so a failing load leaves the format
    // stopped, the lost flag cleared and only this run's reason in failure.
    format.running = false;
    device_gone = false;
    stopped = false;
    failure.clear();
    write("audio_driver_imp::run()\n");
    for (std::size_t i = 0; i < driver_names.size(); ++i)
        write(" %d:%s\n", static_cast<int>(i), to_utf8(driver_names[i]).c_str());

    write(" load %d : ", settings.audio_driver);
    // The index comes from the settings file: anything outside the list fails the load.
    backend = nullptr;
    // With no list the backend stays null, so choosing the plug-in build's "Host" entry always
    // ends below with "Host: it is not there."
    if (list && settings_names_listed_driver())
        backend = list->load(to_utf8(driver_names[settings.audio_driver]));
    if (!backend) {
        if (settings_names_listed_driver()) {
            const std::string reason = list ? list->load_error(label()) : std::string("it is not there");
            write("FAILED (%s)\n", reason.c_str());
            failure = label() + ": " + reason + ".";
        } else {
            write("FAILED\n");
            failure = "No audio driver is chosen.";
        }
        // A listed device that fails to load keeps its choice, so that it runs again once the
        // device is back; an index that names no listed device can never load and is dropped.
        if (!settings_names_listed_driver())
            settings.audio_driver = -1;
        return;
    }
    write("OK\n");
    if (init())
        start();
}

bool audio_driver_imp::init()
{
    write(" init()\n");
    input_channels.clear();
    output_channels.clear();

    write("  %s init : ", label().c_str());
    if (!backend || !audio_succeeded(backend->init())) {
        fail("it could not be initialised");
        return false;
    }
    write("OK\n");

    int inputs = 0, outputs = 0;
    write("  %s get channels : ", label().c_str());
    if (!audio_succeeded(backend->get_channels(inputs, outputs))) {
        fail("it reports no channels");
        release();
        return false;
    }
    write("OK (in=%d, out=%d)\n", inputs, outputs);

    write("  %s get buffer size : ", label().c_str());
    if (!audio_succeeded(backend->get_buffer_size(minimum, maximum, preferred, granularity))) {
        fail("it reports no buffer sizes");
        release();
        return false;
    }
    write("OK (min=%d, max=%d, pref=%d, gran=%d)\n", minimum, maximum, preferred, granularity);

    // Keeps the settings' block size only if the device offers it. With granularity -1 the offers
    // are the powers of two from minimum: for 64 to 2048, 256 is kept and 300 becomes preferred.
    // With a positive granularity the size must lie in range on a step: with minimum 64 and step
    // 32, 160 is kept, since (160 - 64) % 32 is 0. Granularity 0 keeps nothing.
    int b = settings.block_size;
    bool keep = false;
    if (granularity == -1) {
        for (long long size = minimum; minimum > 0 && size <= maximum; size *= 2)
            if (size == b)
                keep = true;
    } else if (granularity > 0) {
        keep = minimum <= b && b <= maximum && (b - minimum) % granularity == 0;
    }
    if (!keep)
        b = preferred;
    format.block_size = b;
    write("  calculated blocksize = %d\n", b);

    // Settings outside 8000 to 192400 Hz fall back to 44100, and so does NaN, which fails both
    // comparisons.
    double rate = settings.sample_rate;
    if (!(rate >= 8000 && rate <= 192400))
        rate = 44100;
    // A device whose rate is its server's runs at that rate whatever the settings hold.
    if (double fixed = 0; backend->fixed_sample_rate(fixed) && fixed > 0)
        rate = fixed;
    write("  %s set sample rate (%.0f) : ", label().c_str(), rate);
    int result = backend->set_sample_rate(rate);
    // A refused rate gets one more try at 48000, but only for a listed driver, and the second
    // result decides.
    if (!audio_succeeded(result) && settings_names_listed_driver()) {
        rate = 48000;
        write("  %s set sample rate (%.0f) : ", label().c_str(), rate);
        result = backend->set_sample_rate(rate);
    }
    if (!audio_succeeded(result)) {
        write("FAILED (%X)\n", static_cast<unsigned>(result));
        failure = label() + ": it cannot run at the sample rate.";
        release();
        return false;
    }
    write("OK\n");
    format.sample_rate = rate;

    write("  %s output ready : ", label().c_str());
    post_output = audio_succeeded(backend->output_ready());
    write("%d\n", post_output ? 1 : 0);

    for (int direction = 0; direction < 2; ++direction) {
        const bool is_input = direction == 0;
        const int count = is_input ? inputs : outputs;
        auto& records = is_input ? input_channels : output_channels;
        write(is_input ? "  Inputs : (%d)\n" : "  Outputs : (%d)\n", count);
        // A channel whose info fails is skipped, so there can be fewer records than count, and
        // after such a gap a record's index no longer equals its number.
        for (int c = 0; c < count; ++c) {
            write("   %s channel info (channel=%d, input=%d) : ", label().c_str(), c, is_input ? 1 : 0);
            audio_channel_info info;
            if (!audio_succeeded(backend->get_channel_info(c, is_input, info))) {
                write("FAILED\n");
                continue;
            }
            records.push_back({c, info.active, info.group, info.type, from_utf8(info.name)});
            write("OK (active=%d, group=%d, type=%d, name=%s)\n", info.active ? 1 : 0, info.group, info.type,
                  info.name.c_str());
        }
    }
    write("   init() : OK\n");
    return true;
}

bool audio_driver_imp::start()
{
    write(" start()\n");
    input_mask = make_mask(input_channels.size(), settings.audio_inputs);
    write("  inmask =  (%d) %s\n", mask_count(input_mask), mask_text(input_mask).c_str());
    output_mask = make_mask(output_channels.size(), settings.audio_outputs);
    write("  outmask = (%d) %s\n", mask_count(output_mask), mask_text(output_mask).c_str());

    // Old records go first so each start builds the list anew. Inputs are pushed before outputs,
    // which buffer_switch_time_info relies on to split the list at the input count.
    free_buffers();
    const int b = block_size();
    // Mask bits are channel list indexes; the device is asked for the channel's own number.
    for (int c = 0; c < 32; ++c)
        if ((input_mask >> c) & 1) {
            buffer_infos.push_back({true, input_channels[c].number, {nullptr, nullptr}});
            buffer_types.push_back(input_channels[c].sample_type);
            write("  prepare input #%d (input=%d, channel=%d, blocksize=%d)\n", c, 1,
                  input_channels[c].number, b);
        }
    for (int c = 0; c < 32; ++c)
        if ((output_mask >> c) & 1) {
            buffer_infos.push_back({false, output_channels[c].number, {nullptr, nullptr}});
            buffer_types.push_back(output_channels[c].sample_type);
            write("  prepare output #%d (input=%d, channel=%d, blocksize=%d)\n", c, 0,
                  output_channels[c].number, b);
        }
    make_buffers(b);

    write("  %s create buffers : ", label().c_str());
    // This object is passed as the callbacks, so from here on the device may call buffer_switch,
    // device_lost and block_size_changed.
    if (!backend ||
        !audio_succeeded(backend->create_buffers(buffer_infos.data(), buffer_infos.size(), b, this))) {
        fail("its buffers could not be made");
        return false;
    }
    write("OK\n");

    write("  %s get latencies : ", label().c_str());
    if (!audio_succeeded(backend->get_latencies(input_latency, output_latency))) {
        fail("it reports no latencies");
        return false;
    }
    write("OK (in=%d, out=%d)\n", input_latency, output_latency);

    write("  %s start : ", label().c_str());
    if (!audio_succeeded(backend->start())) {
        fail("it could not start");
        return false;
    }
    // running is set only once the device has started, so readers of the format never see a device
    // that failed to start as running.
    format.running = true;
    write("OK\n");
    write("  start() : OK\n");
    return true;
}

void audio_driver_imp::stop()
{
    write(" stop()\n");
    format.running = false;
    write("  %s stop : ", label().c_str());
    write(backend && audio_succeeded(backend->stop()) ? "OK\n" : "FAILED\n");
    write("  %s dispose buffers : ", label().c_str());
    write(backend && audio_succeeded(backend->dispose_buffers()) ? "OK\n" : "FAILED\n");
    free_buffers();
    stopped = true;
}

// Makes one zeroed buffer of b frames per record, split by each record's direction: three records
// with two inputs give two input buffers and one output buffer. The pointer tables are rebuilt
// right after, because they point into the buffers just replaced.
void audio_driver_imp::make_buffers(int b)
{
    int inputs = 0;
    for (const auto& info : buffer_infos)
        inputs += info.is_input ? 1 : 0;
    input_buffers.assign(inputs, std::vector<float>(b, 0.0f));
    output_buffers.assign(buffer_infos.size() - inputs, std::vector<float>(b, 0.0f));
    input_pointers.clear();
    output_pointers.clear();
    for (auto& buffer : input_buffers)
        input_pointers.push_back(buffer.data());
    for (auto& buffer : output_buffers)
        output_pointers.push_back(buffer.data());
}

void audio_driver_imp::device_lost()
{
    // The pages show the audio error; run() starts again on a fresh device.
    device_gone = true;
    format.running = false;
}

void audio_driver_imp::block_size_changed(int frames)
{
    // No buffer switch runs now: the arrays are made anew here, off the audio thread.
    if (frames <= 0)
        return;
    // The records keep their device buffers. Only the float side and the block size change, so the
    // next switch converts frames of the new size.
    make_buffers(frames);
    format.block_size = frames;
    if (engine)
        engine->block_size_changed(frames);
}

void audio_driver_imp::free_buffers()
{
    buffer_infos.clear();
    buffer_types.clear();
    input_buffers.clear();
    output_buffers.clear();
    input_pointers.clear();
    output_pointers.clear();
}

void audio_driver_imp::exit()
{
    write(" exit()\n");
    write("  %s exit : ", label().c_str());
    if (backend) {
        backend->exit();
        release();
    }
    write("%d\n", 1);
}

void audio_driver_imp::remove()
{
    write(" remove() : ");
    // In the plug-in build there is no list to remove from, and the step is logged as FAILED.
    if (list) {
        release();
        write("OK\n");
    } else {
        write("FAILED\n");
    }
}

void audio_driver_imp::open_control_panel()
{
    write("open_control_panel() : ");
    write(backend && audio_succeeded(backend->control_panel()) ? "OK\n" : "FAILED\n");
}

void audio_driver_imp::get_samplerates(std::vector<double>& rates)
{
    static const double candidates[] = {8000,  9600,  11025, 12000, 16000, 22050,
                                        24000, 32000, 44100, 48000, 88200, 96000};
    rates.clear();
    write("get_samplerates() : ");
    if (backend)
        for (double r : candidates)
            if (audio_succeeded(backend->can_sample_rate(r)))
                rates.push_back(r);
    // A listed driver that accepts none of the candidates, or has no backend, still offers 48000,
    // matching init's fallback. With no listed driver the list stays empty.
    if (rates.empty() && settings_names_listed_driver())
        rates.push_back(48000);
    for (double r : rates)
        write("%.0f ", r);
    write(rates.empty() ? "FAILED\n" : "OK\n");
}

void audio_driver_imp::get_buffersizes(std::vector<int>& sizes)
{
    sizes.clear();
    write("get_buffersizes() : ");
    // Uses the limits the last init read. With granularity -1 the sizes are the powers of two from
    // minimum to maximum, so 64 to 2048 gives six sizes.
    if (granularity == -1) {
        for (long long size = minimum; minimum > 0 && size <= maximum; size *= 2)
            sizes.push_back(static_cast<int>(size));
    } else if (granularity > 0 && maximum >= minimum) {
        // The step doubles until at most 257 sizes remain. Minimum 32, maximum 8192 and
        // granularity 16 give 510 steps, so the step becomes 32 and the sizes run 32, 64, and so
        // on up to 8192.
        long long step = granularity;
        while ((maximum - minimum) / step > 256)
            step *= 2;
        for (long long k = 0; k <= (maximum - minimum) / step; ++k)
            sizes.push_back(static_cast<int>(minimum + k * step));
    }
    for (int s : sizes)
        write("%d ", s);
    write(sizes.empty() ? "FAILED\n" : "OK\n");
}

void audio_driver_imp::buffer_switch(int index, bool direct)
{
    audio_time_info time;
    std::int64_t position = 0, system_time = 0;
    if (backend && audio_succeeded(backend->get_sample_position(position, system_time))) {
        time.sample_position = static_cast<double>(position);
        time.system_time = static_cast<double>(system_time);
        time.flags = 3;
    }
    buffer_switch_time_info(time, index, direct);
}

audio_time_info* audio_driver_imp::buffer_switch_time_info(audio_time_info&, int index, bool)
{
    // Input records fill the first input_pointers.size() places of buffer_infos and outputs the
    // rest, as start pushed them: with records in0, in1, out0, the output record is at index 2. A
    // null half buffer is skipped, and that float buffer keeps its previous contents.
    const int b = block_size();
    const std::size_t inputs = input_pointers.size();
    for (std::size_t i = 0; i < inputs; ++i) {
        const auto& info = buffer_infos[i];
        if (info.buffers[index])
            convert_to_float(buffer_types[i], info.buffers[index], input_pointers[i], b);
    }
    if (engine) {
        engine->process_block(inputs ? input_pointers.data() : nullptr, static_cast<int>(inputs),
                              static_cast<int>(output_pointers.size()),
                              output_pointers.empty() ? nullptr : output_pointers.data(), b);
    } else {
        for (float* out : output_pointers)
            std::fill(out, out + b, 0.0f);
    }
    for (std::size_t i = 0; i < output_pointers.size(); ++i) {
        const auto& info = buffer_infos[inputs + i];
        if (info.buffers[index])
            convert_from_float(buffer_types[inputs + i], output_pointers[i], info.buffers[index], b);
    }
    if (post_output)
        backend->output_ready();
    return nullptr;
}

// Answers the device's queries. A supported-query asks about a selector: seven selectors report 1
// and the rest 0. The version query answers 2, four requests answer 1, and everything else answers
// 0.
int audio_driver_imp::message(int selector, int value)
{
    switch (selector) {
    case audio_selector_supported:
        switch (value) {
        case audio_engine_version:
        case audio_reset_request:
        case audio_resync_request:
        case audio_latencies_changed:
        case audio_supports_time_info:
        case audio_supports_time_code:
        case audio_supports_input_monitor:
            return 1;
        default:
            return 0;
        }
    case audio_engine_version:
        return 2;
    case audio_reset_request:
    case audio_resync_request:
    case audio_latencies_changed:
    case audio_supports_time_info:
        return 1;
    default:
        return 0;
    }
}

} // namespace tessaro
