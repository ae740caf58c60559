/*
 * Implements the out-of-line parts of track_mix: the pre-fader send pass and the general mix. Each
 * runs sample by sample, up to 32 frames at a time, until two steps of the smoothed values give
 * back the same bits. It then hands the rest of the block to a periodic form that applies the two
 * alternating values four frames at a time. mix_frame is the one-frame form used both by the
 * sample-by-sample stretches and by the tails shorter than four frames. The levels passed by
 * reference end as the state after the block's last frame, so the next block continues from there.
 */
#include "core/engine/track_mix.h"

#include "core/plugins/block_loops.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

using namespace block_loops;
using namespace track_mix_loops;

namespace
{

// Frames run sample by sample between two looks for the period.
constexpr int period_check_frames = 32;

using periodic_loop = int (*)(const periodic_pass&, int, int, float4&, float4&);
// By post-fader send count (0 or 1), peaks read and the outputs stored rather than added to.
constexpr periodic_loop periodic_loops[2][2][2] = {
    {{&plain_periodic<false, false, false>, &plain_periodic<false, false, true>},
     {&plain_periodic<false, true, false>, &plain_periodic<false, true, true>}},
    {{&plain_periodic<true, false, false>, &plain_periodic<true, false, true>},
     {&plain_periodic<true, true, false>, &plain_periodic<true, true, true>}}};

// Compares every field with same_bits, including denormal and all three sends. Sends not in use
// never step, so they stay equal and never block the test.
[[gnu::always_inline]] inline bool same_levels(const track_mix::levels& a, const track_mix::levels& b)
{
    bool same = same_bits(a.volume, b.volume) && same_bits(a.pan, b.pan) &&
                same_bits(a.master_left, b.master_left) && same_bits(a.master_right, b.master_right) &&
                same_bits(a.denormal, b.denormal);
    for (int k = 0; k < track_mix::send_count; ++k)
        same = same && same_bits(a.sends[k], b.sends[k]);
    return same;
}

} // namespace

void track_mix::pre_fader_block(levels& now, int frames) const
{
    int i = 0;
    while (i < frames) {
        levels two = now;
        step_sends(two);
        // step_sends leaves the offset's sign alone, so it is flipped here as step would. After
        // two flips denormal is back where it started, and the comparison turns only on the sends.
        two.denormal = -two.denormal;
        step_sends(two);
        two.denormal = -two.denormal;
        if (same_levels(two, now)) {
            pre_fader_periodic(now, i, frames);
            return;
        }
        // At most 32 frames run before the period is looked for again. A block of 512 frames whose
        // values never settle makes 16 such checks.
        for (const int stop = std::min(frames, i + period_check_frames); i < stop; ++i) {
            for (int k = 0; k < send_count; ++k) {
                if (!sends[k].left)
                    continue;
                sends[k].left[i] += work_left[i] * now.sends[k];
                sends[k].right[i] += work_right[i] * now.sends[k];
            }
            step_sends(now);
            now.denormal = -now.denormal;
        }
    }
}

void track_mix::pre_fader_periodic(levels& now, int first, int last) const
{
    levels odd = now;
    step_sends(odd);
    odd.denormal = -odd.denormal;
    for (int k = 0; k < send_count; ++k) {
        if (!sends[k].left)
            continue;
        // Lane 0 holds now's level for frame first; stepping by four frames keeps each lane on the
        // same parity.
        const float4 s = alternate(now.sends[k], odd.sends[k]);
        float* __restrict to_left = sends[k].left;
        float* __restrict to_right = sends[k].right;
        int i = first;
        for (; i + 4 <= last; i += 4) {
            store(to_left + i, load(to_left + i) + load(work_left + i) * s);
            store(to_right + i, load(to_right + i) + load(work_right + i) * s);
        }
        for (; i < last; ++i) {
            // The tail frames take the level of their parity counted from first.
            const float g = (i - first) % 2 ? odd.sends[k] : now.sends[k];
            to_left[i] += work_left[i] * g;
            to_right[i] += work_right[i] * g;
        }
    }
    // An odd number of frames leaves the next frame on odd's values. For example, first 5 and last
    // 512 give 507 frames, so now becomes odd.
    if ((last - first) % 2)
        now = odd;
}

void track_mix::mix_frame(levels& now, int i, float& l, float& r) const
{
    // A pan of 0.5 at volume 1 gives 0.5 to each side; a pan of 0 sends everything left.
    const float gain_left = (1.0f - now.pan) * now.volume;
    const float gain_right = now.volume * now.pan;
    l = work_left[i] * gain_left * now.master_left;
    r = work_right[i] * gain_right * now.master_right;
    // Post-fader sends take the sample after volume, pan and master.
    if (sends_post) {
        for (int k = 0; k < send_count; ++k) {
            if (!sends[k].left)
                continue;
            sends[k].left[i] += l * now.sends[k];
            sends[k].right[i] += r * now.sends[k];
        }
    }
    // With send_thru off and a send routed, the outputs and peaks get silence, but the post-fader
    // sends above were already fed.
    if (!send_thru && any_send())
        l = r = 0.0f;
    // A stored output drops whatever the buffer held before and keeps only this track's sample.
    if (left_out)
        left_out[i] = (store_left ? 0.0f : left_out[i]) + l;
    if (right_out)
        right_out[i] = (store_right ? 0.0f : right_out[i]) + r;
}

void track_mix::peak(float& peak_left, float& peak_right, float l, float r)
{
    peak_left = std::max(peak_left, std::fabs(l));
    peak_right = std::max(peak_right, std::fabs(r));
}

void track_mix::mix(levels& now, int frames, float& peak_left, float& peak_right) const
{
    int i = 0;
    while (i < frames) {
        levels odd = now;
        // step also steps the post-fader sends and flips denormal, so two steps from now compare
        // every value used.
        step(odd);
        levels two = odd;
        step(two);
        if (same_levels(two, now)) {
            mix_periodic(now, odd, i, frames, peak_left, peak_right);
            return;
        }
        for (const int stop = std::min(frames, i + period_check_frames); i < stop; ++i) {
            float l, r;
            mix_frame(now, i, l, r);
            peak(peak_left, peak_right, l, r);
            step(now);
        }
    }
}

void track_mix::mix_periodic(levels& now, const levels& odd, int first, int last, float& peak_left,
                             float& peak_right) const
{
    const float4 gain_left = alternate((1.0f - now.pan) * now.volume, (1.0f - odd.pan) * odd.volume);
    const float4 gain_right = alternate(now.volume * now.pan, odd.volume * odd.pan);
    const float4 master_left = alternate(now.master_left, odd.master_left);
    const float4 master_right = alternate(now.master_right, odd.master_right);
    float4 post[send_count] = {};
    int post_count = 0;
    float* post_left[send_count] = {};
    float* post_right[send_count] = {};
    if (sends_post)
        for (int k = 0; k < send_count; ++k)
            if (sends[k].left) {
                post[post_count] = alternate(now.sends[k], odd.sends[k]);
                post_left[post_count] = sends[k].left;
                post_right[post_count] = sends[k].right;
                ++post_count;
            }
    const bool silent = !send_thru && any_send();
    float4 peaks_left = splat(0.0f), peaks_right = splat(0.0f);
    // Locals, so that the stores into the buffers do not make the loop reload them.
    const float* const in_left = work_left;
    const float* const in_right = work_right;
    float* const to_left = left_out;
    float* const to_right = right_out;
    int i = first;
    const bool store_left_out = store_left, store_right_out = store_right;
    // The specialised loop needs sound in both outputs, at most one post-fader send and one store
    // mode for both outputs. It returns the frame where it stopped, which leaves fewer than four
    // frames, so the general loop below then does nothing.
    if (!silent && to_left && to_right && post_count <= 1 && store_left_out == store_right_out) {
        // With no post-fader send, post[0] and its buffers stay zero and null; the table's loops
        // without a send do not read them.
        periodic_pass p{gain_left, gain_right, master_left, master_right, post[0],      in_left,
                        in_right,  to_left,    to_right,    post_left[0], post_right[0]};
        i = periodic_loops[post_count][peaks ? 1 : 0][store_left_out ? 1 : 0](p, i, last, peaks_left,
                                                                              peaks_right);
    }
    const float4 zero = splat(0.0f);
    for (; i + 4 <= last; i += 4) {
        float4 l = load(in_left + i) * gain_left * master_left;
        float4 r = load(in_right + i) * gain_right * master_right;
        for (int k = 0; k < post_count; ++k) {
            store(post_left[k] + i, load(post_left[k] + i) + l * post[k]);
            store(post_right[k] + i, load(post_right[k] + i) + r * post[k]);
        }
        // Silence applies after the sends are fed, matching mix_frame.
        if (silent)
            l = r = splat(0.0f);
        if (to_left)
            store(to_left + i, (store_left_out ? zero : load(to_left + i)) + l);
        if (to_right)
            store(to_right + i, (store_right_out ? zero : load(to_right + i)) + r);
        peaks_left = keep_peak(peaks_left, absolute(l));
        peaks_right = keep_peak(peaks_right, absolute(r));
    }
    peak_left = highest(peak_left, peaks_left);
    peak_right = highest(peak_right, peaks_right);
    // The last frames take the values of their parity.
    levels at = (i - first) % 2 ? odd : now;
    for (; i < last; ++i) {
        float l, r;
        mix_frame(at, i, l, r);
        peak(peak_left, peak_right, l, r);
        step(at);
    }
    // The block's values end on the parity of its frame count, as in pre_fader_periodic.
    now = (last - first) % 2 ? odd : now;
}

} // namespace tessaro
