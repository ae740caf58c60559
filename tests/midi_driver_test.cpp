#include "platform/audio_driver.h"
#include "platform/midi_alsa.h"
#include "platform/midi_driver.h"
#include "platform/midi_driver_imp.h"
#include "platform/midi_fake.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace tessaro;

namespace
{

struct midi_rig {
    std::vector<int> inputs = std::vector<int>(16, -1);
    std::vector<int> outputs = std::vector<int>(16, -1);
    audio_block_format format;
    midi_fake* a = nullptr; // "Keys", "Pads", "Clock"
    midi_fake* b = nullptr; // "Far"
    std::unique_ptr<midi_driver> driver;

    explicit midi_rig(std::int64_t ticks = 1000)
    {
        format.sample_rate = 48000;
        format.block_size = 256;
        std::vector<std::unique_ptr<midi_backend>> backends;
        backends.push_back(std::make_unique<midi_fake>(std::vector<std::string>{"Keys", "Pads", "Clock"},
                                                       std::vector<std::string>{"Synth", "Drums"}, ticks));
        backends.push_back(std::make_unique<midi_fake>(std::vector<std::string>{"Far"},
                                                       std::vector<std::string>{"Far Out"}, ticks));
        a = static_cast<midi_fake*>(backends[0].get());
        b = static_cast<midi_fake*>(backends[1].get());
        driver =
            std::make_unique<midi_driver>(std::move(backends), midi_settings_ref{inputs, outputs}, &format);
    }

    std::multimap<int, midi_input_event> take()
    {
        std::multimap<int, midi_input_event> out;
        driver->take_events(out);
        return out;
    }
};

midi_input_event event(std::uint32_t message, int port)
{
    midi_input_event e;
    e.message = message;
    e.port = port;
    return e;
}

} // namespace

TEST(MidiDriver, DeviceListsFollowTheBackends)
{
    midi_rig r;
    EXPECT_EQ(r.driver->get_input_names(), (std::vector<std::wstring>{L"Keys", L"Pads", L"Clock", L"Far"}));
    EXPECT_EQ(r.driver->get_output_names(), (std::vector<std::wstring>{L"Synth", L"Drums", L"Far Out"}));

    std::vector<int> in(16, 0), out(16, 0);
    midi_driver host(midi_driver::backend_list{}, {in, out}, nullptr);
    EXPECT_TRUE(host.get_input_names().empty());
    EXPECT_TRUE(host.get_output_names().empty());
    EXPECT_EQ(host.get_time(), 0);
}

// A driver given a maker makes its backends once, when its devices are first listed or opened, not
// when it is built; its clock reads nothing until then.
TEST(MidiDriver, BackendsFromAMakerAreMadeWhenFirstNeeded)
{
    for (const bool by_open : {false, true}) {
        SCOPED_TRACE(by_open ? "opened" : "listed");
        std::vector<int> in(16, -1), out(16, -1);
        in[0] = 0;
        audio_block_format format;
        format.sample_rate = 48000;
        format.block_size = 256;
        int made = 0;
        midi_fake* fake = nullptr;
        midi_driver driver(
            [&]() {
                ++made;
                midi_driver::backend_list list;
                auto f = std::make_unique<midi_fake>(std::vector<std::string>{"Keys"},
                                                     std::vector<std::string>{"Synth"}, 1000);
                fake = f.get();
                list.push_back(std::move(f));
                return list;
            },
            {in, out}, &format);
        EXPECT_EQ(made, 0);
        EXPECT_EQ(driver.get_time(), 0);
        if (by_open) {
            driver.open();
            EXPECT_EQ(made, 1);
            ASSERT_NE(fake, nullptr);
            EXPECT_TRUE(fake->input_open(0));
        }
        EXPECT_EQ(driver.get_input_names(), (std::vector<std::wstring>{L"Keys"}));
        EXPECT_EQ(driver.get_output_names(), (std::vector<std::wstring>{L"Synth"}));
        EXPECT_EQ(made, 1);
        fake->clock += 250;
        EXPECT_EQ(driver.get_time(), 250);
    }
}

// Choices that name no device are reset; a device that fails to open keeps its ports.
TEST(MidiDriver, OpenFollowsTheSettingsAndKeepsFailedDevices)
{
    midi_rig r;
    r.inputs[0] = 0;
    r.inputs[5] = 0;  // the same device twice: opened once more, events carry port 5
    r.inputs[2] = 1;  // fails to open
    r.inputs[3] = 3;  // the second backend's device
    r.inputs[4] = 9;  // no such device
    r.inputs[6] = -7; // not a device either
    r.outputs[1] = 1;
    r.outputs[2] = 0; // fails to open
    r.outputs[3] = 5; // no such device
    r.outputs[4] = 2;
    r.a->failing_inputs = {1};
    r.a->failing_outputs = {0};
    r.driver->open();

    EXPECT_EQ(r.inputs, (std::vector<int>{0, -1, 1, 3, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(r.outputs, (std::vector<int>{-1, 1, 0, -1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_TRUE(r.a->input_open(0));
    EXPECT_FALSE(r.a->input_open(1));
    EXPECT_TRUE(r.b->input_open(0));
    EXPECT_EQ(r.a->input_opens, 2);
    ASSERT_EQ(r.a->open_outputs.size(), 1u);
    EXPECT_TRUE(r.a->open_outputs.count(1));
    EXPECT_TRUE(r.b->open_outputs.count(0));

    // The devices are back: the next open finds them on their ports.
    r.a->failing_inputs.clear();
    r.a->failing_outputs.clear();
    r.driver->open();
    EXPECT_TRUE(r.a->input_open(1));
    EXPECT_TRUE(r.a->open_outputs.count(0));

    r.a->inject(0, {0x90, 60, 100}, 0);
    r.b->inject(0, {0x80, 61, 0}, 0);
    const auto got = r.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.begin()->second, event(0x643C90, 5));
    EXPECT_EQ(std::next(got.begin())->second, event(0x003D80, 3));

    r.driver->close();
    EXPECT_FALSE(r.a->input_open(0));
    EXPECT_FALSE(r.b->input_open(0));
    EXPECT_TRUE(r.a->open_outputs.empty());
    EXPECT_TRUE(r.b->open_outputs.empty());
}

// A backend that keeps its open devices (as JACK does with its ports) sees only the changes: a
// device that stays chosen keeps its port and what waits for it, and takes its new port number.
TEST(MidiDriver, OpeningAgainKeepsTheDevicesItsBackendKeeps)
{
    midi_rig r;
    r.a->keeps_devices = true;
    r.inputs[0] = 0;  // Keys, on the backend that keeps
    r.inputs[1] = 3;  // Far, on the backend that opens again
    r.outputs[0] = 1; // Drums
    r.driver->open();
    ASSERT_EQ(r.a->input_opens, 1);
    ASSERT_EQ(r.b->input_opens, 1);
    r.driver->send_event(0, 0x643C90, 0);

    r.inputs[0] = -1;
    r.inputs[7] = 0; // Keys moves to port 8
    r.inputs[2] = 1; // Pads joins on port 3
    r.driver->open();
    EXPECT_EQ(r.a->input_opens, 2) << "only Pads was opened";
    EXPECT_EQ(r.b->input_opens, 2) << "Far was opened again";
    EXPECT_EQ(r.a->drain(1).size(), 1u) << "Drums kept the message waiting for it";
    ASSERT_TRUE(r.a->inject(0, {0x90, 60, 100}, 0));
    const auto got = r.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->second.port, 7);

    r.inputs[7] = -1;
    r.outputs[0] = -1;
    r.driver->open();
    EXPECT_FALSE(r.a->input_open(0)) << "a device no longer chosen closes";
    EXPECT_TRUE(r.a->input_open(1));
    EXPECT_TRUE(r.a->open_outputs.empty());
}

// An event received during one block lands in the next at the same offset.
TEST(MidiDriver, TimeStampsBecomeFramesOfTheNextBlock)
{
    struct row {
        std::int64_t time; // ms; the block started at 1000
        int block;
        int frame;
    };
    const row rows[] = {
        {1000, 256, 0}, {1002, 256, 96}, {1005, 256, 240}, {1006, 256, 255}, {5000, 256, 255},
        {990, 256, 0},  {1003, 1, 0},    {1003, 0, 0},     {1001, 64, 48},   {1002, 64, 63},
    };
    for (const auto& c : rows) {
        midi_rig r;
        r.inputs[0] = 0;
        r.driver->open();
        r.format.block_size = c.block;
        r.a->clock = 1000;
        EXPECT_EQ(r.driver->get_time(), 1000);
        r.a->inject(0, {0x90, 64, 1}, c.time);
        const auto got = r.take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got.begin()->first, c.frame) << c.time << " block " << c.block;
    }
}

TEST(MidiDriver, FineClocksKeepTheFrame)
{
    midi_rig r(48000); // a clock counting frames, as JACK's does
    r.inputs[0] = 0;
    r.driver->open();
    r.a->clock = 480000;
    r.driver->get_time();
    r.a->inject(0, {0xB0, 7, 90}, 480000 + 77);
    r.a->inject(0, {0xE0, 0, 64}, 480000 + 255);
    const auto got = r.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.begin()->first, 77);
    EXPECT_EQ(std::next(got.begin())->first, 255);
}

TEST(MidiDriver, ActiveSensingAndLongMessagesNeverQueue)
{
    midi_rig r;
    r.inputs[0] = 0;
    r.driver->open();
    r.a->inject(0, {0xFE}, 0);
    r.a->inject(0, {0xF0, 1, 2, 3, 0xF7}, 0);
    r.a->inject(0, {}, 0);
    r.a->inject(0, {0xF8}, 0);
    const auto got = r.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->second.message, 0xF8u);
}

TEST(MidiDriver, QueueIsTakenWholeInFrameOrder)
{
    midi_rig r;
    r.driver->post_event(10, event(0x403C90, 0));
    r.driver->post_event(0, event(0x403E90, 0));
    r.driver->post_event(10, event(0x003C80, 0));
    std::multimap<int, midi_input_event> out;
    out.emplace(10, event(0x7FB0, 1));
    r.driver->take_events(out);
    ASSERT_EQ(out.size(), 4u);
    std::vector<std::uint32_t> order;
    for (const auto& [frame, e] : out)
        order.push_back(e.message);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x403E90, 0x7FB0, 0x403C90, 0x003C80}));
    EXPECT_TRUE(r.take().empty());
}

TEST(MidiDriver, GivenBackNodesAreReusedByLaterPosts)
{
    midi_rig r;
    r.driver->post_event(3, event(0x403C90, 0));
    std::multimap<int, midi_input_event> out;
    r.driver->take_events(out);
    ASSERT_EQ(out.size(), 1u);
    const midi_input_event* storage = &out.begin()->second;
    r.driver->give_back(out);
    EXPECT_TRUE(out.empty());
    r.driver->post_event(7, event(0x003C80, 0));
    r.driver->take_events(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->first, 7);
    EXPECT_EQ(out.begin()->second.message, 0x003C80u);
    EXPECT_EQ(&out.begin()->second, storage);
}

TEST(MidiDriver, PostingAndTakingFromTwoThreads)
{
    midi_rig r;
    constexpr int count = 20000;
    std::thread poster([&] {
        for (int i = 0; i < count; ++i)
            r.driver->post_event(i % 256, event(0x90 | (i & 0x7F) << 8, 0));
    });
    std::size_t taken = 0;
    std::multimap<int, midi_input_event> out;
    while (taken < count) {
        out.clear();
        r.driver->take_events(out);
        taken += out.size();
    }
    poster.join();
    EXPECT_EQ(taken, static_cast<std::size_t>(count));
}

TEST(MidiDriver, SequencerWithoutDevicesListsNothing)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer";
    midi_alsa seq;
    EXPECT_TRUE(seq.input_names().empty());
    EXPECT_TRUE(seq.output_names().empty());
    EXPECT_FALSE(seq.open_input(0, {}));
    midi_output_ring ring;
    EXPECT_FALSE(seq.open_output(0, &ring));
}

// Outgoing messages reach the output device of their port at their frame, in the order sent;
// clock and transport messages reach every device in use once.
TEST(MidiDriver, OutgoingMessagesReachThePortsDeviceAtTheirFrame)
{
    midi_rig r(48000);     // clocks counting frames: one tick per frame
    r.outputs[0] = 0; // Synth
    r.outputs[1] = 1; // Drums
    r.outputs[2] = 2; // Far Out, the second backend's
    r.outputs[5] = 0; // Synth again
    r.driver->open();
    r.a->clock = 1000;
    r.b->clock = 5000;
    r.driver->get_time();
    r.driver->send_event(0, 0x643C90, 0);
    r.driver->send_event(0, 0xFA, 0);
    r.driver->send_event(10, 0x403E91, 1);
    r.driver->send_event(20, 0xF8, 9);
    r.driver->send_event(30, 0x003C80, 5);
    r.driver->send_event(40, 0x403C90, 3); // port 3 chooses no device
    r.driver->send_event(40, 0x403C90, 16);
    r.driver->send_event(40, 0x403C90, -1);

    using m = std::pair<std::int64_t, std::uint32_t>;
    auto drained = [](midi_fake* f, int device) {
        std::vector<m> got;
        for (const auto& x : f->drain(device))
            got.emplace_back(x.time, x.message);
        return got;
    };
    EXPECT_EQ(drained(r.a, 0),
              (std::vector<m>{{1000, 0x643C90}, {1000, 0xFA}, {1020, 0xF8}, {1030, 0x003C80}}));
    EXPECT_EQ(drained(r.a, 1), (std::vector<m>{{1000, 0xFA}, {1010, 0x403E91}, {1020, 0xF8}}));
    EXPECT_EQ(drained(r.b, 0), (std::vector<m>{{5000, 0xFA}, {5020, 0xF8}}));

    // Nothing goes to closed devices, and a reopened device starts with nothing waiting.
    r.driver->close();
    r.driver->send_event(0, 0xFC, 0);
    r.driver->open();
    EXPECT_TRUE(drained(r.a, 0).empty());
    r.driver->send_event(1, 0xFC, 0);
    EXPECT_EQ(drained(r.a, 0), (std::vector<m>{{1001, 0xFC}}));
}

// A device that failed to open gets nothing but keeps its port, so that it opens again once it is
// back; a ring the sender does not empty drops the excess.
TEST(MidiDriver, OutgoingMessagesNeedAnOpenDeviceAndRoom)
{
    midi_rig r(48000);
    r.outputs[0] = 0;
    r.outputs[1] = 1;
    r.a->failing_outputs = {1};
    r.driver->open();
    EXPECT_EQ(r.outputs[1], 1);
    r.driver->get_time();
    for (int i = 0; i < 5000; ++i)
        r.driver->send_event(0, 0xF8, 1);
    EXPECT_TRUE(r.a->drain(1).empty());
    const auto got = r.a->drain(0);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), 5000u);
}
