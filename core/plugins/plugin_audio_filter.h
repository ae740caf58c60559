#pragma once
// The built-in "Filter": a stereo biquad of eight types after the Audio EQ Cookbook.
#include "core/plugins/plugin_interface.h"

#include <atomic>
#include <cmath>
#include <string>

namespace tessaro
{

class instance;

class alignas(64) plugin_audio_filter : public plugin_interface
{
  public:
    enum : int {
        low_pass,
        high_pass,
        band_pass,
        band_pass_skirt,
        band_reject,
        low_shelf,
        high_shelf,
        peaking
    };
    static constexpr int type_count = 8;

    // b0, b1, b2, a1, a2, already divided by a0.
    struct coefficients {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    plugin_audio_filter(host_interface* host, instance* application);
    ~plugin_audio_filter() override;

    // The corner frequency of a cutoff setting (0..1), kept below the Nyquist frequency.
    static double cutoff_frequency(float cutoff, double sample_rate);
    // Parameters outside 0..1 and types outside 0..7 are clamped.
    static coefficients compute(int type, float cutoff, float resonance, float gain, double sample_rate);

    const wchar_t* id() override;
    const wchar_t* name() override;
    bool is_effect() override { return true; }
    widget* create_editor() override;
    int input_count() override { return 1; }
    int input_channels(int) override { return 2; }
    int output_count() override { return 1; }
    int output_channels(int) override { return 2; }
    void set_sample_rate(int rate) override;

    int parameter_count() override { return 4; }
    int parameter_type(int n) override { return n == 0 ? 2 : 1; }
    const wchar_t* parameter_name(int n) override;
    const wchar_t* parameter_display(int n) override;
    float get_parameter(int n) override;
    void set_parameter(int n, float value) override;
    float parameter_maximum(int) override { return 1.0f; }
    float parameter_default(int n) override;
    int get_integer_parameter(int n) override;
    void set_integer_parameter(int n, int value) override;
    int integer_maximum(int) override { return type_count - 1; }
    int integer_default(int) override { return 0; }

    void process(transport_state* transport, float** inputs, float** outputs, int frames) override;
    // Audio thread: nothing is left to ring out. The history is down to the offset against
    // denormal numbers (-240 dB and below), from which silence gives silence far below hearing,
    // and no clear waits.
    bool at_rest() const
    {
        if (clear_state.load(std::memory_order_relaxed))
            return false;
        for (const double v : state)
            if (!(std::fabs(v) < rest_level))
                return false;
        return true;
    }
    static constexpr double rest_level = 1e-12;

  private:
    // What a block reads lies on the object's first three lines (the object starts a line): the
    // table pointer, the parameters, the coefficients and what they were computed from, the
    // history and the offset.
    // Set by the GUI thread, served by the audio thread at the next block.
    std::atomic<bool> clear_state{false};
    // Parameters and rate are written by the GUI thread while blocks run.
    std::atomic<int> type{0};
    std::atomic<float> cutoff{1.0f};
    std::atomic<float> resonance{0.5f};
    std::atomic<float> gain{0.5f};
    std::atomic<double> sample_rate{44100.0};
    // Added to the stored inputs with alternating sign, against denormal numbers.
    double offset = 2.220446049250313e-16;
    // What coefs were computed from: a block with the same values reuses them.
    struct coefficient_inputs {
        int type = -1;
        float cutoff = 0.0f, resonance = 0.0f, gain = 0.0f;
        double sample_rate = 0.0;
        bool operator==(const coefficient_inputs&) const = default;
    };
    coefficient_inputs coefs_from;
    coefficients coefs;
    // x1, x2 left; x1, x2 right; y1, y2 left; y1, y2 right.
    double state[8] = {};
    host_interface* host;
    instance* application;
    std::wstring display_text;
};

} // namespace tessaro
