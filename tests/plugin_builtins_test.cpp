// The plug-in interface's default bodies, the built-in gain and the MIDI thru.
#include "core/plugins/plugin_audio_gain.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_midi_thru.h"
#include "plugins/fake_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro_test;

namespace
{

// Only the id is overridden, so every other call below reaches the base class body.
struct only_id : plugin_interface {
    const wchar_t* id() override { return L"bare"; }
};

// Runs one block of a stereo effect; returns the left output.
std::vector<float> run_stereo(plugin_interface& p, const std::vector<float>& left)
{
    // The right input is silent. The left is copied so that process may write to its inputs
    // without touching the caller's vector.
    std::vector<float> right(left.size(), 0.0f), out_l(left.size()), out_r(left.size());
    std::vector<float> in_l = left;
    float* in[2] = {in_l.data(), right.data()};
    float* out[2] = {out_l.data(), out_r.data()};
    p.process(nullptr, in, out, int(left.size()));
    return out_l;
}

} // namespace

TEST(PluginInterface, AClassWithOnlyAnIdHasTheDefaults)
{
    only_id p;
    EXPECT_STREQ(p.name(), L"");
    EXPECT_FALSE(p.is_effect());
    EXPECT_FALSE(p.has_editor());
    EXPECT_EQ(p.create_editor(), nullptr);
    EXPECT_FALSE(p.receives_midi());
    EXPECT_FALSE(p.sends_midi());
    EXPECT_EQ(p.input_count(), 0);
    EXPECT_EQ(p.output_count(), 0);
    EXPECT_EQ(p.input_channels(0), 0);
    EXPECT_STREQ(p.output_name(0), L"");
    EXPECT_EQ(p.parameter_count(), 0);
    EXPECT_EQ(p.parameter_type(0), 1);
    EXPECT_EQ(p.parameter_tag(0), -1);
    EXPECT_EQ(p.parameter_minimum(0), 0.0f);
    EXPECT_EQ(p.parameter_maximum(0), 1.0f);
    EXPECT_EQ(p.parameter_default(0), 0.5f);
    EXPECT_EQ(p.parameter_resolution(0), 0.0001f);
    EXPECT_EQ(p.integer_minimum(0), 0);
    EXPECT_EQ(p.integer_maximum(0), 127);
    EXPECT_EQ(p.integer_default(0), 64);
    EXPECT_EQ(p.integer_step(0), 1);
    EXPECT_FALSE(p.uses_chunks());
    void* data = &p;
    // The default reports no chunk, with size 0.
    EXPECT_EQ(p.get_chunk(&data, true), 0);

    float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    float* io[2] = {a, b};
    // Input and output are the same arrays here, and the default process leaves them unchanged.
    p.process(nullptr, io, io, 4);
    EXPECT_EQ(a[3], 4.0f);
    EXPECT_EQ(b[0], 5.0f);
}

TEST(PluginAudioGain, DescribesItselfAsTheGainer)
{
    fake_host host;
    plugin_audio_gain gain(&host, nullptr);
    EXPECT_STREQ(gain.id(), L"{1C404674-EB31-473a-ABE1-06846BFEC3CF}");
    EXPECT_STREQ(gain.name(), L"Gainer");
    EXPECT_TRUE(gain.is_effect());
    EXPECT_EQ(gain.input_count(), 1);
    EXPECT_EQ(gain.output_channels(0), 2);
    EXPECT_EQ(gain.parameter_count(), 1);
    EXPECT_STREQ(gain.parameter_name(0), L"Gain");
    // Index 1 is past the only parameter. Its name is empty, setting it is ignored, and it reads
    // back 0 with maximum 0.
    EXPECT_STREQ(gain.parameter_name(1), L"");
    EXPECT_STREQ(gain.parameter_display(0), L"100.00%");
    gain.set_parameter(0, 2.5f);
    EXPECT_STREQ(gain.parameter_display(0), L"250.00%");
    // Another index shows the text last formatted.
    EXPECT_STREQ(gain.parameter_display(3), L"250.00%");
    gain.set_parameter(1, 7.0f);
    EXPECT_EQ(gain.get_parameter(1), 0.0f);
    EXPECT_EQ(gain.parameter_maximum(0), 10.0f);
    EXPECT_EQ(gain.parameter_default(0), 1.0f);
    EXPECT_EQ(gain.parameter_maximum(1), 0.0f);
}

TEST(PluginAudioGain, AJumpFadesToOnePercentAfterItsSmoothingTime)
{
    fake_host host;
    plugin_audio_gain gain(&host, nullptr);
    // The gain jumps from its default of 1.0 to 0, and the output follows in steps over the block.
    gain.set_parameter(0, 0.0f);
    const int n = 6000;
    const std::vector<float> out = run_stereo(gain, std::vector<float>(n, 1.0f));

    // s(k+1) = 0.998 s(k) + 2^-23 from s(0) = 1: the first k with s(k) <= 0.01.
    int expected = 0;
    // This counts the steps until s falls to 0.01. ln(0.01)/ln(0.998) is about 2300, and the small
    // added offset slows the fall slightly.
    for (double s = 1.0; s > 0.01; ++expected)
        s = 0.998 * s + 1.1920929e-07;
    EXPECT_NEAR(expected, 2303, 2);
    int reached = 0;
    while (reached < n && out[reached] > 0.01f)
        ++reached;
    EXPECT_NEAR(reached, expected, 2);
    // 0.998^500 = e^(500 ln 0.998), about e^-1.0 = 0.368, which lies inside these bounds.
    EXPECT_GT(out[500], 0.3f); // not at once: about 1/e after one time constant
    EXPECT_LT(out[500], 0.45f);
    // It settles near the offset over the rate (float rounding adds a little), never at 0.
    EXPECT_NEAR(out[n - 1], 6e-05, 1e-05);
    EXPECT_GT(out[n - 1], 0.0f);
}

TEST(PluginMidiThru, EchoesEveryEventAtItsOffsetInOrder)
{
    fake_host host;
    plugin_midi_thru thru(&host, nullptr);
    EXPECT_STREQ(thru.name(), L"MIDI Thru");
    EXPECT_STREQ(thru.id(), L"{4503DD07-9251-4e13-BAE3-36F064B174CC}");
    EXPECT_TRUE(thru.receives_midi());
    EXPECT_TRUE(thru.sends_midi());
    EXPECT_FALSE(thru.is_effect());
    EXPECT_EQ(thru.output_count(), 0);
    EXPECT_EQ(thru.parameter_count(), 0);

    // Three events share offset 17 and must come out in the given order. The last event, at 255,
    // is the final frame of the 256-frame block.
    const std::vector<std::pair<int, slot_event>> events = {
        {0, note_on(60, 100)},
        {17, {slot_event::controller, 3, 7, 99}},
        {17, note_off(60)},
        {17, {slot_event::pitch_wheel, 1, 0, 64}},
        {255, {slot_event::program_change, 9, 5, 0}},
    };
    host.begin_block(events);
    thru.process(nullptr, nullptr, nullptr, 256);
    EXPECT_EQ(host.sent(), events);
    EXPECT_EQ(host.event_offset(), -1);

    // A block with no events sends nothing, so no event is carried over from the previous block.
    host.begin_block();
    thru.process(nullptr, nullptr, nullptr, 256);
    EXPECT_TRUE(host.sent().empty());
}
