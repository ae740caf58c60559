// The audio and MIDI drivers through the life of a JACK server of the test's
// own: the server stops and starts again under them, is killed under them,
// changes its block size, or runs at a rate the settings do not name.
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/audio_jack_client.h"
#include "platform/audio_system_list.h"
#include "platform/midi_driver.h"
#include "platform/midi_driver_imp.h"
#include "platform/midi_jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include "platform/race_check.h"
#include "tests/allocation_hook.h"
#include "tests/jack/jack_probe.h"
#include "tests/jack/jack_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <new>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace tessaro;
using test::jack_server;
using test::open_client;
using namespace std::chrono_literals;

namespace
{

// Allocations made on a thread that marked itself, once counting is armed.
std::atomic<bool> counting{false};
std::atomic<int> counted{0};
thread_local bool marked = false;

} // namespace

namespace
{
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (marked && counting.load(std::memory_order_relaxed))
                counted.fetch_add(1, std::memory_order_relaxed);
        },
    true);
} // namespace

namespace
{

// Sends a note on at frame 100 of one cycle, on request.
struct midi_sender {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<int> to_send{0};
    std::atomic<int> sent{0};

    bool open()
    {
        client = open_client("tessaro_sender");
        if (!client)
            return false;
        port = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &midi_sender::process, this);
        return port && jack_activate(client) == 0;
    }
    void close()
    {
        if (client)
            jack_client_close(client);
        client = nullptr;
    }
    ~midi_sender() { close(); }

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<midi_sender*>(self);
        void* buffer = jack_port_get_buffer(me->port, n);
        tessaro::buffer_taken(buffer);
        jack_midi_clear_buffer(buffer);
        if (me->to_send.load() > 0) {
            const unsigned char note[] = {0x90, static_cast<unsigned char>(me->sent.load() % 128), 100};
            jack_midi_event_write(buffer, std::min<jack_nframes_t>(100, n - 1), note, 3);
            --me->to_send;
            ++me->sent;
        }
        tessaro::buffer_handed_on(buffer);
        return 0;
    }

    bool send(int count)
    {
        const int target = sent + count;
        to_send += count;
        for (int i = 0; i < 500 && sent < target; ++i)
            std::this_thread::sleep_for(10ms);
        return sent >= target;
    }
};

// One engine block: the MIDI block start, the whole input queue, and a
// constant on every output channel over the block's frames.
struct test_engine : audio_engine {
    std::atomic<midi_driver*> midi{nullptr};
    std::atomic<int> blocks{0};
    std::atomic<int> last_frames{0};
    std::mutex seen_mutex;
    std::multimap<int, midi_input_event> seen;

    void process_block(float* const*, int, int output_count, float* const* out, int frames) override
    {
        marked = true;
        std::multimap<int, midi_input_event> events;
        if (midi_driver* m = midi.load()) {
            m->get_time();
            m->take_events(events);
        }
        if (!events.empty()) {
            std::lock_guard<std::mutex> hold(seen_mutex);
            seen.merge(events);
        }
        for (int c = 0; c < output_count; ++c)
            std::fill(out[c], out[c] + frames, 0.5f);
        last_frames = frames;
        ++blocks;
    }

    std::size_t seen_count()
    {
        std::lock_guard<std::mutex> hold(seen_mutex);
        return seen.size();
    }
};

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
{
    for (auto t = 0ms; t < limit; t += 10ms) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The drivers bound to settings of their own, with JACK (or the named device) as the audio device.
struct rig {
    int driver_index = 0; // "JACK"
    double rate = 44100;
    int block = 256;
    std::vector<int> audio_inputs = std::vector<int>(32, -1);
    std::vector<int> audio_outputs = std::vector<int>(32, -1);
    std::vector<int> midi_inputs = std::vector<int>(16, -1);
    std::vector<int> midi_outputs = std::vector<int>(16, -1);
    std::string log;
    test_engine engine;
    std::unique_ptr<audio_driver> audio;
    std::unique_ptr<midi_driver> midi;

    explicit rig(const std::string& device = "JACK")
    {
        audio_outputs[0] = 0;
        audio_outputs[1] = 1;
        auto list = make_system_audio_list();
        const auto names = list->names();
        driver_index = int(std::find(names.begin(), names.end(), device) - names.begin());
        audio = std::make_unique<audio_driver>(
            std::move(list), audio_settings_ref{driver_index, rate, block, audio_inputs, audio_outputs},
            [this](const std::string& t) { log += t; }, &engine);
        std::vector<std::unique_ptr<midi_backend>> backends;
        backends.push_back(std::make_unique<midi_jack>());
        midi = std::make_unique<midi_driver>(std::move(backends),
                                             midi_settings_ref{midi_inputs, midi_outputs}, &audio->format());
        engine.midi = midi.get();
    }
    ~rig()
    {
        audio.reset();
        engine.midi = nullptr;
        midi.reset();
    }

    int input_device(const std::wstring& name)
    {
        const auto names = midi->get_input_names();
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : int(found - names.begin());
    }

    int output_device(const std::wstring& name)
    {
        const auto names = midi->get_output_names();
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : int(found - names.begin());
    }

    // Also gives the server time to take new connections into its graph, which it does a few
    // cycles after confirming them.
    bool blocks_run()
    {
        const int before = engine.blocks;
        const bool ran = wait_for([&] { return engine.blocks > before + 10; });
        std::this_thread::sleep_for(200ms);
        return ran;
    }
};

// Sends notes one at a time until the engine has seen `count` in all; a busy server may take
// a while to put a new connection in its graph, and drops what is sent before.
bool reaches_engine(midi_sender& sender, test_engine& engine, std::size_t count)
{
    for (int i = 0; i < 40 && engine.seen_count() < count; ++i) {
        if (!sender.send(1))
            return false;
        wait_for([&] { return engine.seen_count() >= count; }, 250ms);
    }
    return engine.seen_count() >= count;
}

std::string server_name(const char* what)
{
    return std::string("tessaro_") + what + "_" + std::to_string(getpid());
}

} // namespace

TEST(JackRestart, DriversSurviveTheServerStoppingAndStartingAgain)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server(server_name("restart"));
    ASSERT_TRUE(server.started());
    midi_sender sender;
    ASSERT_TRUE(sender.open());

    rig r;
    const int device = r.input_device(L"tessaro_sender:midi_out");
    ASSERT_GE(device, 0);
    r.midi_inputs[3] = device;
    r.midi->open();
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());
    ASSERT_TRUE(reaches_engine(sender, r.engine, 1));

    // Another device's thread keeps asking for the MIDI block start, as audio on ALSA does. It
    // ends before the rig, however the test ends.
    std::jthread clock([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            r.midi->get_time();
            std::this_thread::sleep_for(500us);
        }
    });

    server.stop();
    EXPECT_TRUE(wait_for([&] { return r.audio->imp().lost(); })) << "the loss is reported";
    EXPECT_FALSE(r.audio->imp().running());
    // The test's own client goes too: a process reaches a restarted server only once every
    // client of the old one is closed.
    sender.close();

    // Stopping and closing on the dead client, and opening again without a server, must be safe.
    r.audio->imp().stop();
    r.midi->close();
    server.start();
    ASSERT_TRUE(sender.open());

    r.audio->imp().run();
    EXPECT_TRUE(r.audio->imp().running()) << r.log;
    EXPECT_FALSE(r.audio->imp().lost());
    r.midi->open();
    EXPECT_EQ(r.midi_inputs[3], device) << "the stored MIDI input choice stays";
    EXPECT_EQ(r.driver_index, 0);
    ASSERT_TRUE(r.blocks_run());
    const std::size_t before = r.engine.seen_count();
    EXPECT_TRUE(reaches_engine(sender, r.engine, before + 1)) << "JACK MIDI reconnected";
    {
        std::lock_guard<std::mutex> hold(r.engine.seen_mutex);
        EXPECT_EQ(std::prev(r.engine.seen.end())->second.port, 3);
    }

    clock.request_stop();
    clock.join();
    r.audio->imp().stop();
    r.midi->close();
}

TEST(JackRestart, ABlockSizeChangeRebuildsTheBuffersAndTheEngineGoesOn)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server(server_name("blocks"));
    ASSERT_TRUE(server.started());
    jack_client_t* other = open_client("tessaro_other");
    ASSERT_NE(other, nullptr);

    rig r;
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());
    EXPECT_EQ(r.engine.last_frames, 256);

    ASSERT_EQ(jack_set_buffer_size(other, 512), 0);
    EXPECT_TRUE(wait_for([&] { return r.engine.last_frames == 512; }));
    EXPECT_TRUE(r.blocks_run());
    EXPECT_TRUE(r.audio->imp().running());
    EXPECT_EQ(r.audio->imp().block_size(), 512);
    EXPECT_EQ(r.audio->format().block_size, 512);

    ASSERT_EQ(jack_set_buffer_size(other, 128), 0);
    EXPECT_TRUE(wait_for([&] { return r.engine.last_frames == 128; }));
    EXPECT_TRUE(r.blocks_run());
    EXPECT_EQ(r.audio->imp().block_size(), 128);

    r.audio->imp().stop();
    jack_client_close(other);
}

namespace
{

// The full names of what a port is joined to, in order, as the given client sees them.
std::vector<std::string> sorted_joins(jack_client_t* client, const std::string& port)
{
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(client, port.c_str());
    if (const char** joined = p ? jack_port_get_all_connections(client, p) : nullptr) {
        for (const char** n = joined; *n; ++n)
            names.emplace_back(*n);
        jack_free(joined);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A restart of the device (as a render does) joins each port to what it was joined to before, joins
// made and undone by hand included.
TEST(JackRestart, PortsKeepTheirConnectionsThroughARestart)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server(server_name("joins"));
    ASSERT_TRUE(server.started());
    jack_client_t* other = open_client("tessaro_other");
    ASSERT_NE(other, nullptr);
    jack_port_t* listener = jack_port_register(other, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_NE(listener, nullptr);
    ASSERT_EQ(jack_activate(other), 0);

    rig r;
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());
    const std::vector<std::string> first = sorted_joins(other, "Tessaro:out_1");
    ASSERT_EQ(first, std::vector<std::string>{"system:playback_1"}) << "joined to its physical port";
    ASSERT_EQ(jack_connect(other, "Tessaro:out_1", "tessaro_other:in"), 0);
    ASSERT_EQ(jack_disconnect(other, "Tessaro:out_2", "system:playback_2"), 0);
    // The server shows a join to its clients from the next cycle on, which a loaded machine may
    // hold back: the stop must come after it, as it would for anyone joining by hand.
    ASSERT_TRUE(wait_for([&] {
        return sorted_joins(other, "Tessaro:out_1").size() == 2 && sorted_joins(other, "Tessaro:out_2").empty();
    }));

    r.audio->imp().stop();
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());
    EXPECT_EQ(sorted_joins(other, "Tessaro:out_1"),
              (std::vector<std::string>{"system:playback_1", "tessaro_other:in"}));
    EXPECT_EQ(sorted_joins(other, "Tessaro:out_2"), std::vector<std::string>{})
        << "a join undone by hand stays undone";

    r.audio->imp().stop();
    jack_client_close(other);
}

// Closing the MIDI ports and opening them again (as a render does) joins each port to its device
// and to what was joined to it by hand when it closed.
TEST(JackRestart, MidiPortsKeepTheJoinsMadeByHandThroughAClose)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server(server_name("midi_joins"));
    ASSERT_TRUE(server.started());
    jack_client_t* other = open_client("tessaro_other");
    ASSERT_NE(other, nullptr);
    for (const char* name : {"out_a", "out_b"})
        ASSERT_NE(jack_port_register(other, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    for (const char* name : {"in_a", "in_b", "in_c"})
        ASSERT_NE(jack_port_register(other, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);
    // A client joined both ways takes part in every cycle: it answers each one.
    jack_set_process_callback(
        other, [](jack_nframes_t, void*) { return 0; }, nullptr);
    ASSERT_EQ(jack_activate(other), 0);

    rig r;
    r.midi_inputs[0] = r.input_device(L"tessaro_other:out_a");
    r.midi_outputs[0] = r.output_device(L"tessaro_other:in_a");
    ASSERT_GE(r.midi_inputs[0], 0);
    ASSERT_GE(r.midi_outputs[0], 0);
    r.midi->open();
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run()) << "blocks run with MIDI joined both ways";
    const std::string in = "Tessaro:midi_in_" + std::to_string(r.midi_inputs[0] + 1);
    const std::string out = "Tessaro:midi_out_" + std::to_string(r.midi_outputs[0] + 1);
    // Each client sees a new join once the server has taken it into its graph, a few cycles later.
    const auto joined = [&](const std::string& port, const std::vector<std::string>& expected) {
        return wait_for([&] { return sorted_joins(other, port) == expected; }) ? expected
                                                                               : sorted_joins(other, port);
    };
    ASSERT_EQ(joined(in, {"tessaro_other:out_a"}), std::vector<std::string>{"tessaro_other:out_a"});
    ASSERT_EQ(joined(out, {"tessaro_other:in_a"}), std::vector<std::string>{"tessaro_other:in_a"});
    ASSERT_EQ(jack_connect(other, "tessaro_other:out_b", in.c_str()), 0);
    ASSERT_EQ(jack_connect(other, out.c_str(), "tessaro_other:in_b"), 0);
    ASSERT_EQ(jack_connect(other, out.c_str(), "tessaro_other:in_c"), 0);
    ASSERT_EQ(jack_disconnect(other, out.c_str(), "tessaro_other:in_c"), 0);
    ASSERT_TRUE(r.blocks_run());

    for (int round = 0; round < 2; ++round) {
        r.midi->close();
        EXPECT_EQ(jack_port_by_name(other, in.c_str()), nullptr) << "closed";
        r.midi->open();
        EXPECT_EQ(joined(in, {"tessaro_other:out_a", "tessaro_other:out_b"}),
                  (std::vector<std::string>{"tessaro_other:out_a", "tessaro_other:out_b"}));
        EXPECT_EQ(joined(out, {"tessaro_other:in_a", "tessaro_other:in_b"}),
                  (std::vector<std::string>{"tessaro_other:in_a", "tessaro_other:in_b"}))
            << "a join undone by hand stays undone";
        ASSERT_TRUE(r.blocks_run());
    }

    // A port gone since is left out; the others are joined again.
    ASSERT_EQ(jack_port_unregister(other, jack_port_by_name(other, "tessaro_other:out_b")), 0);
    ASSERT_TRUE(r.blocks_run());
    r.midi->close();
    r.midi->open();
    EXPECT_EQ(joined(in, {"tessaro_other:out_a"}), std::vector<std::string>{"tessaro_other:out_a"});
    EXPECT_EQ(joined(out, {"tessaro_other:in_a", "tessaro_other:in_b"}),
              (std::vector<std::string>{"tessaro_other:in_a", "tessaro_other:in_b"}));
    r.audio->imp().stop();
    r.midi->close();
    jack_client_close(other);
}

TEST(JackRestart, TheRateIsTheServers)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server(server_name("rate"), 96000, 256);
    ASSERT_TRUE(server.started());
    jack_client_t* probe = open_client("tessaro_probe"); // waits for the server
    ASSERT_NE(probe, nullptr);

    rig r;
    r.audio->imp().run();
    EXPECT_TRUE(r.audio->imp().running()) << r.log;
    EXPECT_EQ(r.audio->imp().sample_rate(), 96000);
    EXPECT_EQ(r.rate, 44100); // the settings keep the user's choice
    EXPECT_TRUE(r.blocks_run());
    r.audio->imp().stop();
    jack_client_close(probe);
}

TEST(JackMidi, InputAllocatesNothingOnTheJackThread)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server(server_name("alloc"), 48000, 256, true);
    ASSERT_TRUE(server.started());
    midi_sender sender;
    ASSERT_TRUE(sender.open());

    rig r;
    r.midi_inputs[0] = r.input_device(L"tessaro_sender:midi_out");
    ASSERT_GE(r.midi_inputs[0], 0);
    r.midi->open();
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());

    ASSERT_TRUE(reaches_engine(sender, r.engine, 1));
    counting = true;
    ASSERT_TRUE(sender.send(100));
    wait_for([&] { return r.engine.seen_count() >= 101; });
    counting = false;
    EXPECT_GT(r.engine.seen_count(), 50u) << "the notes flowed";
    EXPECT_EQ(counted.load(), 0);
    r.audio->imp().stop();
    r.midi->close();
}

namespace
{

// The server goes away by SIGKILL (no notice to its clients) or by a clean stop.
class JackServerLoss : public ::testing::TestWithParam<int>
{
  protected:
    void SetUp() override
    {
        if (test::find_jackd().empty())
            GTEST_SKIP() << "jackd is not installed";
    }
    int how() const { return GetParam(); }
};

std::string signal_name(const ::testing::TestParamInfo<int>& info)
{
    return info.param == SIGKILL ? "Killed" : "Stopped";
}

// The probe's MIDI output joined to MIDI input port 1 of the rig and the rig's MIDI output port 1
// joined to the probe's MIDI input.
void choose_probe_ports(rig& r)
{
    r.midi_inputs[0] = r.input_device(L"tessaro_probe:midi_out");
    r.midi_outputs[0] = r.output_device(L"tessaro_probe:midi_in");
}

// A note from the probe reaches the engine's queue (taken here, off any audio thread, when the
// audio does not run on JACK) and a note from the driver reaches the probe.
bool midi_flows_both_ways(rig& r, test::jack_probe& probe, bool audio_takes_input, unsigned char key)
{
    const std::size_t before = r.engine.seen_count();
    bool arrived = false;
    for (int i = 0; i < 40 && !arrived; ++i) {
        if (!probe.send(0x00400090u | (unsigned(key) << 8)))
            return false;
        arrived = wait_for(
            [&] {
                if (!audio_takes_input) {
                    std::multimap<int, midi_input_event> events;
                    r.midi->get_time();
                    r.midi->take_events(events);
                    std::lock_guard<std::mutex> hold(r.engine.seen_mutex);
                    r.engine.seen.merge(events);
                }
                return r.engine.seen_count() > before;
            },
            250ms);
    }
    if (!arrived)
        return false;
    const std::size_t heard = probe.received().size();
    const std::uint32_t note = 0x00500090u | (unsigned(key) << 8);
    bool answered = false;
    for (int i = 0; i < 40 && !answered; ++i) {
        if (!audio_takes_input)
            r.midi->get_time();
        r.midi->send_event(0, note, 0);
        answered = wait_for([&] { return probe.received().size() > heard; }, 250ms);
    }
    return answered && probe.received().back().bytes[1] == key;
}

} // namespace

TEST_P(JackServerLoss, AudioOnJackStopsClosesAndRunsAgainAfterTheLoss)
{
    jack_server server(server_name("loss_audio"));
    ASSERT_TRUE(server.started());
    auto probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    rig r;
    choose_probe_ports(r);
    ASSERT_GE(r.midi_inputs[0], 0);
    r.midi->open();
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());

    server.stop(how());
    EXPECT_TRUE(wait_for([&] { return r.audio->imp().lost(); })) << "the loss is reported";
    EXPECT_FALSE(r.audio->imp().running());
    EXPECT_TRUE(wait_for([&] { return r.midi->imp().ports_lost(); }));
    test::abandon(std::move(probe));
    // The server comes back and another client of the process joins it first; then the audio
    // is stopped and the ports closed on the dead client, and both run again from the options.
    server.start();
    probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    r.audio->imp().stop();
    r.midi->close();
    r.audio->imp().run();
    EXPECT_TRUE(r.audio->imp().running()) << r.log;
    EXPECT_FALSE(r.audio->imp().lost());
    r.midi->open();
    EXPECT_TRUE(r.blocks_run());
    EXPECT_TRUE(midi_flows_both_ways(r, *probe, true, 64));

    // Lost again, and the program ends on the dead client without stopping first.
    server.stop(how());
    EXPECT_TRUE(wait_for([&] { return r.audio->imp().lost(); }));
    test::abandon(std::move(probe));
    r.audio.reset();
    r.engine.midi = nullptr;
    r.midi.reset();
}

TEST_P(JackServerLoss, MidiPortsOpenAgainOnceTheServerIsBack)
{
    jack_server server(server_name("loss_midi"));
    ASSERT_TRUE(server.started());
    auto probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    rig r("no audio device");
    choose_probe_ports(r);
    ASSERT_GE(r.midi_inputs[0], 0);
    ASSERT_GE(r.midi_outputs[0], 0);
    r.midi->open();
    ASSERT_TRUE(midi_flows_both_ways(r, *probe, false, 60));

    server.stop(how());
    EXPECT_TRUE(wait_for([&] { return r.midi->imp().ports_lost(); })) << "the loss is reported";
    test::abandon(std::move(probe));

    // The server comes back and another client of the process joins it before the ports are
    // chosen again.
    server.start();
    probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    r.midi->open(); // what a choice on the MIDI options page does
    EXPECT_EQ(r.midi_inputs[0], r.input_device(L"tessaro_probe:midi_out")) << "the choices stay";
    EXPECT_TRUE(midi_flows_both_ways(r, *probe, false, 61));
    EXPECT_FALSE(r.midi->imp().ports_lost());

    // Lost again and opened while no server runs: nothing opens, nothing is lost any more.
    server.stop(how());
    EXPECT_TRUE(wait_for([&] { return r.midi->imp().ports_lost(); }));
    test::abandon(std::move(probe));
    r.midi->open();
    EXPECT_FALSE(r.midi->imp().ports_lost());
    r.midi->close();
}

TEST_P(JackServerLoss, AlsaAudioRunsOnWhileTheServerOfTheMidiPortsRestarts)
{
    jack_server server(server_name("loss_alsa"));
    ASSERT_TRUE(server.started());
    auto probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    rig r("null");                                       // ALSA's null device: no sound card needed
    ASSERT_LT(r.driver_index, int(r.audio->get_driver_names().size()));
    choose_probe_ports(r);
    ASSERT_GE(r.midi_inputs[0], 0);
    r.midi->open();
    r.audio->imp().run();
    ASSERT_TRUE(r.audio->imp().running()) << r.log;
    ASSERT_TRUE(r.blocks_run());
    ASSERT_TRUE(midi_flows_both_ways(r, *probe, true, 62));

    server.stop(how());
    EXPECT_TRUE(wait_for([&] { return r.midi->imp().ports_lost(); }));
    test::abandon(std::move(probe));
    EXPECT_TRUE(r.blocks_run()) << "the audio thread goes on reading the MIDI clock";
    EXPECT_TRUE(r.audio->imp().running());
    EXPECT_FALSE(r.audio->imp().lost());

    server.start();
    probe = std::make_unique<test::jack_probe>();
    ASSERT_TRUE(probe->open());
    r.midi->open();
    EXPECT_TRUE(midi_flows_both_ways(r, *probe, true, 63));
    EXPECT_TRUE(r.blocks_run());
    EXPECT_TRUE(r.audio->imp().running());

    server.stop(how());
    EXPECT_TRUE(wait_for([&] { return r.midi->imp().ports_lost(); }));
    test::abandon(std::move(probe));
    r.audio->imp().stop();
    r.midi->close();
}

INSTANTIATE_TEST_SUITE_P(Signals, JackServerLoss, ::testing::Values(SIGKILL, SIGTERM), signal_name);

namespace
{

// An audio hook that keeps libjack's thread of notices in the first block-size notice until it is
// released: meanwhile that thread cannot read the loss of the server. The notice ends by its
// release, unless a close of the client stops the thread first.
struct held_notice_hook : audio_jack_client::hook {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    bool ended = false;
    std::atomic<int> cycles{0};

    void process(jack_nframes_t) override { ++cycles; }
    void block_size_changed(jack_nframes_t) override
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (holding)
            return;
        holding = true;
        changed.notify_all();
        changed.wait(hold, [this] { return released; });
        ended = true;
        changed.notify_all();
    }
    bool wait_until(bool held_notice_hook::*state)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, 60s, [this, state] { return this->*state; });
    }
    void release()
    {
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
        changed.notify_all();
    }
};

// jack_bufsize, run against the test's server: the block-size change reaches every client.
pid_t change_block_size(const std::string& bufsize, int frames)
{
    std::string size = std::to_string(frames);
    std::vector<char*> argv{const_cast<char*>(bufsize.c_str()), size.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, bufsize.c_str(), &quiet, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
}

// Whether the server lists a client of that name, as another client sees it.
bool server_lists(jack_client_t* watcher, const std::string& name)
{
    char* uuid = jack_get_uuid_for_client_name(watcher, name.c_str());
    jack_free(uuid);
    return uuid != nullptr;
}

} // namespace

// The server goes while libjack's thread of notices is busy, and the client goes before that
// thread has read the loss: the client is not closed (a close of a client whose server is gone
// is libjack's to make, at the next open) and nothing waits for the notice. Once a server runs
// again a client opens on it, and goes from it closed.
TEST_P(JackServerLoss, AClientThatGoesBeforeItsServersLossIsReadIsLeftUnclosed)
{
    const std::string bufsize = "/usr/bin/jack_bufsize";
    if (access(bufsize.c_str(), X_OK) != 0)
        GTEST_SKIP() << bufsize << " is not installed";
    jack_server server(server_name("late_loss"));
    ASSERT_TRUE(server.started());
    std::shared_ptr<audio_jack_client> client;
    ASSERT_TRUE(wait_for([&] { return (client = audio_jack_client::acquire()) != nullptr; }, 60s))
        << audio_jack_client::last_open_error();
    held_notice_hook hook;
    client->set_audio(&hook);
    const pid_t sizer = change_block_size(bufsize, 512);
    ASSERT_GT(sizer, 0);
    const bool held = hook.wait_until(&held_notice_hook::holding);
    server.stop(how());
    waitpid(sizer, nullptr, 0);
    if (!held) {
        hook.release();
        FAIL() << "no block-size notice came";
    }
    EXPECT_TRUE(client->alive()) << "the loss is not read while the notice is held";

    auto destroyed = std::async(std::launch::async, [&client] { client.reset(); });
    const bool returned = destroyed.wait_for(60s) == std::future_status::ready;
    hook.release();
    destroyed.wait();
    EXPECT_TRUE(returned) << "the client waited for libjack's notice";
    EXPECT_TRUE(hook.wait_until(&held_notice_hook::ended)) << "libjack's thread was stopped by a close";

    // libjack frees the client it was left at the next open, once its thread has read the loss.
    server.start();
    ASSERT_TRUE(wait_for([&] { return (client = audio_jack_client::acquire()) != nullptr; }, 60s))
        << audio_jack_client::last_open_error();
    held_notice_hook fresh;
    client->set_audio(&fresh);
    EXPECT_TRUE(wait_for([&] { return fresh.cycles > 10; }, 60s));
    client->set_audio(nullptr);
    jack_client_t* watcher = open_client("tessaro_watcher");
    ASSERT_NE(watcher, nullptr);
    std::string name;
    {
        const auto hold = client->hold();
        name = jack_get_client_name(client->handle());
    }
    EXPECT_TRUE(server_lists(watcher, name));
    client.reset();
    EXPECT_FALSE(server_lists(watcher, name)) << "a client whose server listens is closed";
    jack_client_close(watcher);
}
