#pragma once
// A scriptable audio device for tests: every step can be made to fail, and the
// test drives the buffer switches itself.
#include "platform/audio_backend.h"

#include <set>
#include <utility>

namespace tessaro
{

struct audio_fake_script {
    bool load_fails = false;
    int init_result = audio_ok;
    int channels_result = audio_ok;
    int buffer_size_result = audio_ok;
    int inputs = 2, outputs = 2;
    int minimum = 64, maximum = 2048, preferred = 256, granularity = -1;
    std::vector<double> rates{44100, 48000}; // accepted; others get rate_error
    int rate_error = audio_no_clock;
    bool output_ready = false;
    int input_type = 18, output_type = 18;           // sample type of every channel
    std::set<std::pair<bool, int>> failing_channels; // (is_input, channel)
    int create_buffers_result = audio_ok;
    int latencies_result = audio_ok;
    int start_result = audio_ok;
    int stop_result = audio_ok;
    int dispose_result = audio_ok;
    int control_panel_result = audio_ok;
    int input_latency = 256, output_latency = 512;
};

class audio_fake : public audio_backend
{
  public:
    explicit audio_fake(const audio_fake_script& script) : script(script) {}

    int init() override { return script.init_result; }
    int get_channels(int& inputs, int& outputs) override;
    int get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity) override;
    int can_sample_rate(double rate) override;
    int set_sample_rate(double rate) override;
    int output_ready() override;
    int get_channel_info(int channel, bool is_input, audio_channel_info& info) override;
    int create_buffers(audio_buffer_info* infos, int count, int frames, audio_callbacks* callbacks) override;
    int get_latencies(int& input, int& output) override;
    int start() override;
    int stop() override;
    int dispose_buffers() override;
    int control_panel() override { return script.control_panel_result; }
    int get_sample_position(std::int64_t& position, std::int64_t& system_time) override;
    void exit() override {}

    // Runs n buffer switches, alternating the half buffers as a device does.
    void run_blocks(int n);
    // Half buffer `half` of the created channel record i.
    void* half_buffer(int i, int half) { return storage[half][i].data(); }

    const audio_fake_script& script;
    double rate = 0;
    bool started = false;
    int frames = 0;
    int next_half = 0;
    int output_ready_calls = 0;
    std::int64_t position = 0;
    std::vector<audio_buffer_info*> infos;

  private:
    std::vector<std::vector<unsigned char>> storage[2];
    audio_callbacks* callbacks = nullptr;
};

class audio_fake_list : public audio_driver_list
{
  public:
    explicit audio_fake_list(std::vector<std::string> driver_names) : driver_names(std::move(driver_names)) {}

    std::vector<std::string> names() override { return driver_names; }
    audio_backend* load(const std::string& name) override;
    audio_backend* current() override { return loaded.get(); }
    void remove_current() override { loaded.reset(); }

    audio_fake* fake() { return loaded.get(); }

    audio_fake_script script;
    std::vector<std::string> driver_names;
    std::vector<std::string> loads; // names asked for, in order

  private:
    std::unique_ptr<audio_fake> loaded;
};

} // namespace tessaro
