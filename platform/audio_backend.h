#pragma once
// The audio device interface the audio driver runs over. Its steps and result
// codes follow the ASIO host interface, so that every driver step keeps its
// report line and failure path whatever the device behind it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

// Result codes of the device steps (the ASIO numbers, since the log shows them).
enum audio_error : int {
    audio_ok = 0,
    audio_success = 0x3f4847a0,
    audio_not_present = -1000,
    audio_hw_malfunction = -999,
    audio_invalid_parameter = -998,
    audio_invalid_mode = -997,
    audio_sp_not_advancing = -996,
    audio_no_clock = -995,
    audio_no_memory = -994,
};

inline bool audio_succeeded(int result)
{
    return result == audio_ok || result == audio_success;
}

// Selectors of the device's messages to its host.
enum audio_message_selector : int {
    audio_selector_supported = 1,
    audio_engine_version = 2,
    audio_reset_request = 3,
    audio_buffer_size_change = 4,
    audio_resync_request = 5,
    audio_latencies_changed = 6,
    audio_supports_time_info = 7,
    audio_supports_time_code = 8,
    audio_mmc_command = 9,
    audio_supports_input_monitor = 10,
};

struct audio_channel_info {
    bool active = false;
    int group = 0;
    int type = 0;     // sample type (sample_convert.h)
    std::string name; // UTF-8
};

// One channel in use. The device fills the two half buffers when the buffers
// are created; a device may also repoint them before each buffer switch.
struct audio_buffer_info {
    bool is_input = false;
    int channel = 0;
    void* buffers[2] = {nullptr, nullptr};
};

struct audio_time_info {
    double sample_position = 0;
    double system_time = 0;
    int flags = 0; // 1 sample position valid, 2 system time valid
};

// The host side of a running device. Called on the device's thread.
class audio_callbacks
{
  public:
    virtual ~audio_callbacks() = default;
    virtual void buffer_switch(int index, bool direct) = 0;
    virtual void sample_rate_did_change(double rate) = 0;
    virtual int message(int selector, int value) = 0;
    // The device went away (its server stopped): no buffer switch follows.
    // Called on a thread of the device, not during a buffer switch.
    virtual void device_lost() {}
    // The device changes its block size to frames. Called on a thread of the
    // device, not during a buffer switch; buffer switches with the new size
    // start after it returns.
    virtual void block_size_changed(int frames) { (void)frames; }
};

// One loaded device. Every step returns an audio_error code. After stop()
// returns, no buffer switch runs any more.
class audio_backend
{
  public:
    virtual ~audio_backend() = default;
    virtual int init() = 0;
    virtual int get_channels(int& inputs, int& outputs) = 0;
    virtual int get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity) = 0;
    virtual int can_sample_rate(double rate) = 0;
    virtual int set_sample_rate(double rate) = 0;
    virtual int output_ready() = 0;
    virtual int get_channel_info(int channel, bool is_input, audio_channel_info& info) = 0;
    // The records stay the caller's and must live until dispose_buffers.
    virtual int create_buffers(audio_buffer_info* infos, int count, int frames,
                               audio_callbacks* callbacks) = 0;
    virtual int get_latencies(int& input, int& output) = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual int dispose_buffers() = 0;
    virtual int control_panel() = 0;
    virtual int get_sample_position(std::int64_t& position, std::int64_t& system_time) = 0;
    virtual void exit() = 0;
    // A device whose rate is set elsewhere (a server's) gives it here.
    virtual bool fixed_sample_rate(double& rate)
    {
        (void)rate;
        return false;
    }
};

// The list of installed devices; it holds at most one loaded device.
class audio_driver_list
{
  public:
    virtual ~audio_driver_list() = default;
    virtual std::vector<std::string> names() = 0;
    // Releases the current device first; null when the named one cannot be loaded.
    virtual audio_backend* load(const std::string& name) = 0;
    virtual audio_backend* current() = 0;
    // Why the last load of that name gave null, in a few words ("no server is running").
    virtual std::string load_error(const std::string& name)
    {
        (void)name;
        return "the device could not be opened";
    }
    virtual void remove_current() = 0;
};

// The devices of this machine: "JACK" first, then the ALSA PCM devices.
std::unique_ptr<audio_driver_list> make_system_audio_list();

// Where the driver's report lines go, one call per piece of text (the caller
// supplies the line ends).
using log_sink = std::function<void(const std::string&)>;

} // namespace tessaro
