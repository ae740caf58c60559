#pragma once
// The built-in "Gainer": a stereo gain stage of one smoothed parameter, 0 to 10.
#include "core/plugins/block_loops.h"
#include "core/plugins/plugin_interface.h"

#include <atomic>
#include <string>

namespace tessaro
{

class instance;

class alignas(64) plugin_audio_gain : public plugin_interface
{
  public:
    plugin_audio_gain(host_interface* host, instance* application);
    ~plugin_audio_gain() override;

    const wchar_t* id() override;
    const wchar_t* name() override;
    bool is_effect() override { return true; }
    widget* create_editor() override;
    int input_count() override { return 1; }
    int input_channels(int) override { return 2; }
    int output_count() override { return 1; }
    int output_channels(int) override { return 2; }

    int parameter_count() override { return 1; }
    const wchar_t* parameter_name(int n) override;
    const wchar_t* parameter_display(int n) override;
    float get_parameter(int n) override;
    void set_parameter(int n, float value) override;
    float parameter_maximum(int n) override;
    float parameter_default(int n) override;

    void process(transport_state* transport, float** inputs, float** outputs, int frames) override;
    // Audio thread: the smoothed gain no longer moves, so that a block of silence gives silence
    // and leaves the instance as it was.
    bool at_rest() const
    {
        const float s = smoothed_gain;
        return block_loops::same_bits(smoothing_rate * gain.load(std::memory_order_relaxed) +
                                          smoothing_keep * s + smoothing_offset,
                                      s);
    }

  private:
    // What a block reads lies on the object's first line (the object starts a line), with the
    // table pointer.
    // Written by the GUI (or a controller on the audio thread), read by process.
    std::atomic<float> gain{1.0f};
    float smoothed_gain = 1.0f;
    const float smoothing_rate = 0.002f;
    const float smoothing_keep = 0.998f;
    // Keeps the smoothed value out of the denormal range.
    const float smoothing_offset = 1.1920929e-07f;
    host_interface* host;
    instance* application;
    std::wstring display_text;
};

} // namespace tessaro
