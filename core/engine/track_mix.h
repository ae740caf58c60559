#pragma once
// The audio end of the track's block: pre-fader sends, then volume, pan and master
// level into the driver outputs, post-fader sends and the strip meter's peaks.
//
// Every smoothed value steps once per frame with an offset of alternating sign. Sample
// by sample while the values move; once two steps bring every value back to the same
// bits, the values repeat with period two, and the rest of the block runs with the two
// alternating gains, four frames at a time. Both forms give the same samples. A track whose
// values settled in an earlier block runs mix_steady: the period is checked once, from the
// values and the block's targets, and the block goes straight to the periodic loop.
#include "core/plugins/block_loops.h"
#include "core/plugins/slot_services.h"

namespace tessaro
{

namespace track_mix_loops
{

using namespace block_loops;

// What the periodic loops read: the alternating gains and the buffers.
struct periodic_pass {
    float4 gain_left, gain_right, master_left, master_right, send;
    const float* in_left;
    const float* in_right;
    float* to_left;
    float* to_right;
    float* send_left;
    float* send_right;
    // A second pair added to the input pair before the gains (with_extra only).
    const float* extra_left = nullptr;
    const float* extra_right = nullptr;
};

// Both outputs, no silence and at most one post-fader send: the general loop's operations
// without a test inside the loop, and the peaks only where they are read. With extra, the
// input is the sum of the two pairs.
template <bool with_send, bool with_peaks, bool store_out, bool with_extra = false>
[[gnu::always_inline]] inline int plain_periodic(const periodic_pass& p, int i, int last, float4& peaks_left,
                                                 float4& peaks_right)
{
    // Locals, so that the stores into the buffers do not make the loop reload them.
    const float4 gain_left = p.gain_left, gain_right = p.gain_right;
    const float4 master_left = p.master_left, master_right = p.master_right, send = p.send;
    const float* const in_left = p.in_left;
    const float* const in_right = p.in_right;
    const float* const extra_left = p.extra_left;
    const float* const extra_right = p.extra_right;
    float* const to_left = p.to_left;
    float* const to_right = p.to_right;
    float* const send_left = p.send_left;
    float* const send_right = p.send_right;
    const float4 zero = splat(0.0f);
    const auto four = [&](int at) [[gnu::always_inline]] {
        float4 in_l = load(in_left + at), in_r = load(in_right + at);
        if constexpr (with_extra) {
            in_l = in_l + load(extra_left + at);
            in_r = in_r + load(extra_right + at);
        }
        const float4 l = in_l * gain_left * master_left;
        const float4 r = in_r * gain_right * master_right;
        if constexpr (with_send) {
            store(send_left + at, load(send_left + at) + l * send);
            store(send_right + at, load(send_right + at) + r * send);
        }
        store(to_left + at, (store_out ? zero : load(to_left + at)) + l);
        store(to_right + at, (store_out ? zero : load(to_right + at)) + r);
        if constexpr (with_peaks) {
            peaks_left = keep_peak(peaks_left, absolute(l));
            peaks_right = keep_peak(peaks_right, absolute(r));
        }
    };
    // Eight frames a turn, then four: the lanes keep their parity either way.
    for (; i + 8 <= last; i += 8) {
        four(i);
        four(i + 4);
    }
    for (; i + 4 <= last; i += 4)
        four(i);
    return i;
}

// The periodic loop from the first frame, inlined so that its gains stay in registers.
template <bool with_send, bool with_peaks, bool with_extra = false>
[[gnu::always_inline]] inline int steady_loop(const periodic_pass& p, bool store_out, int last,
                                              float4& peaks_left, float4& peaks_right)
{
    return store_out
               ? plain_periodic<with_send, with_peaks, true, with_extra>(p, 0, last, peaks_left, peaks_right)
               : plain_periodic<with_send, with_peaks, false, with_extra>(p, 0, last, peaks_left,
                                                                          peaks_right);
}

} // namespace track_mix_loops

class track_mix
{
  public:
    static constexpr int send_count = 3;

    // The smoothed values, read from the track before and written back after.
    struct levels {
        float volume = 0.0f, pan = 0.0f, master_left = 0.0f, master_right = 0.0f;
        float sends[send_count] = {};
        float denormal = 0.0f;
    };

    // The block's constants.
    const float* work_left = nullptr;
    const float* work_right = nullptr;
    // Where each send goes: null buffers when the send is not in use.
    audio_pair sends[send_count];
    float send_levels[send_count] = {};
    bool sends_post = false;
    bool send_thru = true;
    float coefficient = 0.0f, keep = 0.0f;               // volume, pan and sends
    float master_coefficient = 0.0f, master_keep = 0.0f; // master levels
    float volume_target = 0.0f, pan_target = 0.0f;
    float master_target_left = 0.0f, master_target_right = 0.0f;
    float* left_out = nullptr;
    float* right_out = nullptr;
    // An output that holds no sample of the block yet takes 0 + x, stored, in place of +=.
    bool store_left = false, store_right = false;
    // Whether the peaks are read: without, the periodic loops leave them alone.
    bool peaks = true;

    bool any_send() const
    {
        for (const auto& d : sends)
            if (d.left)
                return true;
        return false;
    }
    // Pre-fader sends over the block; a no-op unless sends are in use and pre-fader.
    void pre_fader_sends(levels& now, int frames) const
    {
        if (!sends_post && any_send())
            pre_fader_block(now, frames);
    }
    // Volume, pan and master into the outputs and post-fader sends, adding the absolute
    // output samples into the peaks (not all of them with peaks off). With a frame sink,
    // each frame's output pair goes to it as well (sample by sample then).
    template <class Sink>
    void mix(levels& now, int frames, float& peak_left, float& peak_right, Sink&& sink) const
    {
        for (int i = 0; i < frames; ++i) {
            float l, r;
            mix_frame(now, i, l, r);
            sink(i, l, r);
            peak(peak_left, peak_right, l, r);
            step(now);
        }
    }
    void mix(levels& now, int frames, float& peak_left, float& peak_right) const;

    // The usual settled block, with none of the general form's set-up: both outputs written
    // alike (both stored or both added to), no send or one post-fader send that leaves the
    // outputs their sound, no frame sink.
    struct steady {
        const float* work_left = nullptr;
        const float* work_right = nullptr;
        float* left_out = nullptr;
        float* right_out = nullptr;
        // The send in use; null buffers for none.
        audio_pair send;
        // A pair added to the work pair before the gains, with no send only; null for none.
        const float* extra_left = nullptr;
        const float* extra_right = nullptr;
        float send_level = 0.0f;
        bool store = false;
        bool peaks = true;
        float coefficient = 0.0f, keep = 0.0f, master_coefficient = 0.0f, master_keep = 0.0f;
        float volume_target = 0.0f, pan_target = 0.0f;
        float master_target_left = 0.0f, master_target_right = 0.0f;
    };
    struct steady_levels {
        float volume, pan, master_left, master_right, send, denormal;
    };
    // When two steps from now give now's bits again, mixes the block as mix does (the values
    // alternate from the first frame) and returns true; otherwise changes nothing and returns
    // false.
    [[gnu::always_inline]] static bool mix_steady(const steady& s, steady_levels& now, int frames,
                                                  float& peak_left, float& peak_right);

  private:
    void mix_frame(levels& now, int i, float& l, float& r) const;
    // One frame's step of every smoothed value in use; inline, as every block takes a few.
    void step(levels& now) const
    {
        if (sends_post)
            step_sends(now);
        const float d = now.denormal;
        now.volume = coefficient * volume_target + keep * now.volume + d;
        now.pan = coefficient * pan_target + keep * now.pan + d;
        now.master_left = master_coefficient * master_target_left + master_keep * now.master_left + d;
        now.master_right = master_coefficient * master_target_right + master_keep * now.master_right + d;
        now.denormal = -d;
    }
    void step_sends(levels& now) const
    {
        for (int k = 0; k < send_count; ++k)
            if (sends[k].left)
                now.sends[k] = coefficient * send_levels[k] + keep * now.sends[k] + now.denormal;
    }
    static void peak(float& peak_left, float& peak_right, float l, float r);
    // From first on the values alternate between now and odd, one step on.
    void mix_periodic(levels& now, const levels& odd, int first, int last, float& peak_left,
                      float& peak_right) const;
    void pre_fader_block(levels& now, int frames) const;
    void pre_fader_periodic(levels& now, int first, int last) const;
};

inline bool track_mix::mix_steady(const steady& s, steady_levels& now, int frames, float& peak_left,
                                  float& peak_right)
{
    using namespace track_mix_loops;
    // Volume, pan and the master pair in the lanes: one step on and one back, each as step
    // takes it, lane by lane; the send steps only when in use.
    const float d = now.denormal, back = -d;
    const bool with_send = s.send.left != nullptr;
    const float c = s.coefficient, k = s.keep;
    const float4 values{now.volume, now.pan, now.master_left, now.master_right};
    const float4 pull = float4{c, c, s.master_coefficient, s.master_coefficient} *
                        float4{s.volume_target, s.pan_target, s.master_target_left, s.master_target_right};
    const float4 keeps{k, k, s.master_keep, s.master_keep};
    const float4 odd = pull + keeps * values + splat(d);
    const int4 moved = int4(pull + keeps * odd + splat(back)) ^ int4(values);
    const float send_pull = c * s.send_level;
    const float odd_send = with_send ? send_pull + k * now.send + d : now.send;
    if ((moved[0] | moved[1] | moved[2] | moved[3]) != 0 ||
        (with_send && !same_bits(send_pull + k * odd_send + back, now.send)))
        return false;

    // The lanes alternate between now's values and odd's.
    const float4 volume = alternate_lane<0>(values, odd);
    const float4 pan = alternate_lane<1>(values, odd);
    const bool with_extra = s.extra_left && !with_send;
    const periodic_pass p{(1.0f - pan) * volume,
                          volume * pan,
                          alternate_lane<2>(values, odd),
                          alternate_lane<3>(values, odd),
                          alternate(now.send, odd_send),
                          s.work_left,
                          s.work_right,
                          s.left_out,
                          s.right_out,
                          s.send.left,
                          s.send.right,
                          s.extra_left,
                          s.extra_right};
    float4 peaks_left = splat(0.0f), peaks_right = splat(0.0f);
    int i;
    if (s.peaks) {
        i = with_send    ? steady_loop<true, true>(p, s.store, frames, peaks_left, peaks_right)
            : with_extra ? steady_loop<false, true, true>(p, s.store, frames, peaks_left, peaks_right)
                         : steady_loop<false, true>(p, s.store, frames, peaks_left, peaks_right);
        peak_left = highest(peak_left, peaks_left);
        peak_right = highest(peak_right, peaks_right);
    } else {
        i = with_send    ? steady_loop<true, false>(p, s.store, frames, peaks_left, peaks_right)
            : with_extra ? steady_loop<false, false, true>(p, s.store, frames, peaks_left, peaks_right)
                         : steady_loop<false, false>(p, s.store, frames, peaks_left, peaks_right);
    }
    // The last frames, sample by sample with the values of their parity.
    for (; i < frames; ++i) {
        const int lane = i % 2;
        const float in_l = with_extra ? s.work_left[i] + s.extra_left[i] : s.work_left[i];
        const float in_r = with_extra ? s.work_right[i] + s.extra_right[i] : s.work_right[i];
        const float l = in_l * p.gain_left[lane] * p.master_left[lane];
        const float r = in_r * p.gain_right[lane] * p.master_right[lane];
        if (with_send) {
            s.send.left[i] += l * p.send[lane];
            s.send.right[i] += r * p.send[lane];
        }
        s.left_out[i] = (s.store ? 0.0f : s.left_out[i]) + l;
        s.right_out[i] = (s.store ? 0.0f : s.right_out[i]) + r;
        peak(peak_left, peak_right, l, r);
    }
    if (frames % 2)
        now = {odd[0], odd[1], odd[2], odd[3], odd_send, back};
    return true;
}

} // namespace tessaro
