#pragma once
// An ALSA PCM device as an audio device: our own real-time thread reads the
// capture side, runs the buffer switch and writes the playback side, with
// non-interleaved access in the device's native sample format (converted by
// the sample conversions). The capture side is optional.
#include "platform/audio_backend.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tessaro
{

class audio_alsa : public audio_backend
{
  public:
    // The PCM device names ALSA offers for playback.
    static std::vector<std::string> device_names();

    explicit audio_alsa(std::string name) : name(std::move(name)) {}
    ~audio_alsa() override;

    int init() override;
    int get_channels(int& inputs, int& outputs) override;
    int get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity) override;
    int can_sample_rate(double rate) override;
    int set_sample_rate(double rate) override;
    int output_ready() override { return audio_not_present; }
    int get_channel_info(int channel, bool is_input, audio_channel_info& info) override;
    int create_buffers(audio_buffer_info* infos, int count, int frames, audio_callbacks* callbacks) override;
    int get_latencies(int& input, int& output) override;
    int start() override;
    int stop() override;
    int dispose_buffers() override;
    int control_panel() override { return audio_not_present; }
    int get_sample_position(std::int64_t& position, std::int64_t& system_time) override;
    void exit() override;

    // The sample type negotiated for each side (0 before init).
    int input_type() const { return capture.type; }
    int output_type() const { return playback.type; }

  private:
    struct side {
        snd_pcm_t* pcm = nullptr;
        snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
        int type = 0;
        int channels = 0;
        std::size_t sample_bytes = 0;
        // Two half buffers per device channel; channels not in use share a scratch area.
        std::vector<std::vector<unsigned char>> halves[2];
        std::vector<void*> areas[2];
    };

    bool open_side(side& s, snd_pcm_stream_t stream);
    bool configure(side& s, int frames);
    void close_sides();
    void run_thread();

    std::string name;
    side capture, playback;
    double rate = 0;
    int frames = 0;
    snd_pcm_uframes_t buffer_frames = 0;
    audio_callbacks* callbacks = nullptr;
    std::vector<unsigned char> scratch;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<std::int64_t> position{0};
};

} // namespace tessaro
