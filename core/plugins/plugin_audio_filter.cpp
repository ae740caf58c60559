/*
 * Runs a stereo biquad filter. The parameter setters only store atomics. process, on the audio
 * thread, reads them once per block, recomputes the coefficients through compute only when one of
 * them changed, and filters each channel with its own two-sample history kept in state. A changed
 * type or sample rate raises clear_state, which the next process call consumes by zeroing that
 * history before it filters.
 */
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/host_interface.h"
#include "core/plugins/shared_value.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <numbers>

namespace tessaro
{

namespace
{

const wchar_t* const type_texts[plugin_audio_filter::type_count] = {L"LP", L"HP", L"BP", L"BP2",
                                                                    L"BR", L"LS", L"HS", L"EQ"};

// Clamps to 0..1: unit(1.5) is 1 and unit(-2) is 0.
float unit(float x)
{
    // NaN fails both tests and becomes 0.
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
}

int clamp_type(int t)
{
    // A type out of range maps to the nearest end; for example, -1 becomes the first type, LP.
    return std::clamp(t, 0, plugin_audio_filter::type_count - 1);
}

bool uses_bandwidth(int t)
{
    // These three types read parameter 2 as a bandwidth rather than a resonance.
    return t == plugin_audio_filter::band_pass || t == plugin_audio_filter::band_reject ||
           t == plugin_audio_filter::peaking;
}

} // namespace

plugin_audio_filter::plugin_audio_filter(host_interface* host, instance* application)
    : host(host), application(application)
{
}

plugin_audio_filter::~plugin_audio_filter() = default;

double plugin_audio_filter::cutoff_frequency(float cutoff, double sample_rate)
{
    // The frequency is exponential in the control: cutoff 1 gives 16000 Hz and cutoff 0 about
    // 16000 × e^-6.2 ≈ 32.5 Hz, before the cap below. At a rate of 32000 the cap lowers 16000 to
    // 15680.
    const double f0 = 16000.0 * std::exp(6.2 * (double(unit(cutoff)) - 1.0));
    // At the Nyquist frequency sin(w0) is 0 and the bandwidth forms divide by it;
    // above it the filter turns unstable.
    return std::min(f0, 0.49 * sample_rate);
}

plugin_audio_filter::coefficients plugin_audio_filter::compute(int type, float cutoff, float resonance,
                                                               float gain, double sample_rate)
{
    type = clamp_type(type);
    const double p = unit(resonance);
    // Resonance 0, 0.5 and 1 give q = 0.01, 0.635 and 10.01; the 0.01 floor keeps sn / (2q)
    // finite.
    const double q = 10.0 * p * p * p * p + 0.01;
    // Gain 0, 0.5 and 1 give A = 0.01, 1.01 and 3.01, so A stays positive for the square root and
    // for the divisions by A in the peaking case.
    const double A = std::pow(2.0, 2.0 * double(unit(gain))) - 0.99;
    const double w0 = 2.0 * std::numbers::pi * cutoff_frequency(cutoff, sample_rate) / sample_rate;
    const double sn = std::sin(w0), cs = std::cos(w0);
    // For the bandwidth types, q sets a sinh-based width scaled by w0; for the others it is a
    // plain quality factor.
    const double alpha =
        uses_bandwidth(type) ? sn * std::sinh(std::numbers::ln2 / 2.0 * q * w0 / sn) : sn / (2.0 * q);
    const double sa = 2.0 * std::sqrt(A) * alpha;

    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case low_pass:
        b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case high_pass:
        b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case band_pass:
        b0 = alpha, b1 = 0, b2 = -alpha;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case band_pass_skirt:
        b0 = sn / 2, b1 = 0, b2 = -sn / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case band_reject:
        b0 = 1, b1 = -2 * cs, b2 = 1;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case low_shelf:
        b0 = A * ((A + 1) - (A - 1) * cs + sa);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - sa);
        a0 = (A + 1) + (A - 1) * cs + sa;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - sa;
        break;
    case high_shelf:
        b0 = A * ((A + 1) + (A - 1) * cs + sa);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - sa);
        a0 = (A + 1) - (A - 1) * cs + sa;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - sa;
        break;
    default: // peaking
        b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
        break;
    }
    // Every coefficient is divided by a0, so process runs with a0 = 1, and a0 itself is not
    // returned.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

const wchar_t* plugin_audio_filter::id()
{
    return L"{B5BA2E8C-222E-46a7-A111-F37B04B2126B}";
}
const wchar_t* plugin_audio_filter::name()
{
    return L"Filter";
}

widget* plugin_audio_filter::create_editor()
{
    // Gives null while no default page maker is installed.
    return builtin_editors::make_default(host, this);
}

void plugin_audio_filter::set_sample_rate(int rate)
{
    // A rate of 0 or less would put w0 at infinity; the last good rate stays.
    if (rate <= 0)
        return;
    // The rate is stored before the flag is released, so the block that acquires the flag also
    // sees the new rate.
    sample_rate.store(rate, std::memory_order_relaxed);
    clear_state.store(true, std::memory_order_release);
    note_shared_change();
}

const wchar_t* plugin_audio_filter::parameter_name(int n)
{
    const int t = type.load(std::memory_order_relaxed);
    // Slot 2 is named Bandwidth for the bandwidth types. Slot 3 has a name only for the shelf and
    // peaking types and is empty otherwise.
    switch (n) {
    case 0:
        return L"Type";
    case 1:
        return L"Cutoff";
    case 2:
        return uses_bandwidth(t) ? L"Bandwidth" : L"Resonance";
    case 3:
        return t >= low_shelf ? L"Gain" : L"";
    default:
        return L"";
    }
}

const wchar_t* plugin_audio_filter::parameter_display(int n)
{
    // The text is kept in display_text, so the returned pointer stays valid only until the next
    // call.
    wchar_t text[64] = L"";
    switch (n) {
    case 0:
        std::swprintf(text, 64, L"%ls", type_texts[clamp_type(type.load(std::memory_order_relaxed))]);
        break;
    case 1:
        std::swprintf(text, 64, L"%.2f Hz",
                      cutoff_frequency(cutoff.load(std::memory_order_relaxed),
                                       sample_rate.load(std::memory_order_relaxed)));
        break;
    case 2:
    case 3:
        // Bandwidth, resonance and gain are shown as percentages of their 0..1 control value; for
        // example, 0.5 shows as 50.00 %.
        std::swprintf(text, 64, L"%.2f %%", double(get_parameter(n)) * 100.0);
        break;
    }
    display_text = text;
    return display_text.c_str();
}

float plugin_audio_filter::get_parameter(int n)
{
    switch (n) {
    case 1:
        return cutoff.load(std::memory_order_relaxed);
    case 2:
        return resonance.load(std::memory_order_relaxed);
    case 3:
        return gain.load(std::memory_order_relaxed);
    default:
        return 0.0f;
    }
}

void plugin_audio_filter::set_parameter(int n, float value)
{
    switch (n) {
    case 1:
        cutoff.store(value, std::memory_order_relaxed);
        break;
    case 2:
        resonance.store(value, std::memory_order_relaxed);
        break;
    case 3:
        gain.store(value, std::memory_order_relaxed);
        break;
    }
}

float plugin_audio_filter::parameter_default(int n)
{
    // Cutoff defaults to 1, the top of its range, and resonance and gain to 0.5.
    return n == 1 ? 1.0f : n == 2 || n == 3 ? 0.5f : 0.0f;
}

int plugin_audio_filter::get_integer_parameter(int n)
{
    return n == 0 ? type.load(std::memory_order_relaxed) : 0;
}

void plugin_audio_filter::set_integer_parameter(int n, int value)
{
    if (n != 0)
        return;
    // A program recall sets the type it already has: the history stays, or the track would drop
    // out for a block.
    if (type.exchange(clamp_type(value), std::memory_order_relaxed) == clamp_type(value))
        return;
    // The parameter names depend on the type.
    if (host)
        host->update_display();
    clear_state.store(true, std::memory_order_release);
    note_shared_change();
}

void plugin_audio_filter::process(transport_state*, float** inputs, float** outputs, int frames)
{
    // A plain load first: the exchange is a locked write, and a clear is rare.
    if (clear_state.load(std::memory_order_relaxed) && clear_state.exchange(false, std::memory_order_acquire))
        std::fill(std::begin(state), std::end(state), 0.0);
    const coefficient_inputs now{type.load(std::memory_order_relaxed), cutoff.load(std::memory_order_relaxed),
                                 resonance.load(std::memory_order_relaxed),
                                 gain.load(std::memory_order_relaxed),
                                 sample_rate.load(std::memory_order_relaxed)};
    // The formulas are pure: unchanged parameters give the coefficients of the last block.
    // A NaN parameter never compares equal, so it is simply recomputed every block.
    if (!(now == coefs_from)) {
        coefs = compute(now.type, now.cutoff, now.resonance, now.gain, now.sample_rate);
        coefs_from = now;
    }
    const coefficients c = coefs;
    // The history in locals, so that it stays in registers across the loop.
    double lx1 = state[0], lx2 = state[1], rx1 = state[2], rx2 = state[3];
    double ly1 = state[4], ly2 = state[5], ry1 = state[6], ry2 = state[7];
    double o = offset;
    // Only the first two input and output buffers are used: left, then right.
    const float* in_left = inputs[0];
    const float* in_right = inputs[1];
    float* out_left = outputs[0];
    float* out_right = outputs[1];
    for (int i = 0; i < frames; ++i) {
        const double xl = in_left[i];
        // Direct form I: the output comes from the current input, the two previous inputs and the
        // two previous outputs.
        const double yl = c.b0 * xl + c.b1 * lx1 + c.b2 * lx2 - c.a1 * ly1 - c.a2 * ly2;
        lx2 = lx1;
        // The stored input carries the offset o, whose sign flips every frame.
        lx1 = xl + o;
        ly2 = ly1;
        ly1 = yl;
        out_left[i] = float(yl);
        const double xr = in_right[i];
        const double yr = c.b0 * xr + c.b1 * rx1 + c.b2 * rx2 - c.a1 * ry1 - c.a2 * ry2;
        rx2 = rx1;
        rx1 = xr + o;
        ry2 = ry1;
        ry1 = yr;
        out_right[i] = float(yr);
        o = -o;
    }
    state[0] = lx1, state[1] = lx2, state[2] = rx1, state[3] = rx2;
    state[4] = ly1, state[5] = ly2, state[6] = ry1, state[7] = ry2;
    // Saving the offset keeps its alternating sign going across block boundaries.
    offset = o;
}

} // namespace tessaro
