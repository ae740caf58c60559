/*
 * Tests audio_driver against a scripted fake device list. audio_rig builds the fake with two
 * devices, lets each test change the fake's script and the settings, and then constructs the
 * driver, collecting its log as text. run() opens and starts the chosen device. Its steps and
 * failures show in the log, which GoldenLogs compares with stored files, and in running(),
 * block_size() and failure(). The fake's run_blocks performs buffer switches, so tests can place
 * raw samples in its half buffers and read back the engine's converted output.
 */
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/audio_fake.h"
#include "platform/sample_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

using namespace tessaro;

namespace
{

// Golden logs live in tests/data/audio_driver; TESSARO_UPDATE_GOLDEN=1 rewrites them.
void expect_golden(const std::string& name, const std::string& text)
{
    // With TESSARO_UPDATE_GOLDEN set, the file is rewritten and nothing is compared, so that run
    // always passes.
    const std::string path = std::string(TESSARO_TEST_DATA) + "/audio_driver/" + name + ".log";
    if (std::getenv("TESSARO_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}

// Records what the engine saw and writes a ramp per output channel.
struct test_engine : audio_engine {
    int blocks = 0;
    int inputs = -1, outputs = -1, frames = 0;
    std::vector<float> first_input;
    // Each block records the counts and copies channel 0's input, which stays empty when in is
    // null. It then writes 0.25 times (channel + 1), positive on odd blocks and negative on even
    // ones: block 1 writes +0.5 to channel 1, and block 2 writes -0.25 to channel 0.
    void process_block(float* const* in, int input_count, int output_count, float* const* out, int n) override
    {
        ++blocks;
        inputs = input_count;
        outputs = output_count;
        frames = n;
        first_input.assign(in ? in[0] : nullptr, in ? in[0] + n : nullptr);
        for (int c = 0; c < output_count; ++c)
            for (int i = 0; i < n; ++i)
                out[c][i] = 0.25f * (c + 1) * (blocks % 2 ? 1 : -1);
    }
};

struct audio_rig {
    // Index 1 picks Fake B. The driver receives references to these settings and writes back into
    // them, as GoldenLogs sees driver_index turn to -1.
    int driver_index = 1;
    double rate = 44100;
    int block = 256;
    std::vector<int> inputs = std::vector<int>(32, -1);
    std::vector<int> outputs = std::vector<int>(32, -1);
    std::string log;
    test_engine engine;
    // Points into the fake list that the driver owns after the move, so it is valid only while
    // driver is alive.
    audio_fake_list* list = nullptr;
    std::unique_ptr<audio_driver> driver;

    explicit audio_rig(const std::function<void(audio_rig&)>& setup = {})
    {
        inputs[0] = 0;
        inputs[1] = 1;
        outputs[0] = 0;
        outputs[1] = 1;
        auto fake = std::make_unique<audio_fake_list>(std::vector<std::string>{"Fake A", "Fake B"});
        list = fake.get();
        // setup runs after the fake exists and before the driver is made, so the driver sees its
        // changes to the script and the settings from construction on.
        if (setup)
            setup(*this);
        // The log callback captures this, so a rig must stay where it was built.
        driver = std::make_unique<audio_driver>(
            std::move(fake), audio_settings_ref{driver_index, rate, block, inputs, outputs},
            [this](const std::string& t) { log += t; }, &engine);
    }
    audio_driver_imp& imp() { return driver->imp(); }
};

} // namespace

TEST(AudioDriver, GoldenLogs)
{
    struct scenario {
        const char* name;
        std::function<void(audio_rig&)> setup;
        bool running;
        int driver_index_after;
    };
    // driver_index_after is the settings' index after run: an index outside the list becomes -1,
    // while a failed load keeps 1.
    const scenario scenarios[] = {
        {"start_ok", {}, true, 1},
        // A listed device that fails to load keeps its choice, so that it returns with the device.
        {"load_failed", [](audio_rig& r) { r.list->script.load_fails = true; }, false, 1},
        {"index_beyond_list", [](audio_rig& r) { r.driver_index = 2; }, false, -1},
        {"index_negative", [](audio_rig& r) { r.driver_index = -1; }, false, -1},
        {"init_failed", [](audio_rig& r) { r.list->script.init_result = audio_not_present; }, false, 1},
        {"channels_failed", [](audio_rig& r) { r.list->script.channels_result = audio_hw_malfunction; }, false, 1},
        {"buffer_size_failed", [](audio_rig& r) { r.list->script.buffer_size_result = audio_invalid_mode; }, false,
         1},
        {"rate_retry_48000", [](audio_rig& r) { r.list->script.rates = {48000}; }, true, 1},
        {"rate_failed", [](audio_rig& r) { r.list->script.rates = {96000}; }, false, 1},
        {"rate_out_of_range",
         [](audio_rig& r) {
             r.rate = 200000;
             r.list->script.rates = {44100};
         },
         true, 1},
        {"channel_info_failed",
         [](audio_rig& r) {
             r.list->script.failing_channels = {{true, 1}, {false, 0}};
         },
         true, 1},
        {"create_buffers_failed", [](audio_rig& r) { r.list->script.create_buffers_result = audio_no_memory; },
         false, 1},
        {"latencies_failed", [](audio_rig& r) { r.list->script.latencies_result = audio_not_present; }, false, 1},
        {"start_failed", [](audio_rig& r) { r.list->script.start_result = audio_hw_malfunction; }, false, 1},
        {"output_ready_and_masks",
         [](audio_rig& r) {
             r.list->script.output_ready = true;
             r.list->script.inputs = 4;
             r.list->script.outputs = 40;
             r.list->script.granularity = 32;
             r.block = 96;
             r.inputs[5] = 3;
             r.inputs[6] = 3; // the same channel twice: one buffer
             r.inputs[7] = 9; // beyond the device's inputs
             r.outputs[1] = 31;
             r.outputs[2] = 35; // channels above 31 cannot be used
         },
         true, 1},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A fresh rig for each scenario, so scripts and logs do not carry over.
        audio_rig r(s.setup);
        r.imp().run();
        EXPECT_EQ(r.imp().running(), s.running);
        EXPECT_EQ(r.driver_index, s.driver_index_after);
        r.driver.reset(); // the destructor's stop, exit and remove belong to the log
        expect_golden(s.name, r.log);
    }
}

TEST(AudioDriver, BlockSizeRule)
{
    struct row {
        int minimum, maximum, preferred, granularity, requested, chosen;
    };
    // Rows read minimum, maximum, preferred, granularity, requested, chosen. With granularity -1 a
    // power of two in range is kept (256, 64), and other requests fall back to the preferred 512
    // (300, 4096). With 32, a multiple in range is kept (96), but 100 and 1056, which is above
    // 1024, fall back. Granularity 0 or -2, and a request of 0, give 512.
    const row rows[] = {
        {64, 2048, 512, -1, 256, 256},  {64, 2048, 512, -1, 300, 512}, {64, 2048, 512, -1, 4096, 512},
        {64, 2048, 512, -1, 64, 64},    {64, 1024, 512, 32, 96, 96},   {64, 1024, 512, 32, 100, 512},
        {64, 1024, 512, 32, 1056, 512}, {64, 1024, 512, 0, 96, 512},   {64, 1024, 512, -2, 64, 512},
        {64, 2048, 512, -1, 0, 512},    {0, 2048, 512, -1, 0, 512},
    };
    for (const auto& c : rows) {
        audio_rig r([&](audio_rig& x) {
            x.list->script.minimum = c.minimum;
            x.list->script.maximum = c.maximum;
            x.list->script.preferred = c.preferred;
            x.list->script.granularity = c.granularity;
            x.block = c.requested;
        });
        r.imp().run();
        EXPECT_EQ(r.imp().block_size(), c.chosen) << c.requested << " gran " << c.granularity;
        EXPECT_EQ(r.block, c.requested); // the settings keep the user's choice
    }
}

TEST(AudioDriver, OfferedBufferSizesAndRates)
{
    {
        audio_rig r([](audio_rig& x) {
            x.list->script.minimum = 16;
            x.list->script.maximum = 8192;
            x.list->script.granularity = 1;
        });
        r.imp().run();
        std::vector<int> sizes;
        r.driver->get_buffersizes(sizes);
        // With granularity 1 the list steps by 32 from the minimum: 16, 48, and so on up to 16 +
        // 255 × 32 = 8176, which makes 256 sizes; the next step, 8208, would be above 8192.
        ASSERT_EQ(sizes.size(), 256u);
        EXPECT_EQ(sizes[0], 16);
        EXPECT_EQ(sizes[1], 48);
        EXPECT_EQ(sizes.back(), 8176);
    }
    {
        audio_rig r([](audio_rig& x) {
            x.list->script.minimum = 64;
            x.list->script.maximum = 512;
            x.list->script.granularity = -1;
            x.list->script.rates = {96000, 44100, 22050};
        });
        r.imp().run();
        r.log.clear();
        std::vector<int> sizes;
        r.driver->get_buffersizes(sizes);
        // Granularity -1 offers the powers of two from 64 through 512.
        EXPECT_EQ(sizes, (std::vector<int>{64, 128, 256, 512}));
        std::vector<double> rates;
        r.driver->get_samplerates(rates);
        // Rates come back in ascending order, whatever order the script lists them in.
        EXPECT_EQ(rates, (std::vector<double>{22050, 44100, 96000}));
        EXPECT_EQ(r.log, "get_buffersizes() : 64 128 256 512 OK\nget_samplerates() : 22050 44100 96000 OK\n");
    }
    {
        // A device that accepts no listed rate is offered 48000; with no size rule, no size.
        audio_rig r([](audio_rig& x) {
            x.list->script.rates = {44100};
            x.list->script.granularity = 0;
        });
        r.imp().run();
        // Emptied after run, so the fake accepts no rate at all when asked.
        r.list->script.rates = {};
        r.log.clear();
        std::vector<int> sizes;
        r.driver->get_buffersizes(sizes);
        std::vector<double> rates;
        r.driver->get_samplerates(rates);
        EXPECT_TRUE(sizes.empty());
        EXPECT_EQ(rates, (std::vector<double>{48000}));
        EXPECT_EQ(r.log, "get_buffersizes() : FAILED\nget_samplerates() : 48000 OK\n");
    }
    {
        // Index 5 names no device, so there is nothing to ask; rates starts non-empty so that
        // clearing it shows.
        audio_rig r([](audio_rig& x) { x.driver_index = 5; });
        std::vector<double> rates{1};
        r.driver->get_samplerates(rates);
        EXPECT_TRUE(rates.empty());
        EXPECT_EQ(r.log, "get_samplerates() : FAILED\n");
    }
}

TEST(AudioDriver, MessageAnswers)
{
    audio_rig r;
    struct row {
        int selector, value, answer;
    };
    // Each row is a selector, a value and the expected answer; selectors 0 and 99 answer 0.
    const row rows[] = {{1, 2, 1}, {1, 3, 1},  {1, 4, 0}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 8, 1},
                        {1, 9, 0}, {1, 10, 1}, {1, 1, 0}, {2, 0, 2}, {3, 0, 1}, {4, 0, 0}, {5, 0, 1},
                        {6, 0, 1}, {7, 0, 1},  {8, 0, 0}, {9, 0, 0}, {0, 0, 0}, {99, 0, 0}};
    for (const auto& c : rows)
        EXPECT_EQ(r.imp().message(c.selector, c.value), c.answer) << c.selector << "," << c.value;
}

// The buffer switch converts the device's half buffer by the channel's sample
// type, runs one engine block and converts the output back into the same half.
TEST(AudioDriver, BufferSwitchConvertsAndRunsTheEngine)
{
    audio_rig r([](audio_rig& x) {
        x.block = 64;
        x.list->script.input_type = st_int16_msb;
        x.list->script.output_type = st_int24_lsb;
        x.list->script.output_ready = true;
    });
    r.imp().run();
    ASSERT_TRUE(r.imp().running());
    audio_fake* fake = r.list->fake();
    // Two inputs and then two outputs, so infos 2 and 3 are the output channels read below.
    ASSERT_EQ(fake->infos.size(), 4u);
    // Channel 0's input in half 0: big-endian 16-bit 16384.
    auto* in = static_cast<unsigned char*>(fake->half_buffer(0, 0));
    for (int i = 0; i < 64; ++i) {
        in[2 * i] = 0x40;
        in[2 * i + 1] = 0x00;
    }
    // Each switch uses the next half, starting with half 0, as the block values below show.
    fake->run_blocks(2);
    EXPECT_EQ(r.engine.blocks, 2);
    EXPECT_EQ(r.engine.inputs, 2);
    EXPECT_EQ(r.engine.outputs, 2);
    EXPECT_EQ(r.engine.frames, 64);
    EXPECT_EQ(fake->output_ready_calls, 3); // the probe in init, then one per block
    // Block 1 wrote +0.25 / +0.5 into half 0, block 2 wrote -0.25 / -0.5 into half 1.
    auto sample24 = [&](int info, int half) {
        const auto* p = static_cast<const unsigned char*>(fake->half_buffer(info, half));
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        return v >= 0x800000 ? v - 0x1000000 : v;
    };
    // The ramp values of test_engine after conversion to 24-bit integers.
    EXPECT_EQ(sample24(2, 0), 2097151);
    EXPECT_EQ(sample24(3, 0), 4194303);
    EXPECT_EQ(sample24(2, 1), -2097152);
    // Half 1 held zeros; the input of the second block is the converted zero.
    EXPECT_FLOAT_EQ(r.engine.first_input[0], 0.5f * sample_k16);
    r.imp().stop();
    EXPECT_FALSE(r.imp().running());
    // After stop a switch no longer reaches the engine, so blocks stays at 2.
    fake->run_blocks(1);
    EXPECT_EQ(r.engine.blocks, 2);
}

TEST(AudioDriver, NoEngineGivesSilence)
{
    // Float output, so the silence written back reads as exactly 0.0.
    audio_rig r([](audio_rig& x) { x.list->script.output_type = st_float32_lsb; });
    r.imp().set_engine(nullptr);
    r.imp().run();
    audio_fake* fake = r.list->fake();
    // Fills the first output half, 256 frames of 4 bytes, with a nonzero byte pattern; with no
    // engine the switch must overwrite it with 0.0.
    std::memset(fake->half_buffer(2, 0), 0x3F, 256 * 4);
    fake->run_blocks(1);
    float first;
    std::memcpy(&first, fake->half_buffer(2, 0), 4);
    EXPECT_EQ(first, 0.0f);
}

TEST(AudioDriver, RestartReloadsAndPluginBuildHasHost)
{
    audio_rig r;
    r.imp().run();
    r.imp().stop();
    r.imp().run();
    EXPECT_TRUE(r.imp().running());
    // Each run loads the device again, so stop followed by run loads Fake B twice.
    EXPECT_EQ(r.list->loads, (std::vector<std::string>{"Fake B", "Fake B"}));
    EXPECT_EQ(r.driver->get_input_names(), (std::vector<std::wstring>{L"Fake In 1", L"Fake In 2"}));

    int index = 0;
    double rate = 44100;
    int block = 0;
    std::vector<int> ports(32, -1);
    // With no device list, the driver offers a single Host entry.
    audio_driver host(nullptr, {index, rate, block, ports, ports}, {}, nullptr);
    EXPECT_EQ(host.get_driver_names(), std::vector<std::wstring>{L"Host"});
}

// Why the driver is not running, as the audio error box's second line shows it.
TEST(AudioDriver, FailureNamesTheDriverAndWhy)
{
    struct scenario {
        const char* name;
        std::function<void(audio_rig&)> setup;
        const wchar_t* failure;
    };
    const scenario scenarios[] = {
        {"runs", {}, L""},
        {"load", [](audio_rig& r) { r.list->script.load_fails = true; },
         L"Fake B: the device could not be opened."},
        {"none chosen", [](audio_rig& r) { r.driver_index = -1; }, L"No audio driver is chosen."},
        {"init", [](audio_rig& r) { r.list->script.init_result = audio_not_present; },
         L"Fake B: it could not be initialised."},
        {"rate", [](audio_rig& r) { r.list->script.rates = {96000}; },
         L"Fake B: it cannot run at the sample rate."},
        {"start", [](audio_rig& r) { r.list->script.start_result = audio_hw_malfunction; },
         L"Fake B: it could not start."},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        audio_rig r(s.setup);
        r.imp().run();
        EXPECT_EQ(r.driver->failure(), s.failure);
    }

    // JACK without a server says so; the test's server name is one no server has.
    setenv("JACK_NO_START_SERVER", "1", 1);
    // JACK_NO_START_SERVER keeps the client from starting a server, and the process id in the
    // server name keeps any running server from answering; load then returns null and load_error
    // gives the reason.
    setenv("JACK_DEFAULT_SERVER", ("tessaro_absent_" + std::to_string(getpid())).c_str(), 1);
    auto system = make_system_audio_list();
    ASSERT_FALSE(system->names().empty());
    EXPECT_EQ(system->names().front(), "JACK");
    EXPECT_EQ(system->load("JACK"), nullptr);
    EXPECT_EQ(system->load_error("JACK"), "no server is running");
}
