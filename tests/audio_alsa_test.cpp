// The ALSA PCM device against ALSA's "null" device, which takes any format,
// rate and block size: the native format is negotiated and every block goes
// through the conversions.
#include "platform/audio_alsa.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/audio_system_list.h"
#include "platform/sample_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace tessaro;

namespace
{

// The fields are atomics because process_block runs on the device's thread while the test thread
// reads them; first_input starts at -1, so a block that reads input leaves a visible mark.
struct counting_engine : audio_engine {
    std::atomic<int> blocks{0};
    std::atomic<float> first_input{-1.0f};
    std::atomic<int> inputs{-1}, outputs{-1}, frames{0};
    // Each block stores the counts and size it was given and fills every output with 0.5, so every
    // output block goes through the conversion to the native format.
    void process_block(float* const* in, int input_count, int output_count, float* const* out, int n) override
    {
        inputs = input_count;
        outputs = output_count;
        frames = n;
        if (in)
            first_input = in[0][0];
        for (int c = 0; c < output_count; ++c)
            std::fill(out[c], out[c] + n, 0.5f);
        ++blocks;
    }
};

} // namespace

TEST(AudioAlsa, NullDeviceIsListedAfterJack)
{
    audio_system_list list;
    const auto names = list.names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "JACK");
    // The search starts at the second name, so null must be listed after JACK.
    EXPECT_NE(std::find(names.begin() + 1, names.end(), "null"), names.end());
}

TEST(AudioAlsa, NegotiatesWithTheNullDevice)
{
    audio_alsa device("null");
    ASSERT_EQ(device.init(), audio_ok);
    int inputs = 0, outputs = 0;
    ASSERT_EQ(device.get_channels(inputs, outputs), audio_ok);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
    // The null device takes every format: the first choice, 32-bit little-endian, is native.
    EXPECT_EQ(device.output_type(), st_int32_lsb);
    EXPECT_EQ(device.input_type(), st_int32_lsb);
    int minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(device.get_buffer_size(minimum, maximum, preferred, granularity), audio_ok);
    // These bounds and the preferred size are what the driver reports for the null device;
    // granularity -1 is the rule that BlockSizeRule shows allowing powers of two.
    EXPECT_EQ(minimum, 16);
    EXPECT_EQ(maximum, 8192);
    EXPECT_EQ(preferred, 256);
    EXPECT_EQ(granularity, -1);
    EXPECT_EQ(device.can_sample_rate(48000), audio_ok);
    // A fractional rate is refused.
    EXPECT_NE(device.can_sample_rate(44100.5), audio_ok);
    // A name ALSA cannot open gives audio_not_present from init.
    EXPECT_EQ(audio_alsa("no_such_device_here").init(), audio_not_present);
}

TEST(AudioAlsa, DriverRunsBlocksThroughTheNativeFormat)
{
    audio_system_list probe;
    const auto names = probe.names();
    // If null is absent, the index equals names.size() and the assert stops the test.
    const int index = static_cast<int>(std::find(names.begin(), names.end(), "null") - names.begin());
    ASSERT_LT(index, static_cast<int>(names.size()));

    double rate = 48000;
    int block = 128;
    // One entry per channel slot, -1 meaning unused; the engine gets input 0 and outputs 0 and 1.
    std::vector<int> ins(32, -1), outs(32, -1);
    ins[0] = 0;
    outs[0] = 0;
    outs[1] = 1;
    int driver_index = index;
    std::string log;
    counting_engine engine;
    audio_driver driver(
        make_system_audio_list(), {driver_index, rate, block, ins, outs},
        [&log](const std::string& t) { log += t; }, &engine);
    driver.imp().run();
    ASSERT_TRUE(driver.imp().running()) << log;
    EXPECT_EQ(driver.imp().block_size(), 128);
    EXPECT_NE(log.find("OK (active=0, group=0, type=18, name=null out 1)"), std::string::npos) << log;
    // Waits at most 200 times 10 ms, two seconds, for 20 blocks, and moves on as soon as they have
    // run.
    for (int i = 0; i < 200 && engine.blocks < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    driver.imp().stop();
    EXPECT_GE(engine.blocks, 20);
    EXPECT_EQ(engine.inputs, 1);
    EXPECT_EQ(engine.outputs, 2);
    EXPECT_EQ(engine.frames, 128);
    // Silence read as 32-bit integers becomes half a step above zero, not 0.0.
    EXPECT_FLOAT_EQ(engine.first_input, static_cast<float>(0.5 * sample_k24));
    // After stop no further block may run, so the count must not change within 30 ms.
    const int stopped = engine.blocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(engine.blocks, stopped);
}
