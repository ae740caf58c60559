// The engine's work buffers: built-ins that run in place give the samples of the same chain on
// separate buffers, a slot that stores into a blank sum gives the samples of one that adds to
// zeros, and what each track hears when its sum is kept for the next track, when it reads the
// driver's input in place and when other tracks send to it.
#include "engine_test_support.h"
#include "slot_test_support.h"

#include "app/engine_feedback.h"
#include "core/engine/track_process.h"
#include "core/plugins/parainfo.h"
#include "core/plugins/plugin_interface.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

std::vector<float> work_noise(int n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = d(g);
    return v;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
            return false;
    return true;
}

// One block of the same input through two projects of an engine fixture f; true when both give
// the same bits.
template <class Project>
bool same_block(Project& a, Project& b, const std::vector<float>& left, const std::vector<float>& right, int n)
{
    for (Project* p : {&a, &b}) {
        p->f.inputs[0] = left;
        p->f.inputs[1] = right;
        p->f.block(n);
    }
    return same_bits(a.f.outputs[0], b.f.outputs[0]) && same_bits(a.f.outputs[1], b.f.outputs[1]);
}

// An instance seen through a second object: the slot cannot tell it is a built-in, so it gives
// it separate input and output buffers.
class separate_buffers : public plugin_interface
{
  public:
    explicit separate_buffers(plugin_interface& inner_) : inner(inner_) {}
    plugin_interface& inner;
    bool apart = true;

    const wchar_t* id() override { return inner.id(); }
    bool is_effect() override { return inner.is_effect(); }
    int input_count() override { return inner.input_count(); }
    int input_channels(int b) override { return inner.input_channels(b); }
    int output_count() override { return inner.output_count(); }
    int output_channels(int b) override { return inner.output_channels(b); }
    void process(transport_state* t, float** in, float** out, int frames) override
    {
        apart = apart && in[0] != out[0] && in[1] != out[1];
        inner.process(t, in, out, frames);
    }
};

// Slots whose instances are seen through separate_buffers while the object lives; declared after
// the fixture that owns the slots, so that the instances are given back before it ends.
class apart_slots
{
  public:
    apart_slots() = default;
    apart_slots(const apart_slots&) = delete;
    apart_slots& operator=(const apart_slots&) = delete;
    ~apart_slots()
    {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i]->plugin == wrappers[i].get())
                slots[i]->plugin = &wrappers[i]->inner;
    }
    void wrap(plugin_imp& slot)
    {
        wrappers.push_back(std::make_unique<separate_buffers>(*slot.plugin));
        slots.push_back(&slot);
        slot.plugin = wrappers.back().get();
    }
    // Whether every wrapped instance always had buffers of its own.
    bool all_apart() const
    {
        return std::all_of(wrappers.begin(), wrappers.end(), [](const auto& w) { return w->apart; });
    }

  private:
    std::vector<std::unique_ptr<separate_buffers>> wrappers;
    std::vector<plugin_imp*> slots;
};

// Five tracks over chained and unchained built-ins, a chained track, a partner, sends before and
// after the fader to higher and lower tracks, slot routing both ways and a track without slots.
struct routed_project {
    engine_fixture f;
    apart_slots wrapped;

    explicit routed_project(bool separate)
    {
        plugin_imp* slots[] = {
            &f.builtin(0, 0, L"plugin_audio_gain"),   &f.builtin(0, 1, L"plugin_audio_filter"),
            &f.builtin(0, 2, L"plugin_audio_gain"),   &f.builtin(1, 0, L"plugin_audio_filter"),
            &f.builtin(2, 0, L"plugin_audio_gain"),   &f.builtin(2, 1, L"plugin_audio_filter"),
            &f.builtin(2, 3, L"plugin_audio_filter"), &f.builtin(4, 0, L"plugin_audio_gain")};
        slots[0]->plugin->set_parameter(0, 0.8f);
        slots[1]->plugin->set_parameter(1, 0.4f);
        slots[3]->plugin->set_parameter(1, 0.7f);
        slots[5]->plugin->set_parameter(1, 0.3f);
        slots[6]->plugin->set_parameter(1, 0.5f);
        // Track 0: gain and filter chained into a gain that reads them through Input B.
        slots[0]->chained = true;
        slots[1]->chained = true;
        slots[1]->level = 1.5f;
        slots[1]->pan = 0.3f;
        slots[2]->chained = false;
        slots[2]->input_a = 0.7f;
        slots[2]->input_b = 0.5f;
        f.track(0).chain = true;
        // Track 1 hears track 0's sum; its partner is track 3; it sends to track 0 (next block)
        // and to track 2 before the fader.
        slots[3]->chained = false;
        slots[3]->input_b = 0.8f;
        track_imp& t1 = f.track(1);
        t1.partner_offset = 2;
        t1.send_targets[0] = 0;
        t1.send_targets[1] = 2;
        t1.send_levels[0] = 0.6f;
        t1.send_levels[1] = 0.5f;
        t1.sends_post = false;
        t1.send_thru = true;
        // Track 2, without a driver input: a chained gain, a filter routed to track 3 and one
        // into the track; after the fader it sends to track 3.
        slots[4]->chained = true;
        slots[5]->chained = false;
        slots[5]->output_routing[0] = 3;
        slots[6]->chained = false;
        slots[6]->level = 1.2f;
        track_imp& t2 = f.track(2);
        t2.send_targets[0] = 3;
        t2.send_levels[0] = 0.7f;
        t2.sends_post = true;
        t2.send_thru = true;
        t2.volume = 1.4f;
        t2.pan = 0.2f;
        // Track 4 routes its gain to track 1 (heard in the next block).
        slots[7]->output_routing[0] = 1;
        slots[7]->level = 0.9f;
        if (separate)
            for (plugin_imp* s : slots)
                wrapped.wrap(*s);
        f.rebuild({0, 1, 3, 4});
        f.track(3).output_left = 1;
        f.track(3).output_right = 0;
    }
};

} // namespace

TEST(engine_work_pairs, built_ins_in_place_give_the_samples_of_separate_buffers)
{
    routed_project in_place(false), apart(true);
    ASSERT_TRUE(apart.f.track(3).fed);
    const int lengths[] = {64, 37, 128, 1, 200, 64, 64, 512, 512};
    unsigned seed = 1;
    int block = 0;
    for (int round = 0; round < 9; ++round) {
        // Levels, pans and the chain move between rounds, so that both the smoothing and the
        // settled loops run.
        for (routed_project* p : {&in_place, &apart}) {
            p->f.track(0).slot(2).level = round % 2 ? 0.6f : 2.0f;
            p->f.track(0).slot(1).pan = round % 3 ? 0.9f : 0.3f;
            p->f.track(1).volume = round % 2 ? 1.0f : 2.0f;
            p->f.track(2).slot(0).chained = round != 3;
            p->f.track(0).chain = round != 4;
            // Unity at first (the gain reads its input where it is), then 0.5 long enough to settle.
            p->f.track(4).slot(0).input_a = round >= 1 && round <= 4 ? 0.5f : 1.0f;
        }
        for (int n : lengths) {
            ++block;
            std::vector<float> left = work_noise(n, seed++), right = work_noise(n, seed++);
            // Zeros of both signs: a built-in that reads its input where it is sees -0 where a
            // weighted copy holds +0, and nothing the engine puts out may show it.
            for (int m = 0; m < n; m += 5) {
                left[std::size_t(m)] = m % 2 ? -0.0f : 0.0f;
                right[std::size_t(m)] = -0.0f;
            }
            ASSERT_TRUE(same_block(in_place, apart, left, right, n)) << "block " << block;
        }
    }
    EXPECT_TRUE(apart.wrapped.all_apart());
    float loudest = 0.0f;
    for (float x : in_place.f.outputs[0])
        loudest = std::max(loudest, std::fabs(x));
    EXPECT_GT(loudest, 0.05f);
}

// Built-ins side by side on one track: a still slot's level stage waits for the next slot, so
// the sum must come out the same whichever of them holds still, moves or runs in full.
TEST(engine_work_pairs, side_by_side_built_ins_give_the_sum_of_separate_buffers)
{
    struct side_by_side {
        engine_fixture f;
        apart_slots wrapped;
        plugin_imp* slots[4] = {};
        explicit side_by_side(bool separate)
        {
            slots[0] = &f.builtin(0, 0, L"plugin_audio_gain");
            slots[1] = &f.builtin(0, 1, L"plugin_audio_filter");
            slots[2] = &f.builtin(0, 2, L"plugin_audio_gain");
            slots[3] = &f.builtin(0, 4, L"plugin_audio_filter");
            slots[1]->plugin->set_parameter(1, 0.4f);
            slots[3]->plugin->set_parameter(1, 0.7f);
            for (plugin_imp* s : slots)
                s->chained = false;
            slots[0]->pan = 0.2f;
            slots[1]->level = 1.5f;
            slots[1]->pan = 0.7f;
            slots[2]->pan = 0.9f;
            slots[3]->level = 0.4f;
            if (separate)
                for (plugin_imp* s : slots)
                    wrapped.wrap(*s);
            f.rebuild({0});
        }
    };
    side_by_side in_place(false), apart(true);
    // Rounds: all four held still, then each slot in turn moving (its level smoothing), then
    // only the first and the last slot active, then the last two alone.
    unsigned seed = 3;
    int block = 0;
    for (int round = 0; round < 8; ++round) {
        for (side_by_side* p : {&in_place, &apart}) {
            if (round >= 1 && round <= 4)
                p->slots[round - 1]->level = 0.3f + 0.2f * float(round);
            p->f.track(0).slot(1).mute = round == 5;
            p->f.track(0).slot(2).mute = round == 5;
            p->f.track(0).slot(0).mute = round >= 6;
        }
        // Moving values settle within the round; the odd lengths come once they hold still.
        for (int n : {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 64, 37, 1, 200, 512}) {
            ++block;
            std::vector<float> left = work_noise(n, seed++), right = work_noise(n, seed++);
            for (int m = 0; m < n; m += 7)
                left[std::size_t(m)] = -0.0f;
            ASSERT_TRUE(same_block(in_place, apart, left, right, n)) << "block " << block;
        }
    }
    EXPECT_TRUE(apart.wrapped.all_apart());
}

namespace
{

// Settled unity gain through a built-in gain on each listed track, with a constant input.
struct unity_project {
    engine_fixture f;
    explicit unity_project(std::initializer_list<int> tracks, std::initializer_list<int> with_input)
    {
        for (int t : tracks)
            f.builtin(t, 0, L"plugin_audio_gain");
        f.rebuild(with_input);
        f.inputs[0].assign(128, 0.25f);
        f.inputs[1].assign(128, 0.25f);
    }
    // The left output after a few blocks of 128 frames (the built-in gain settles first).
    float settled()
    {
        for (int i = 0; i < 30; ++i)
            f.block(128);
        return f.outputs[0][100];
    }
};

} // namespace

TEST(engine_work_pairs, a_chained_track_hears_the_sum_it_follows_and_silence_while_it_sits_out)
{
    unity_project p({0, 1}, {0});
    // Track 0 is not heard itself; track 1 hears only track 0's sum, through Input B.
    p.f.track(0).chain = true;
    p.f.track(0).volume = 0.0f;
    p.f.track(0).volume_now = 0.0f;
    EXPECT_NEAR(p.settled(), 0.25f, 1e-4);

    // A slot load holds track 0 for one block: track 1 then hears silence, not the last sum.
    held_slots held(*p.f.track(0).slot_lock);
    p.f.block(128);
    held.release();
    EXPECT_NEAR(p.f.outputs[0][100], 0.0f, 1e-4);
    p.f.block(128);
    EXPECT_NEAR(p.f.outputs[0][100], 0.25f, 1e-4);
}

TEST(engine_work_pairs, a_track_held_out_of_a_block_drops_what_was_sent_before_it)
{
    // Track 1 sends its input to track 0, which hears it a block later and has no input of its own.
    unity_project p({0, 1}, {1});
    track_imp& sender = p.f.track(1);
    sender.volume = 0.0f;
    sender.volume_now = 0.0f;
    sender.send_targets[0] = 0;
    sender.send_levels[0] = 1.0f;
    sender.sends_now[0] = 1.0f;
    sender.sends_post = false;
    p.f.rebuild({1});
    EXPECT_NEAR(p.settled(), 0.25f, 1e-4);

    // While a slot load holds track 0 the audio of the block before is taken all the same, so the
    // block after hears only what was sent during the held block.
    held_slots held(*p.f.track(0).slot_lock);
    p.f.inputs[0].assign(128, 0.125f);
    p.f.inputs[1].assign(128, 0.125f);
    p.f.block(128);
    held.release();
    EXPECT_NEAR(p.f.outputs[0][100], 0.0f, 1e-4);
    p.f.block(128);
    EXPECT_NEAR(p.f.outputs[0][100], 0.125f, 1e-4);
    EXPECT_NEAR(p.f.outputs[1][100], 0.125f, 1e-4);
}

TEST(engine_work_pairs, tracks_reading_their_input_in_place_still_hear_what_others_send)
{
    struct send_case {
        const char* what;
        int sender, target;
        bool routed; // through the sender's slot routing, else through a send
    };
    const send_case cases[] = {
        {"send to a higher track", 0, 1, false},
        {"send to a lower track", 1, 0, false},
        {"slot routed to a higher track", 0, 1, true},
        {"slot routed to a lower track", 1, 0, true},
    };
    for (const send_case& c : cases) {
        unity_project p({0, 1}, {0, 1});
        track_imp& sender = p.f.track(c.sender);
        // The sender is not heard itself.
        sender.volume = 0.0f;
        sender.volume_now = 0.0f;
        if (c.routed) {
            sender.slot(0).output_routing[0] = c.target;
        } else {
            sender.send_targets[0] = c.target;
            sender.send_levels[0] = 1.0f;
            sender.sends_now[0] = 1.0f;
            sender.sends_post = false;
        }
        p.f.rebuild({0, 1});
        // The target hears its own input and the sender's.
        EXPECT_NEAR(p.settled(), 0.5f, 1e-4) << c.what;
    }
}

TEST(engine_work_pairs, many_tracks_sent_to_at_once_each_hear_only_their_own_sends)
{
    // Three senders reach nine later tracks before any of them runs: more tracks than the
    // shared input pairs, and one of them held out of a block by a slot load. Each target hears
    // its own send alone: levels of 1/2, 1/4, ... tell every target's part in the sum (the
    // smallest, 0.25 / 512, is well above the tolerance).
    const int senders[] = {0, 1, 2};
    const int targets[] = {10, 12, 14, 20, 21, 30, 40, 50, 63};
    std::vector<int> tracks(std::begin(senders), std::end(senders));
    tracks.insert(tracks.end(), std::begin(targets), std::end(targets));
    unity_project p({}, {});
    for (int t : tracks)
        p.f.builtin(t, 0, L"plugin_audio_gain");
    float expected = 0.0f, level = 1.0f;
    for (int k = 0; k < 9; ++k) {
        track_imp& sender = p.f.track(senders[k / 3]);
        sender.volume = 0.0f;
        sender.volume_now = 0.0f;
        sender.sends_post = false;
        level /= 2.0f;
        sender.send_targets[std::size_t(k % 3)] = targets[k];
        sender.send_levels[std::size_t(k % 3)] = level;
        sender.sends_now[k % 3] = level;
        expected += 0.25f * level;
    }
    p.f.rebuild({0, 1, 2});
    EXPECT_NEAR(p.settled(), expected, 1e-4);
    EXPECT_NEAR(p.f.outputs[1][100], expected, 1e-4);

    // While track 12 sits a block out its part is missing; the others keep theirs.
    held_slots held(*p.f.track(12).slot_lock);
    p.f.block(128);
    held.release();
    EXPECT_NEAR(p.f.outputs[0][100], expected - 0.25f / 4.0f, 1e-4);
    p.f.block(128);
    EXPECT_NEAR(p.f.outputs[0][100], expected, 1e-4);
}

TEST(engine_work_pairs, the_partner_hears_the_slot_sum_and_post_fader_sends_the_mix)
{
    unity_project p({0, 1, 2}, {0});
    track_imp& source = p.f.track(0);
    source.partner_offset = 1;
    source.send_targets[0] = 2;
    source.send_levels[0] = 1.0f;
    source.sends_now[0] = 1.0f;
    source.sends_post = true;
    source.send_thru = false;
    source.volume = 1.0f;
    source.volume_now = 1.0f;
    p.f.rebuild({0});
    p.f.track(1).output_right = -1;
    p.f.track(2).output_left = 1;
    p.f.track(2).output_right = 0;
    // Track 0 is silent itself; track 1 hears its slot sum (unity), track 2 its mix at half
    // volume on its left side, which track 2 puts out on the right output.
    p.settled();
    EXPECT_NEAR(p.f.outputs[0][100], 0.25f + 0.125f, 1e-4);
    EXPECT_NEAR(p.f.outputs[1][100], 0.125f, 1e-4);
}

namespace
{

class blank_sum : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = slot_test::scratch("engine_work_pairs");
        app = std::make_unique<instance>(slot_test::w(dir / "data"));
        services.shape = [](slot_test::fake_plugin& p) {
            p.inputs = {2};
            p.effect = true;
            p.pass_input = true;
        };
        for (slot_handle* h : {&adding, &storing}) {
            plugin_imp::create(app.get(), *h, &services);
            ASSERT_TRUE((*h)->load_plugin(L"fake", true));
            ASSERT_TRUE((*h)->allocate_buffers(256));
        }
    }
    void TearDown() override
    {
        adding.delete_plugin_imp();
        storing.delete_plugin_imp();
        app.reset();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::unique_ptr<instance> app;
    slot_test::test_services services;
    slot_handle adding, storing;
};

} // namespace

// Pan 1 gives -0 on the left for negative samples; a sum of zeros turns it into +0.
TEST_F(blank_sum, a_slot_storing_into_a_blank_sum_gives_the_bits_of_adding_to_zeros)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    unsigned seed = 11;
    int block = 0;
    // The pan settles on 1 in the first rounds; later level changes run sample by sample.
    for (float level : {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.7f, 0.7f, 1.3f})
        for (int n : {64, 7, 256, 1, 130, 256, 256, 256}) {
            ++block;
            const std::vector<float> il = work_noise(n, seed++), ir = work_noise(n, seed++);
            std::vector<float> added[2] = {std::vector<float>(std::size_t(n), 0.0f),
                                           std::vector<float>(std::size_t(n), 0.0f)};
            std::vector<float> stored[2] = {std::vector<float>(std::size_t(n), nan),
                                            std::vector<float>(std::size_t(n), nan)};
            for (slot_handle* h : {&adding, &storing}) {
                (*h)->level = level;
                (*h)->pan = 1.0f;
                std::vector<float>* o = h == &adding ? added : stored;
                event_map none, out;
                const int written =
                    (*h)->process_block(nullptr, -1, false, nullptr, nullptr,
                                        {const_cast<float*>(il.data()), const_cast<float*>(ir.data())},
                                        {o[0].data(), o[1].data()}, n, none, out, {}, h == &storing);
                ASSERT_EQ(written, n);
            }
            ASSERT_TRUE(same_bits(added[0], stored[0])) << "block " << block;
            ASSERT_TRUE(same_bits(added[1], stored[1])) << "block " << block;
        }
}

// The engine writes the driver's outputs without clearing them first: the first track to reach a
// channel stores, the rest add, and what no track wrote in the block is silence. Outputs start
// each block as NaN, as a host's buffers may hold anything when it writes into them between blocks.
TEST(engine_work_pairs, outputs_no_track_writes_are_silent_and_the_first_writer_adds_to_zeros)
{
    unity_project p({0, 1, 2}, {0, 1, 2});
    p.f.project.outputs_overwritten = true;
    p.f.track(1).output_left = 2;
    p.f.track(1).output_right = 2;
    p.f.track(2).output_left = 3;
    p.f.track(2).output_right = 4;
    constexpr int channels = 6, frames = 128;
    std::vector<float> buffers[channels];
    float* in[2] = {p.f.inputs[0].data(), p.f.inputs[1].data()};
    // alias: channel 4 is channel 3's buffer, which then takes both sides of track 2.
    const auto run = [&](bool alias) {
        float* out[channels];
        for (int c = 0; c < channels; ++c) {
            buffers[c].assign(frames, std::numeric_limits<float>::quiet_NaN());
            out[c] = buffers[c].data();
        }
        if (alias)
            out[4] = out[3];
        p.f.project.process_block(in, channels, out, frames);
    };
    const auto silent = [&](int c) {
        for (float x : buffers[c])
            if (std::bit_cast<std::uint32_t>(x) != 0)
                return false;
        return true;
    };
    for (int i = 0; i < 30; ++i)
        run(false);
    EXPECT_NEAR(buffers[0][100], 0.25f, 1e-4);
    EXPECT_NEAR(buffers[2][100], 0.5f, 1e-4);
    EXPECT_NEAR(buffers[4][100], 0.25f, 1e-4);
    EXPECT_TRUE(silent(5));
    run(true);
    EXPECT_NEAR(buffers[3][100], 0.5f, 1e-4);

    // Panned hard right, a negative input gives -0 on the left from the mix: 0 + -0 is +0, so no
    // channel holds -0, as when adding to cleared outputs.
    for (int t = 0; t < 3; ++t)
        p.f.track(t).pan = p.f.track(t).pan_now = 1.0f;
    p.f.inputs[0].assign(frames, -0.25f);
    p.f.inputs[1].assign(frames, -0.25f);
    for (int i = 0; i < 30; ++i)
        run(false);
    for (int c = 0; c < channels; ++c)
        for (float x : buffers[c])
            ASSERT_NE(std::bit_cast<std::uint32_t>(x), 0x80000000u) << "channel " << c;
    for (int t = 0; t < 3; ++t)
        p.f.track(t).pan = p.f.track(t).pan_now = 0.5f;
    p.f.inputs[0].assign(frames, 0.25f);
    p.f.inputs[1].assign(frames, 0.25f);

    // A slot load holds track 1 for one block: its channel is silent, the others play on.
    held_slots held(*p.f.track(1).slot_lock);
    for (int i = 0; i < 30; ++i)
        run(false);
    held.release();
    EXPECT_TRUE(silent(2));
    EXPECT_TRUE(silent(5));
    EXPECT_NEAR(buffers[0][100], 0.25f, 1e-4);
    EXPECT_NEAR(buffers[4][100], 0.25f, 1e-4);
    run(false);
    EXPECT_NEAR(buffers[2][100], 0.5f, 1e-4);
}

// Buffers that keep what the engine left in them (the driver's own) are cleared once when a
// channel stops being written, and again whenever the buffers change.
TEST(engine_work_pairs, kept_outputs_are_cleared_when_they_stop_being_written)
{
    unity_project p({0, 1}, {0, 1});
    p.f.track(1).output_left = 2;
    p.f.track(1).output_right = 3;
    constexpr int channels = 5, frames = 128;
    std::vector<float> first[channels], second[channels];
    float* in[2] = {p.f.inputs[0].data(), p.f.inputs[1].data()};
    const auto fill = [&](std::vector<float>* set, int n) {
        for (int c = 0; c < channels; ++c)
            set[c].assign(std::size_t(n), std::numeric_limits<float>::quiet_NaN());
    };
    const auto run = [&](std::vector<float>* set, int n) {
        float* out[channels];
        for (int c = 0; c < channels; ++c)
            out[c] = set[c].data();
        p.f.project.process_block(in, channels, out, n);
    };
    const auto silent = [](const std::vector<float>& channel, int n) {
        for (int i = 0; i < n; ++i)
            if (std::bit_cast<std::uint32_t>(channel[std::size_t(i)]) != 0)
                return false;
        return true;
    };
    fill(first, frames);
    for (int i = 0; i < 30; ++i)
        run(first, frames);
    EXPECT_TRUE(silent(first[4], frames));
    EXPECT_NEAR(first[2][100], 0.25f, 1e-4);

    // Track 1 is held out: its channels are cleared in that block and stay silent after it.
    {
        held_slots held(*p.f.track(1).slot_lock);
        run(first, frames);
        EXPECT_TRUE(silent(first[2], frames));
        EXPECT_TRUE(silent(first[3], frames));
        first[4][7] = 1.0f; // stands for a kept sample: the engine does not clear channel 4 again
        run(first, frames);
        EXPECT_TRUE(silent(first[2], frames));
        EXPECT_EQ(first[4][7], 1.0f);
        first[4][7] = 0.0f;
    }
    run(first, frames);
    EXPECT_NEAR(first[2][100], 0.25f, 1e-4);

    // Other buffers, then the first ones again: each change of buffers clears anew.
    fill(second, frames);
    run(second, frames);
    EXPECT_TRUE(silent(second[4], frames));
    first[4][7] = std::numeric_limits<float>::quiet_NaN();
    run(first, frames);
    EXPECT_TRUE(silent(first[4], frames));
}

// A built-in that has held still for many blocks takes what arrives in the very next block: a
// controller assigned to its parameter in the track's MIDI, on the selected track and on another,
// and the slot meters turned on.
TEST(engine_work_pairs, a_still_built_in_answers_a_controller_and_a_meter_in_the_next_block)
{
    engine_fixture f;
    plugin_imp& gain = f.builtin(0, 0, L"plugin_audio_gain");
    parainfo& assigned = gain.parameters[0];
    assigned.remote_controller = 7;
    assigned.learned_minimum = 0.2f;
    assigned.learned_maximum = 0.6f;
    gain.mark_remote_map_stale();
    f.rebuild({0});
    f.project.current_track_index = 0;
    f.inputs[0].assign(64, 0.25f);
    f.inputs[1].assign(64, 0.25f);
    engine_feedback& feedback = f.app->imp->feedback;
    const auto hold_still = [&] {
        for (int i = 0; i < 20; ++i)
            f.block(64);
    };
    for (const int selected : {1, 0}) {
        f.project.current_track_index = selected;
        hold_still();
        for (const auto& [value, expected] : {std::pair{0, 0.2f}, std::pair{127, 0.6f}}) {
            f.midi.add(10, 0xB0, 7, value);
            f.block(64);
            EXPECT_FLOAT_EQ(gain.plugin->get_parameter(0), expected) << value << " selected " << selected;
            hold_still();
        }
    }
    feedback.take_output_peak(0, 0);
    feedback.show_slot_meters(true);
    f.block(64);
    EXPECT_GT(feedback.take_output_peak(0, 0).left, 0.1f);
    EXPECT_GT(feedback.take_output_peak(0, 1).left, 0.2f);
    EXPECT_GT(std::fabs(f.outputs[0][40]), 0.1f);
}

namespace
{

// An instrument without inputs whose every output channel holds one value.
class constant_instrument : public plugin_interface
{
  public:
    std::vector<int> buses{2};
    float value = 0.1f;

    const wchar_t* id() override { return L"constant"; }
    bool is_effect() override { return false; }
    int input_count() override { return 0; }
    int input_channels(int) override { return 0; }
    int output_count() override { return int(buses.size()); }
    int output_channels(int b) override { return buses.at(std::size_t(b)); }
    void process(transport_state*, float**, float** out, int frames) override
    {
        int channels = 0;
        for (int n : buses)
            channels += n;
        for (int c = 0; c < channels; ++c)
            std::fill(out[c], out[c] + frames, value);
    }
};

} // namespace

// An instrument mixes what reaches its track's input into its output. A track without a driver
// input hears only the instrument, unless another track sends to it or routes a slot to it.
TEST(engine_work_pairs, an_instrument_on_a_track_without_input_passes_on_what_others_send_it)
{
    struct send_case {
        const char* what;
        int sender; // -1 none; 0 a lower track, 2 a higher one (heard from the next block)
        bool routed;
    };
    const send_case sends[] = {
        {"nothing reaches it", -1, false},
        {"a lower track's send", 0, false},
        {"a lower track's slot routed to it", 0, true},
        {"a higher track's send", 2, false},
    };
    struct shape_case {
        const char* what;
        std::vector<int> buses;
        float alone; // what the instrument alone gives on each side
    };
    const shape_case shapes[] = {
        {"one stereo bus", {2}, 0.1f}, {"one mono bus", {1}, 0.1f}, {"two mono buses", {1, 1}, 0.2f}};
    for (const shape_case& shape : shapes)
        for (const send_case& c : sends) {
            unity_project p({0, 2}, {0, 2});
            constant_instrument synth;
            synth.buses = shape.buses;
            plugin_imp& slot = p.f.builtin(1, 0, L"plugin_audio_gain");
            plugin_interface* const builtin = slot.plugin;
            slot.plugin = &synth;
            for (int t : {0, 2}) {
                track_imp& other = p.f.track(t);
                // The other tracks are not heard themselves.
                other.volume = 0.0f;
                other.volume_now = 0.0f;
                if (t != c.sender)
                    continue;
                if (c.routed) {
                    other.slot(0).output_routing[0] = 1;
                } else {
                    other.send_targets[0] = 1;
                    other.send_levels[0] = 1.0f;
                    other.sends_now[0] = 1.0f;
                    other.sends_post = false;
                }
            }
            p.f.rebuild({0, 2});
            const float expected = shape.alone + (c.sender >= 0 ? 0.25f : 0.0f);
            EXPECT_NEAR(p.settled(), expected, 1e-4) << shape.what << ", " << c.what;
            EXPECT_NEAR(p.f.outputs[1][100], expected, 1e-4) << shape.what << ", " << c.what;
            slot.plugin = builtin;
        }
}

// Two still built-ins at unity level and pan: their level stages are a plain sum. Every way the
// sum leaves the track gives the samples of separate buffers (up to the sign of a zero): the
// steady mix, a moving volume, a partner, a send, a chained track.
TEST(engine_work_pairs, a_unity_sum_of_still_slots_reaches_every_reader_of_the_track)
{
    struct unity_pair {
        engine_fixture f;
        apart_slots wrapped;
        plugin_imp* slots[3] = {};
        explicit unity_pair(bool separate)
        {
            slots[0] = &f.builtin(0, 0, L"plugin_audio_gain");
            slots[1] = &f.builtin(0, 1, L"plugin_audio_filter");
            slots[2] = &f.builtin(1, 0, L"plugin_audio_gain");
            slots[1]->plugin->set_parameter(1, 0.4f);
            for (plugin_imp* s : slots)
                s->chained = false;
            if (separate)
                for (plugin_imp* s : {slots[0], slots[1]})
                    wrapped.wrap(*s);
            f.rebuild({0});
        }
    };
    unity_pair still(false), apart(true);
    unsigned seed = 5;
    const char* rounds[] = {"steady", "moving volume", "partner", "post-fader send", "chained"};
    for (int round = 0; round < 5; ++round) {
        for (unity_pair* p : {&still, &apart}) {
            track_imp& t = p->f.track(0);
            t.volume = round == 1 ? 1.1f : 2.0f;
            t.partner_offset = round == 2 ? 1 : 0;
            t.send_targets[0] = round == 3 ? 1 : -1;
            t.send_levels[0] = 0.5f;
            t.sends_post = true;
            t.send_thru = true;
            t.chain = round == 4;
            p->f.rebuild({0});
        }
        for (int block = 0; block < 12; ++block) {
            const int n = block == 11 ? 37 : 128;
            std::vector<float> left = work_noise(n, seed++), right = work_noise(n, seed++);
            for (unity_pair* p : {&still, &apart}) {
                p->f.inputs[0] = left;
                p->f.inputs[1] = right;
                p->f.block(n);
            }
            ASSERT_TRUE(still.f.outputs[0] == apart.f.outputs[0] && still.f.outputs[1] == apart.f.outputs[1])
                << rounds[round] << ", block " << block;
        }
        EXPECT_GT(std::fabs(still.f.outputs[0][20]), 0.0f) << rounds[round];
    }
}

// A synth alone on its track at unity level leaves the track's sum in its own buffers; the same
// synth before a built-in gain at unity fills the sum as usual: both give the same samples, mono
// bus or stereo.
TEST(engine_work_pairs, an_instrument_alone_gives_the_samples_of_one_before_a_unity_gain)
{
    // amsynth leaks what its entry makes, which the leak check cannot name by library once the
    // library is unloaded: the address-sanitizer build plays Kars alone.
#if defined(__SANITIZE_ADDRESS__)
    const char* const synths[] = {"/usr/lib/vst/Kars-vst.so"};
#else
    const char* const synths[] = {"/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/amsynth_vst.so"};
#endif
    int played = 0;
    for (const char* synth : synths) {
        if (!std::filesystem::exists(synth))
            continue;
        SCOPED_TRACE(synth);
        std::vector<float> heard[2][2];
        for (const bool with_gain : {false, true}) {
            engine_fixture f;
            track_imp& t = f.track(1);
            ASSERT_TRUE(t.slot(0).load_plugin(from_utf8(synth), true));
            if (with_gain)
                f.builtin(1, 1, L"plugin_audio_gain");
            t.midi_input_port = 0;
            t.input_channel = -1;
            f.rebuild();
            // The synths draw noise from the C library's generator: both runs start it alike.
            std::srand(1);
            for (int block = 0; block < 120; ++block) {
                if (block % 30 == 2)
                    f.midi.add(7, 0x90, 48 + block / 30, 100);
                if (block % 30 == 20)
                    f.midi.add(3, 0x80, 48 + block / 30, 0);
                f.block(128);
                for (int c = 0; c < 2; ++c)
                    heard[with_gain][c].insert(heard[with_gain][c].end(), f.outputs[c].begin(),
                                               f.outputs[c].end());
            }
        }
        EXPECT_TRUE(heard[0][0] == heard[1][0] && heard[0][1] == heard[1][1]);
        EXPECT_GT(*std::max_element(heard[0][0].begin(), heard[0][0].end()), 0.01f);
        ++played;
    }
    if (played == 0)
        GTEST_SKIP() << "no synth installed";
}
