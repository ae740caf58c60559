// The audio loops switch from sample-by-sample smoothing to constant (or alternating)
// gains once the smoothed values hold still. These tests run levels that move, jump and
// settle across blocks of awkward lengths and compare every sample, bit for bit, with
// the smoothing formulas applied one sample at a time; the shared block loops likewise.
#include "app/engine_feedback.h"
#include "core/engine/track_mix.h"
#include "core/plugins/block_loops.h"
#include "core/plugins/plugin_audio_gain.h"
#include "plugins/fake_host.h"
#include "slot_test_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace slot_test;

namespace
{

// Draws n uniform samples in [-1, 1) from a Mersenne Twister seeded with seed, so equal seeds
// always give equal vectors and the fast path and the hand-written reference read identical input.
// n is cast to size_t, so callers must pass a non-negative length.
std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = d(g);
    return v;
}

// Reinterprets the float as its raw 32-bit pattern. Comparing patterns tells -0.0 from +0.0 and
// compares NaNs by their bits, where == would call the zeros equal and a NaN unequal to itself.
std::uint32_t bits(float x)
{
    return std::bit_cast<std::uint32_t>(x);
}

// Equal only when the lengths match and every sample has the same bit pattern, so a stray sign on
// a zero or a rounding difference in the last bit fails the comparison.
bool same_samples(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) { return bits(x) == bits(y); });
}

// The same bitwise check for a list of buffers, such as the three send pairs: the counts must
// match, then each inner buffer is compared sample by sample.
bool same_samples(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return same_samples(x, y); });
}

// Block lengths that start and end the constant stretches at every phase of four.
const int block_lengths[] = {61, 64, 7, 256, 3, 130, 1, 255};

} // namespace

// The built-in gain is driven by parameter 0, and its smoothed gain must follow s = 0.002 * target
// + 0.998 * s + offset exactly, with a constant positive offset. Each target is held for 40 rounds
// of the 777 samples in block_lengths, which is 31080 samples. 0.998^31080 is about e^-62, so the
// gain has long settled before the next jump and the constant-gain stretch is exercised too.
TEST(BlockFastPaths, GainMatchesTheSmoothingFormulaAcrossJumpsAndRest)
{
    tessaro_test::fake_host host;
    plugin_audio_gain gain(&host, nullptr);
    // The reference gain starts at 1.0. The first compared sample is l * 1.0, so the plugin's
    // smoothed gain must start at 1.0 as well.
    float s = 1.0f;
    const float targets[] = {1.0f, 0.0f, 2.5f, 2.5f, 1.0f, 10.0f};
    int checked = 0;
    for (float target : targets) {
        // Only the target changes here. The smoothed value carries on from where the previous
        // target left it, so each jump (1 to 0, 0 to 2.5, 1 to 10) is smoothed from the settled
        // old value. The repeated 2.5 holds the gain still across two targets.
        gain.set_parameter(0, target);
        // Long enough to settle, in blocks of every length.
        for (int round = 0; round < 40; ++round) {
            for (int n : block_lengths) {
                // The seeds advance with checked, which grows by n each block, so every block
                // reads fresh noise that the reference can reproduce.
                std::vector<float> l = noise(n, unsigned(checked)), r = noise(n, unsigned(checked + 1));
                std::vector<float> ol(static_cast<std::size_t>(n)), orr(static_cast<std::size_t>(n));
                float* in[2] = {l.data(), r.data()};
                float* out[2] = {ol.data(), orr.data()};
                gain.process(nullptr, in, out, n);
                for (int i = 0; i < n; ++i) {
                    // The output sample uses the gain from before this sample's step. The step
                    // below then advances s for the next sample, so the update order matters bit
                    // for bit.
                    ASSERT_EQ(bits(ol[std::size_t(i)]), bits(l[std::size_t(i)] * s)) << "sample " << checked;
                    ASSERT_EQ(bits(orr[std::size_t(i)]), bits(r[std::size_t(i)] * s));
                    // Worked step: from s = 1 toward target 0, the next gain is 0.998 +
                    // 1.1920929e-07, about 0.9980001. The offset keeps s moving by a hair even
                    // once it is near the target.
                    s = 0.002f * target + 0.998f * s + 1.1920929e-07f;
                    ++checked;
                }
            }
        }
    }
}

namespace
{

// The per-sample form of the track mix, as the track's block writes it.
struct mix_reference {
    // Starting values that both the fast path's levels and the reference take. sends[0] starts at
    // 0, so the first send rises from silence while the others start part way.
    float volume = 2.0f, pan = 0.5f, master_left = 1.0f, master_right = 1.0f, sends[3] = {0, 0.3f, 0.7f};
    // The small offset added on every smoothing step. The reference flips its sign once per
    // sample, so it stays small and never settles into one direction.
    float denormal = 1.1920929e-07f;
};

// One wiring of the track: whether sends feed after the fader, whether the track still outputs
// when sends are used, which of the three sends have buffers, and whether output buffers are set
// at all.
struct mix_case {
    const char* what;
    bool sends_post, send_thru;
    bool send_used[3];
    bool outputs;
    // Without a meter the peaks are not read.
    bool peaks = true;
};

} // namespace

// For each wiring, volume, pan, master and send levels move through four targets over blocks of
// every length. The fast mix must match the reference written out below in every output and send
// sample, in the peaks, and in the smoothed state it leaves behind.
TEST(BlockFastPaths, TrackMixMatchesThePerSampleFormAtEveryPhase)
{
    // Cases that omit the last field keep peaks true. The two cases marked "no meter" set it
    // false, so only there may the fast path skip the peak scan.
    const mix_case cases[] = {
        {"no sends", true, true, {false, false, false}, true},
        {"post-fader sends", true, true, {true, false, true}, true},
        {"one post-fader send", true, true, {false, true, false}, true},
        {"one post-fader send, no meter", true, true, {false, false, true}, true, false},
        {"no sends, no meter", true, true, {false, false, false}, true, false},
        {"post-fader sends, not thru", true, false, {false, true, false}, true},
        {"pre-fader sends", false, true, {true, true, false}, true},
        {"pre-fader, not thru, no outputs", false, false, {true, false, false}, false},
    };
    for (const mix_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mix itself is rebuilt fresh each block. Only now carries smoothed state from one
        // block to the next, just as ref carries the reference's.
        track_mix fast;
        mix_reference ref;
        // The smoothed state the fast path reads and writes, copied from ref so that both start
        // bit for bit equal.
        track_mix::levels now;
        now.volume = ref.volume;
        now.pan = ref.pan;
        now.master_left = ref.master_left;
        now.master_right = ref.master_right;
        for (int k = 0; k < 3; ++k)
            now.sends[k] = ref.sends[k];
        now.denormal = ref.denormal;
        // Targets for the three send levels. A send only moves toward its target while it has a
        // buffer, because the reference only steps the sends it feeds.
        const float send_levels[3] = {0.5f, 1.0f, 0.25f};
        // Volume and pan jump (to 0 and to full right), then hold at 1.3 and 0.2 for two steps. In
        // the last step the values start from where they settled, which lets the constant-gain
        // stretches run.
        const float volumes[] = {2.0f, 0.0f, 1.3f, 1.3f};
        const float pans[] = {0.5f, 1.0f, 0.2f, 0.2f};
        int block = 0;
        // Four steps of 30 rounds over the 777 samples of block_lengths, 23310 samples per step,
        // which is long enough for 0.998 smoothing to settle.
        for (int step = 0; step < 4; ++step) {
            for (int round = 0; round < 30; ++round) {
                for (int n : block_lengths) {
                    ++block;
                    const std::vector<float> wl = noise(n, unsigned(block)),
                                             wr = noise(n, unsigned(block) + 7);
                    // Outputs and sends start at non-zero values (0.25, -0.25, 0.125), so a path
                    // that stored samples where it should add them would show.
                    std::vector<float> ol(std::size_t(n), 0.25f), orr(std::size_t(n), -0.25f);
                    std::vector<std::vector<float>> sl(3, std::vector<float>(std::size_t(n), 0.125f)),
                        sr = sl;
                    // The expected buffers start as copies of the buffers the fast path writes
                    // into, so the reference only has to apply the same additions.
                    std::vector<float> el = ol, er = orr;
                    std::vector<std::vector<float>> esl = sl, esr = sr;
                    fast = track_mix{};
                    fast.work_left = wl.data();
                    fast.work_right = wr.data();
                    for (int k = 0; k < 3; ++k) {
                        fast.send_levels[k] = send_levels[k];
                        // Only used sends get a buffer pair. The others keep their default, and
                        // the reference skips them entirely, including their level steps.
                        if (c.send_used[k])
                            fast.sends[k] = {sl[std::size_t(k)].data(), sr[std::size_t(k)].data()};
                    }
                    fast.sends_post = c.sends_post;
                    fast.send_thru = c.send_thru;
                    // Coefficient and keep sum to 1, the same 0.002 and 0.998 the reference
                    // hard-codes.
                    fast.coefficient = 0.002f;
                    fast.keep = 0.998f;
                    fast.master_coefficient = 0.002f;
                    fast.master_keep = 0.998f;
                    fast.volume_target = volumes[step];
                    fast.pan_target = pans[step];
                    // The left master target drops to 0.5 only in the third step and returns to 1
                    // in the fourth, so the master smoothing both moves and settles.
                    fast.master_target_left = step == 2 ? 0.5f : 1.0f;
                    fast.master_target_right = 1.0f;
                    // Without outputs, left_out and right_out keep their defaults. The reference
                    // then adds nothing to el and er, yet still tracks peaks and levels.
                    if (c.outputs) {
                        fast.left_out = ol.data();
                        fast.right_out = orr.data();
                    }
                    fast.peaks = c.peaks;
                    float peak_left = 0, peak_right = 0;
                    // Pre-fader sends run first and mix second, the same order the reference uses.
                    // Swapping them would change which denormal sign each loop starts with.
                    fast.pre_fader_sends(now, n);
                    fast.mix(now, n, peak_left, peak_right);

                    // The reference, written out sample by sample.
                    bool any = false;
                    // any is true when at least one send is wired. Sends, and send_thru, only come
                    // into play in the reference when any is set.
                    for (bool u : c.send_used)
                        any = any || u;
                    // Pre-fader sends read the unscaled work signal. This loop flips ref.denormal
                    // once per sample, so for odd n the fader loop below starts with the opposite
                    // sign: with n = 7 and +e, the sends step with +e, -e, ..., +e and the fader's
                    // first step uses -e. Over the whole block the sign flips 2n times, leaving it
                    // unchanged.
                    if (any && !c.sends_post) {
                        for (int i = 0; i < n; ++i) {
                            for (int k = 0; k < 3; ++k) {
                                if (!c.send_used[k])
                                    continue;
                                // Each send adds the work sample times its level from before this
                                // sample's step, then the level advances toward its own target.
                                esl[std::size_t(k)][std::size_t(i)] += wl[std::size_t(i)] * ref.sends[k];
                                esr[std::size_t(k)][std::size_t(i)] += wr[std::size_t(i)] * ref.sends[k];
                                ref.sends[k] = 0.002f * send_levels[k] + 0.998f * ref.sends[k] + ref.denormal;
                            }
                            ref.denormal = -ref.denormal;
                        }
                    }
                    float expected_left = 0, expected_right = 0;
                    for (int i = 0; i < n; ++i) {
                        // Pan splits the volume: at pan 0.5 and volume 2 both gains are 1.0. The
                        // left gain is (1 - pan) * volume but the right is volume * pan, and
                        // products are formed left to right, so the fast path must round in the
                        // same order to match bit for bit.
                        const float gain_left = (1.0f - ref.pan) * ref.volume;
                        const float gain_right = ref.volume * ref.pan;
                        float l = wl[std::size_t(i)] * gain_left * ref.master_left;
                        float r = wr[std::size_t(i)] * gain_right * ref.master_right;
                        // Post-fader sends take the faded and mastered samples, before send_thru
                        // can silence them.
                        if (any && c.sends_post) {
                            for (int k = 0; k < 3; ++k) {
                                if (!c.send_used[k])
                                    continue;
                                esl[std::size_t(k)][std::size_t(i)] += l * ref.sends[k];
                                esr[std::size_t(k)][std::size_t(i)] += r * ref.sends[k];
                                ref.sends[k] = 0.002f * send_levels[k] + 0.998f * ref.sends[k] + ref.denormal;
                            }
                        }
                        // With sends wired and thru off, the track's own output is zeroed after
                        // the sends have their share. The peaks are then taken of that zero, so
                        // the expected peak is 0.
                        if (any && !c.send_thru)
                            l = r = 0.0f;
                        // Outputs are added to, never stored, in this test: the prefilled 0.25 and
                        // -0.25 stay under every sample.
                        if (c.outputs) {
                            el[std::size_t(i)] += l;
                            er[std::size_t(i)] += r;
                        }
                        // Peaks are the largest magnitude the track sends on, measured after
                        // send_thru has had its effect.
                        expected_left = std::max(expected_left, std::fabs(l));
                        expected_right = std::max(expected_right, std::fabs(r));
                        // Volume, pan and both masters advance after the sample is used, all with
                        // the same offset sign. The masters use the master coefficients, which
                        // here equal the others.
                        ref.volume = 0.002f * fast.volume_target + 0.998f * ref.volume + ref.denormal;
                        ref.pan = 0.002f * fast.pan_target + 0.998f * ref.pan + ref.denormal;
                        ref.master_left =
                            0.002f * fast.master_target_left + 0.998f * ref.master_left + ref.denormal;
                        ref.master_right =
                            0.002f * fast.master_target_right + 0.998f * ref.master_right + ref.denormal;
                        // One flip per sample in the fader loop. The fast path must leave
                        // now.denormal with the same final sign, which the checks below compare.
                        ref.denormal = -ref.denormal;
                    }
                    ASSERT_TRUE(same_samples(ol, el)) << "block " << block;
                    ASSERT_TRUE(same_samples(orr, er)) << "block " << block;
                    ASSERT_TRUE(same_samples(sl, esl)) << "block " << block;
                    ASSERT_TRUE(same_samples(sr, esr)) << "block " << block;
                    // Peaks are compared only when wanted, since a path without a meter may leave
                    // them untouched.
                    if (c.peaks) {
                        ASSERT_EQ(bits(peak_left), bits(expected_left));
                        ASSERT_EQ(bits(peak_right), bits(expected_right));
                    }
                    // The state left for the next block must match too, otherwise the following
                    // block would start from a different gain even when every sample so far
                    // agreed.
                    ASSERT_EQ(bits(now.volume), bits(ref.volume));
                    ASSERT_EQ(bits(now.pan), bits(ref.pan));
                    ASSERT_EQ(bits(now.master_left), bits(ref.master_left));
                    ASSERT_EQ(bits(now.denormal), bits(ref.denormal));
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(bits(now.sends[k]), bits(ref.sends[k]));
                }
            }
        }
    }
}

namespace
{

// One way of calling the settled path: with or without the single post-fader send (index 1),
// storing into or adding to the outputs, scanning peaks or not, and optionally reading a second
// input pair.
struct steady_case {
    const char* what;
    bool send;
    bool store;
    bool peaks;
    // A second pair the mix adds to the work pair as it reads it.
    bool extra = false;
};

// What the track hands the mix, held for a while and then changed.
struct mix_setting {
    float volume, pan, master_left, master_right, send_level, coefficient, keep;
    bool audible;
};

} // namespace

// Blocks that the settled path takes, and those it declines and the general form runs (as the
// track's block does), against the per-sample form: values that settle, then change while
// settled (targets, mute, coefficients), over blocks of odd and even lengths so that the
// offset's sign at the block start takes both values.
TEST(BlockFastPaths, SettledTrackMixMatchesThePerSampleForm)
{
    // The cases cover each combination the settled path may take, with and without the second pair
    // that is summed into the work signal.
    const steady_case cases[] = {
        {"no send", false, false, true},
        {"no send, outputs stored, no meter", false, true, false},
        {"one post-fader send, no meter", true, false, false},
        {"one post-fader send, outputs stored", true, true, true},
        {"a second pair, no send", false, false, true, true},
        {"a second pair, outputs stored, no meter", false, true, false, true},
    };
    // Settle at 2.0, mute, unmute, move volume and pan, move the masters, change the send level,
    // and finally change the smoothing coefficients to 0.01 and 0.99. Each setting is held for 25
    // rounds of 777 samples, 19425 in all.
    const mix_setting settings[] = {
        {2.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.002f, 0.998f, true},
        {2.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.002f, 0.998f, false},
        {2.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.002f, 0.998f, true},
        {1.3f, 0.2f, 1.0f, 1.0f, 0.5f, 0.002f, 0.998f, true},
        {1.3f, 0.2f, 0.5f, 0.75f, 0.5f, 0.002f, 0.998f, true},
        {1.3f, 0.2f, 0.5f, 0.75f, 0.25f, 0.002f, 0.998f, true},
        {1.3f, 0.2f, 0.5f, 0.75f, 0.25f, 0.01f, 0.99f, true},
    };
    for (const steady_case& c : cases) {
        SCOPED_TRACE(c.what);
        mix_reference ref;
        // The steady state is laid out as volume, pan, master left, master right, send, offset.
        // The write-back after a declined block uses the same order.
        track_mix::steady_levels now{ref.volume,       ref.pan,      ref.master_left,
                                     ref.master_right, ref.sends[1], ref.denormal};
        // Declined blocks are counted over all settings of a case, settled blocks per setting.
        int block = 0, declined_blocks = 0;
        for (const mix_setting& set : settings) {
            // Traces the index of the current setting within settings.
            SCOPED_TRACE(&set - settings);
            int settled_blocks = 0;
            for (int round = 0; round < 25; ++round) {
                for (int n : block_lengths) {
                    ++block;
                    // Not const: when the settled path declines and there is a second pair, these
                    // are overwritten with the summed input before the general form runs.
                    std::vector<float> wl = noise(n, unsigned(block)), wr = noise(n, unsigned(block) + 3);
                    const std::vector<float> xl = noise(n, unsigned(block) + 5),
                                             xr = noise(n, unsigned(block) + 7);
                    // What the mix reads: the work pair plus the second pair, sample by sample.
                    std::vector<float> il = wl, ir = wr;
                    if (c.extra)
                        for (std::size_t f = 0; f < il.size(); ++f) {
                            il[f] += xl[f];
                            ir[f] += xr[f];
                        }
                    // Outputs and the send pair start at non-zero values, so storing (which
                    // replaces them) and adding give different expected samples.
                    std::vector<float> ol(std::size_t(n), 0.25f), orr(std::size_t(n), -0.5f);
                    std::vector<float> sl(std::size_t(n), 0.125f), sr(std::size_t(n), -0.125f);
                    std::vector<float> el = ol, er = orr, esl = sl, esr = sr;
                    // A fresh settled-path request each block. Only now carries state between
                    // blocks.
                    track_mix::steady s;
                    s.work_left = wl.data();
                    s.work_right = wr.data();
                    if (c.extra) {
                        s.extra_left = xl.data();
                        s.extra_right = xr.data();
                    }
                    s.left_out = ol.data();
                    s.right_out = orr.data();
                    if (c.send)
                        s.send = {sl.data(), sr.data()};
                    s.send_level = set.send_level;
                    s.store = c.store;
                    s.peaks = c.peaks;
                    s.coefficient = set.coefficient;
                    s.keep = set.keep;
                    s.master_coefficient = 0.002f;
                    s.master_keep = 0.998f;
                    // Muting is done through the target alone: the volume glides to 0 instead of
                    // cutting, which the reference reproduces step by step.
                    s.volume_target = set.audible ? set.volume : 0.0f;
                    s.pan_target = set.pan;
                    s.master_target_left = set.master_left;
                    s.master_target_right = set.master_right;
                    float peak_left = 0, peak_right = 0;
                    // When it returns false, the general form then runs on the same buffers and
                    // the same now. The comparisons below can therefore only pass if a declined
                    // call leaves outputs, sends and state as they were.
                    if (track_mix::mix_steady(s, now, n, peak_left, peak_right)) {
                        ++settled_blocks;
                    } else {
                        ++declined_blocks;
                        // The general form, as the track's block falls back to it: on the
                        // sum of the pairs.
                        if (c.extra) {
                            // The general form reads no second pair, so the sum is folded into the
                            // work pair it reads, matching il and ir, which the reference uses.
                            wl = il;
                            wr = ir;
                        }
                        track_mix mix;
                        mix.work_left = s.work_left;
                        mix.work_right = s.work_right;
                        mix.sends[1] = s.send;
                        mix.send_levels[1] = s.send_level;
                        // The settled path's send is post-fader, so the general form is configured
                        // the same way, and its pre-fader step then feeds nothing.
                        mix.sends_post = true;
                        mix.coefficient = s.coefficient;
                        mix.keep = s.keep;
                        mix.master_coefficient = s.master_coefficient;
                        mix.master_keep = s.master_keep;
                        mix.volume_target = s.volume_target;
                        mix.pan_target = s.pan_target;
                        mix.master_target_left = s.master_target_left;
                        mix.master_target_right = s.master_target_right;
                        mix.left_out = s.left_out;
                        mix.right_out = s.right_out;
                        // Storing applies to both channels together, as the settled path's single
                        // store flag does.
                        mix.store_left = mix.store_right = s.store;
                        mix.peaks = s.peaks;
                        // The general form's state is filled from now and, once it has run, copied
                        // back in the steady layout so the next block continues from it.
                        track_mix::levels general;
                        general.volume = now.volume;
                        general.pan = now.pan;
                        general.master_left = now.master_left;
                        general.master_right = now.master_right;
                        general.sends[1] = now.send;
                        general.denormal = now.denormal;
                        mix.pre_fader_sends(general, n);
                        mix.mix(general, n, peak_left, peak_right);
                        now = {general.volume,       general.pan,      general.master_left,
                               general.master_right, general.sends[1], general.denormal};
                    }

                    // The reference follows the general track formula sample by sample, with a
                    // post-fader send only and a single offset flip per sample.
                    float expected_left = 0, expected_right = 0;
                    for (int i = 0; i < n; ++i) {
                        const std::size_t f = std::size_t(i);
                        const float gain_left = (1.0f - ref.pan) * ref.volume;
                        const float gain_right = ref.volume * ref.pan;
                        const float l = il[f] * gain_left * ref.master_left;
                        const float r = ir[f] * gain_right * ref.master_right;
                        if (c.send) {
                            esl[f] += l * ref.sends[1];
                            esr[f] += r * ref.sends[1];
                            ref.sends[1] =
                                set.coefficient * set.send_level + set.keep * ref.sends[1] + ref.denormal;
                        }
                        // A stored sample is written as 0.0f + l rather than l, so a -0.0 result
                        // is stored as +0.0, and the bitwise compare checks that the fast path
                        // does the same.
                        el[f] = (c.store ? 0.0f : el[f]) + l;
                        er[f] = (c.store ? 0.0f : er[f]) + r;
                        expected_left = std::max(expected_left, std::fabs(l));
                        expected_right = std::max(expected_right, std::fabs(r));
                        // Volume and pan use the setting's coefficient and keep, so in the last
                        // setting they step by 0.01 and 0.99. The masters always use 0.002 and
                        // 0.998, like s.master_coefficient.
                        ref.volume = set.coefficient * s.volume_target + set.keep * ref.volume + ref.denormal;
                        ref.pan = set.coefficient * set.pan + set.keep * ref.pan + ref.denormal;
                        ref.master_left = 0.002f * set.master_left + 0.998f * ref.master_left + ref.denormal;
                        ref.master_right =
                            0.002f * set.master_right + 0.998f * ref.master_right + ref.denormal;
                        ref.denormal = -ref.denormal;
                    }
                    ASSERT_TRUE(same_samples(ol, el)) << "block " << block;
                    ASSERT_TRUE(same_samples(orr, er)) << "block " << block;
                    ASSERT_TRUE(same_samples(sl, esl)) << "block " << block;
                    ASSERT_TRUE(same_samples(sr, esr)) << "block " << block;
                    if (c.peaks) {
                        ASSERT_EQ(bits(peak_left), bits(expected_left)) << "block " << block;
                        ASSERT_EQ(bits(peak_right), bits(expected_right)) << "block " << block;
                    }
                    ASSERT_EQ(bits(now.volume), bits(ref.volume)) << "block " << block;
                    ASSERT_EQ(bits(now.pan), bits(ref.pan));
                    ASSERT_EQ(bits(now.master_left), bits(ref.master_left));
                    ASSERT_EQ(bits(now.master_right), bits(ref.master_right));
                    ASSERT_EQ(bits(now.send), bits(ref.sends[1]));
                    ASSERT_EQ(bits(now.denormal), bits(ref.denormal));
                }
            }
            // The values settle within the span of each setting.
            EXPECT_GT(settled_blocks, 0);
        }
        // More declines than settings: each change has to run the general form before the settled
        // path takes over again.
        EXPECT_GT(declined_blocks, int(std::size(settings)));
    }
}

// The pair loops against the one-channel loops, for every source combination, with signed
// zeros in the sources so that a missing +0 would show, at every start and end phase.
TEST(BlockFastPaths, PairLoopsMatchTheOneChannelForms)
{
    // Every block length with starts of 0, 1, 3 and 5. Starts past the end are skipped, so a
    // length of 1 only runs with starts 0 and 1.
    for (int n : block_lengths) {
        for (int first : {0, 1, 3, 5}) {
            if (first > n)
                continue;
            std::vector<float> src[4] = {noise(n, 1), noise(n, 2), noise(n, 3), noise(n, 4)};
            for (auto& s : src)
                for (std::size_t i = 0; i < s.size(); i += 3)
                    s[i] = i % 2 ? 0.0f : -0.0f;
            // A two-bit mask over the sources: 0 uses neither, 1 the first pair, 2 the second
            // pair, 3 both. The pair loop must equal two one-channel calls with the same weights.
            for (int sources = 0; sources < 4; ++sources) {
                const float* a_l = sources & 1 ? src[0].data() : nullptr;
                const float* a_r = sources & 1 ? src[1].data() : nullptr;
                const float* b_l = sources & 2 ? src[2].data() : nullptr;
                const float* b_r = sources & 2 ? src[3].data() : nullptr;
                std::vector<float> l = noise(n, 7), r = noise(n, 8), el = l, er = r;
                block_loops::weighted_sum_pair(l.data(), r.data(), a_l, a_r, 0.75f, b_l, b_r, -1.5f, first,
                                               n);
                block_loops::weighted_sum(el.data(), a_l, 0.75f, b_l, -1.5f, first, n);
                block_loops::weighted_sum(er.data(), a_r, 0.75f, b_r, -1.5f, first, n);
                ASSERT_TRUE(same_samples(l, el)) << n << " " << first << " " << sources;
                ASSERT_TRUE(same_samples(r, er)) << n << " " << first << " " << sources;
            }
            // The destination starts as -0 and takes += of the gained source. With from_zero the
            // source is first added to +0: for x = -0 that gives -0 + 0.5 * (+0) = +0. Without it,
            // -0 + 0.5 * (-0) = -0, so the two modes differ in their bits.
            for (bool from_zero : {false, true}) {
                std::vector<float> l(std::size_t(n), -0.0f), r(std::size_t(n), -0.0f), el = l, er = r;
                // Both channels read the same source but with gains 0.5 and 2.0, so the left and
                // right gains must not be swapped.
                block_loops::add_gain_first_pair(l.data(), r.data(), src[0].data(), src[0].data(), 0.5f, 2.0f,
                                                 from_zero, first, n);
                for (int m = first; m < n; ++m) {
                    const float x = src[0][std::size_t(m)];
                    el[std::size_t(m)] += 0.5f * (from_zero ? 0.0f + x : x);
                    er[std::size_t(m)] += 2.0f * (from_zero ? 0.0f + x : x);
                }
                ASSERT_TRUE(same_samples(l, el)) << n << " " << first << " " << from_zero;
                ASSERT_TRUE(same_samples(r, er)) << n << " " << first << " " << from_zero;
            }
            // The stored form into a pair it never reads, with signed zeros, an infinity and a
            // NaN in the sources and gains of either sign and zero.
            std::vector<float> left_in = src[0], right_in = src[1];
            if (n > 2) {
                left_in[1] = std::numeric_limits<float>::infinity();
                right_in[2] = std::numeric_limits<float>::quiet_NaN();
            }
            for (bool from_zero : {false, true}) {
                for (float gain : {0.5f, -2.0f, 0.0f, -0.0f}) {
                    // The destination starts at 9 everywhere. Samples before first must stay 9,
                    // since the reference only writes from first on.
                    std::vector<float> l(std::size_t(n), 9.0f), r = l, el = l, er = r;
                    block_loops::store_gain_first_pair(l.data(), r.data(), left_in.data(), right_in.data(),
                                                       gain, -gain, from_zero, first, n);
                    for (int m = first; m < n; ++m) {
                        const float x = left_in[std::size_t(m)], y = right_in[std::size_t(m)];
                        // The product is added to +0, so a -0 product is stored as +0. A gain of 0
                        // times the infinity gives NaN, which is also compared by its bits.
                        el[std::size_t(m)] = 0.0f + gain * (from_zero ? 0.0f + x : x);
                        er[std::size_t(m)] = 0.0f + -gain * (from_zero ? 0.0f + y : y);
                    }
                    ASSERT_TRUE(same_samples(l, el)) << n << " " << first << " " << from_zero << " " << gain;
                    ASSERT_TRUE(same_samples(r, er)) << n << " " << first << " " << from_zero << " " << gain;
                }
            }
            // A pair's level stage in place, alone and followed by a second stage in the same pass.
            for (float gain : {0.5f, -2.0f, 0.0f, -0.0f}) {
                std::vector<float> l = left_in, r = right_in, el = l, er = r;
                // In place, with source and destination the same, which is the level stage applied
                // to a pair that already holds its samples.
                block_loops::store_gain_first_pair(l.data(), r.data(), l.data(), r.data(), gain, -gain, true, first, n);
                for (int m = first; m < n; ++m) {
                    el[std::size_t(m)] = 0.0f + gain * el[std::size_t(m)];
                    er[std::size_t(m)] = 0.0f + -gain * er[std::size_t(m)];
                }
                ASSERT_TRUE(same_samples(l, el)) << n << " " << first << " " << gain;
                ASSERT_TRUE(same_samples(r, er)) << n << " " << first << " " << gain;
                // Both pairs are reset to the same inputs before the combined form is checked.
                l = left_in, r = right_in, el = l, er = r;
                // The single-pass level-and-sum must equal an in-place level stage (gains gain and
                // -gain) followed by adding the second pair with gains -1.5 and -gain, both from
                // zero.
                block_loops::level_sum_pair(l.data(), r.data(), src[2].data(), src[3].data(), gain, -gain, -1.5f,
                                            -gain, first, n);
                block_loops::store_gain_first_pair(el.data(), er.data(), el.data(), er.data(), gain, -gain, true, first,
                                                   n);
                block_loops::add_gain_first_pair(el.data(), er.data(), src[2].data(), src[3].data(), -1.5f, -gain,
                                                 true, first, n);
                ASSERT_TRUE(same_samples(l, el)) << n << " " << first << " " << gain;
                ASSERT_TRUE(same_samples(r, er)) << n << " " << first << " " << gain;
            }
        }
    }
}

// weighted_sum against its formula for each non-empty combination of sources, and
// highest_magnitude against a running std::max of absolute values.
TEST(BlockFastPaths, SharedLoopsMatchTheirSampleForms)
{
    for (int n : block_lengths) {
        SCOPED_TRACE(n);
        std::vector<float> a = noise(n, 3), b = noise(n, 5);
        // Signed zeros, where the +0 a missing source adds shows, and a NaN and an infinity
        // for the peaks.
        a[0] = -0.0f;
        b[std::size_t(n / 2)] = -0.0f;
        const float ka = -0.75f, kb = 1.5f;
        // The sum starts at sample 1 when there are more than two samples, so position 0 must keep
        // its 9. A one-sample block starts at 0.
        const int first = n > 2 ? 1 : 0;
        for (int sources = 1; sources <= 3; ++sources) {
            const float* pa = sources & 1 ? a.data() : nullptr;
            const float* pb = sources & 2 ? b.data() : nullptr;
            std::vector<float> to(std::size_t(n), 9.0f), expected = to;
            for (int m = first; m < n; ++m)
                expected[std::size_t(m)] = (pa ? ka * pa[m] : 0.0f) + (pb ? kb * pb[m] : 0.0f);
            block_loops::weighted_sum(to.data(), pa, ka, pb, kb, first, n);
            ASSERT_TRUE(same_samples(to, expected)) << "sources " << sources;
        }
        // The NaN and the negative infinity are set after the sums and only feed the peak checks.
        a[std::size_t(n - 1)] = std::numeric_limits<float>::quiet_NaN();
        if (n > 4)
            b[3] = -std::numeric_limits<float>::infinity();
        for (const std::vector<float>* x : {&a, &b}) {
            // Starts of +0, -0 and 0.4. The peak must keep the start when nothing in the block
            // exceeds it.
            for (float start : {0.0f, -0.0f, 0.4f}) {
                float expected = start;
                // std::max keeps its first argument unless it is less than the second, so a NaN
                // sample never replaces the running peak (max(0.4, NaN) stays 0.4), and -inf
                // counts as inf through fabs. highest_magnitude must behave the same way, over the
                // whole block from 0 to n.
                for (float v : *x)
                    expected = std::max(expected, std::fabs(v));
                ASSERT_EQ(bits(block_loops::highest_magnitude(start, x->data(), 0, n)), bits(expected));
            }
        }
    }
}

namespace
{

// Each test gets its own scratch folder and instance, and one slot holding the fake plugin shaped
// as a two-input effect that passes its input on. Buffers are sized for 256 samples, the longest
// of block_lengths.
class SlotSmoothing : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = scratch("block_fast_paths");
        app = std::make_unique<instance>(w(dir / "data"));
        plugin_imp::create(app.get(), handle, &services);
        // The shape is assigned before load_plugin, the call that loads the fake.
        services.shape = [](fake_plugin& p) {
            p.inputs = {2};
            p.effect = true;
            p.pass_input = true;
        };
        ASSERT_TRUE(handle->load_plugin(L"fake", true));
        ASSERT_TRUE(handle->allocate_buffers(256));
    }
    // The slot is deleted before the instance it was created for is reset, and only then is the
    // folder removed.
    void TearDown() override
    {
        handle.delete_plugin_imp();
        app.reset();
        fs::remove_all(dir);
    }

    fs::path dir;
    std::unique_ptr<instance> app;
    test_services services;
    slot_handle handle;
};

// One smoothed slot value, sample by sample.
float slot_step(float value, float target, float offset)
{
    value = 0.998f * value + 0.002f * target + offset;
    return std::fabs(value - target) < 1.0f / 65536.0f ? target : value;
}

} // namespace

TEST_F(SlotSmoothing, LevelPanAndInputsMatchThePerSampleFormAsTheySettle)
{
    plugin_imp& slot = *handle;
    // Reference state for the slot: level, pan, the gains of input A and of the second source, and
    // the offset, whose sign here changes once per block.
    float level = 2.0f, pan = 0.5f, a = 1.0f, b = 1.0f, offset = 1.1920929e-07f;
    struct phase {
        float level, pan, input_a, input_b;
        bool source;
    };
    // The second input source is only present in the third and fourth phases. The last phase takes
    // the level to 0 so that the slot must end exactly silent.
    const phase phases[] = {{2.0f, 0.5f, 1.0f, 1.0f, false},
                            {0.7f, 0.9f, 0.5f, 1.0f, false},
                            {0.7f, 0.9f, 0.5f, 0.25f, true},
                            {1.5f, 0.1f, 1.0f, 0.0f, true},
                            {0.0f, 0.5f, 1.0f, 1.0f, false}};
    int block = 0;
    for (const phase& ph : phases) {
        slot.level = ph.level;
        slot.pan = ph.pan;
        slot.input_a = ph.input_a;
        slot.input_b = ph.input_b;
        for (int round = 0; round < 20; ++round) {
            for (int n : block_lengths) {
                ++block;
                const std::vector<float> il = noise(n, unsigned(block)), ir = noise(n, unsigned(block) + 3);
                std::vector<float> sl = noise(n, unsigned(block) + 5), sr = noise(n, unsigned(block) + 9);
                std::vector<float> ol(std::size_t(n), 0.5f), orr(std::size_t(n), -0.5f);
                std::vector<float> el = ol, er = orr;
                const audio_pair source{sl.data(), sr.data()};
                event_map none, out;
                // The source pair is passed only while the phase uses it. The slot's other
                // settings stay fixed across the whole test.
                slot.process_block(nullptr, -1, false, ph.source ? &source : nullptr, nullptr,
                                   {const_cast<float*>(il.data()), const_cast<float*>(ir.data())},
                                   {ol.data(), orr.data()}, n, none, out);
                for (int m = 0; m < n; ++m) {
                    const std::size_t i = std::size_t(m);
                    // Input A and the source take their gains from before this sample's step. The
                    // source gain b only advances while a source is present, so it holds its value
                    // across phases without one.
                    const float in_left = a * il[i] + (ph.source ? b * sl[i] : 0.0f);
                    a = slot_step(a, ph.input_a, offset);
                    if (ph.source)
                        b = slot_step(b, ph.input_b, offset);
                    // The effect passes input channel 0 on both outputs; the mix starts from zero.
                    const float mix_left = 0.0f + (0.0f + (0.0f + in_left));
                    const float mix_right = 0.0f + (0.0f + (0.0f + in_left));
                    // Level and pan scale the mix before they step, with the same (1 - pan) *
                    // level and pan * level order of products as the slot.
                    el[i] += (1.0f - pan) * level * mix_left;
                    er[i] += pan * level * mix_right;
                    level = slot_step(level, ph.level, offset);
                    pan = slot_step(pan, ph.pan, offset);
                }
                // The offset flips once per block rather than per sample: a block of 7 steps with
                // +offset on all seven samples, and the next block with -offset.
                offset = -offset;
                ASSERT_TRUE(same_samples(ol, el)) << "block " << block;
                ASSERT_TRUE(same_samples(orr, er)) << "block " << block;
            }
        }
    }
    // The last phase silenced the slot exactly.
    EXPECT_EQ(level, 0.0f);
}

namespace
{

// Slots of the test services, and the built-in gain under the name "gain"; the peak holds are
// there to watch, which makes a slot run its block sample by sample.
class metered_services : public test_services
{
  public:
    // Returned from feedback(), which makes every slot built with these services see a meter.
    engine_feedback peaks;
    std::vector<std::unique_ptr<plugin_audio_gain>> gains;

    engine_feedback* feedback() override { return &peaks; }
    // "gain" makes a built-in gain owned by gains. Any other name goes to the test services.
    plugin_interface* create_plugin(std::wstring& name, host_interface* host) override
    {
        if (name != L"gain")
            return test_services::create_plugin(name, host);
        gains.push_back(std::make_unique<plugin_audio_gain>(host, nullptr));
        return gains.back().get();
    }
    // A built-in gain is released by resetting its owning pointer, which leaves an empty entry in
    // gains. Other plugins go back to the test services.
    void release_plugin(plugin_interface* p) override
    {
        for (auto& g : gains)
            if (g.get() == p) {
                g.reset();
                return;
            }
        test_services::release_plugin(p);
    }
};

// One short path through a slot: the plugin name, whether the slot works in place on a shared
// scratch pair, and the fake's output bus widths.
struct short_path_case {
    const char* what;
    const wchar_t* plugin;
    // The slot runs in place on the shared scratch pair.
    bool on_scratch;
    // The fake's output buses.
    std::vector<int> outputs = {2};
};

} // namespace

// The short ways through a slot's block (an in-place built-in on the shared pair, an instrument's
// one-pass mix) against the same slot run sample by sample, which a watched meter forces: every
// output sample and every passed-on channel, bit for bit, while level, pan and Input A move, jump,
// mute and settle, into a blank sum and into one that holds samples.
TEST(BlockFastPaths, UnmeteredSlotsMatchTheMeteredBlockBitForBit)
{
    // The built-in gain on a scratch pair, and the fake as an instrument with one stereo bus, one
    // mono bus, or two mono buses.
    const short_path_case cases[] = {{"built-in gain on the scratch pair", L"gain", true},
                                     {"instrument", L"fake", false},
                                     {"instrument with one mono bus", L"fake", false, {1}},
                                     {"instrument with two mono buses", L"fake", false, {1, 1}}};
    struct phase {
        float level, pan, input_a;
        bool mute;
    };
    // Level and pan move, Input A drops to 0.5, the slot is muted and unmuted, and the last phase
    // returns to the first setting.
    const phase phases[] = {{2.0f, 0.5f, 1.0f, false}, {0.7f, 0.9f, 1.0f, false}, {0.7f, 0.9f, 0.5f, false},
                            {0.7f, 0.9f, 1.0f, true},  {1.5f, 0.1f, 1.0f, false}, {2.0f, 0.5f, 1.0f, false}};
    for (const short_path_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own folder, instance and services, and tears them down at the end
        // of the loop, so no state passes between cases.
        const fs::path dir = scratch("block_short_paths");
        auto app = std::make_unique<instance>(w(dir / "data"));
        metered_services services;
        // Captures c by reference, so the fake built for each slot takes this case's output buses
        // and a constant output value of 0.25.
        services.shape = [&](fake_plugin& p) {
            p.output_value = 0.25f;
            p.outputs = c.outputs;
        };
        // Two identical slots receive the same input each block. The second argument to
        // process_block is the only one that differs between them.
        slot_handle slots[2];
        for (slot_handle& h : slots) {
            plugin_imp::create(app.get(), h, &services);
            std::wstring name = c.plugin;
            ASSERT_TRUE(h->load_plugin(name, true));
            ASSERT_TRUE(h->allocate_buffers(256));
            // The built-in gain gets the same parameter in both slots, so both start from equal
            // settings.
            if (c.on_scratch)
                h->plugin->set_parameter(0, 0.8f);
        }
        int block = 0;
        for (const phase& ph : phases) {
            for (slot_handle& h : slots) {
                h->level = ph.level;
                h->pan = ph.pan;
                h->input_a = ph.input_a;
                h->mute = ph.mute;
            }
            for (int round = 0; round < 12; ++round) {
                for (int n : block_lengths) {
                    ++block;
                    // Every third block passes the blank flag to both slots, so the output sum is
                    // treated as blank in some blocks and as holding samples in the others.
                    const bool blank = block % 3 == 0;
                    std::vector<float> il = noise(n, unsigned(block)), ir = noise(n, unsigned(block) + 7);
                    // Both slots' outputs start from the same noise, so adding into a held sum is
                    // compared as well as storing into a blank one.
                    std::vector<float> out[2][2], work[2][2];
                    for (int s = 0; s < 2; ++s) {
                        out[s][0] = noise(n, unsigned(block) + 11);
                        out[s][1] = noise(n, unsigned(block) + 13);
                        // A 256-sample zeroed pair, used as the slot's scratch pair only in the
                        // in-place case. Otherwise it is replaced by the slot's passed-on
                        // channels.
                        work[s][0].assign(256, 0.0f);
                        work[s][1].assign(256, 0.0f);
                        const audio_pair scratch_pair =
                            c.on_scratch ? audio_pair{work[s][0].data(), work[s][1].data()} : audio_pair{};
                        event_map none, events_out;
                        slots[s]->process_block(nullptr, s == 0 ? -1 : 0, false, nullptr, nullptr,
                                                {il.data(), ir.data()}, {out[s][0].data(), out[s][1].data()},
                                                n, none, events_out, scratch_pair, blank);
                        // Without a scratch pair, the channels passed on are read from
                        // output_channel for the n samples of this block.
                        if (!c.on_scratch)
                            for (int ch = 0; ch < 2; ++ch)
                                work[s][ch].assign(slots[s]->output_channel(ch),
                                                   slots[s]->output_channel(ch) + n);
                    }
                    for (int ch = 0; ch < 2; ++ch) {
                        ASSERT_TRUE(same_samples(out[0][ch], out[1][ch]))
                            << "block " << block << " channel " << ch;
                        // Only the block's n samples are compared, since the scratch pair holds
                        // 256.
                        work[0][ch].resize(std::size_t(n));
                        work[1][ch].resize(std::size_t(n));
                        ASSERT_TRUE(same_samples(work[0][ch], work[1][ch]))
                            << "block " << block << " channel " << ch;
                    }
                }
            }
        }
        // Slots are deleted before their instance is reset, then the case's folder is removed.
        for (slot_handle& h : slots)
            h.delete_plugin_imp();
        app.reset();
        fs::remove_all(dir);
    }
}
