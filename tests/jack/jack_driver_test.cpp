// Runs the audio and MIDI drivers against a JACK server of the test's own
// (dummy backend, private name), with two small clients of the test: one sends
// MIDI into the driver's input port, the other reads the driver's output.
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/audio_system_list.h"
#include "platform/midi_driver.h"
#include "platform/midi_jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include "platform/race_check.h"
#include "tests/jack/jack_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tessaro;
using test::jack_server;
using test::open_client;
using namespace std::chrono_literals;

namespace
{

// Polls until the condition holds or, on however loaded a machine, plainly never will; whether it held.
template <class condition> bool eventually(condition holds)
{
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Sends active sensing at frame 50 and a note on at frame 100 of one cycle.
struct midi_sender {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<bool> send{false};
    std::atomic<bool> sent{false};

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<midi_sender*>(self);
        void* buffer = jack_port_get_buffer(me->port, n);
        tessaro::buffer_taken(buffer);
        jack_midi_clear_buffer(buffer);
        if (me->send.exchange(false)) {
            const unsigned char sensing[] = {0xFE};
            const unsigned char note[] = {0x90, 60, 100};
            jack_midi_event_write(buffer, 50, sensing, 1);
            jack_midi_event_write(buffer, 100, note, 3);
            me->sent = true;
        }
        tessaro::buffer_handed_on(buffer);
        return 0;
    }
};

// Keeps the last sample seen on each of two audio inputs.
struct audio_reader {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::atomic<float> last[2] = {0.0f, 0.0f};
    // Ports of any client unregistered since the reader started.
    std::atomic<int> unregistered{0};
    // Clients that have gone, by name, and the fences opened so far.
    std::mutex gone_mutex;
    std::set<std::string> gone;
    int fences = 0;

    static void client_registration(const char* name, int registered, void* self)
    {
        auto* me = static_cast<audio_reader*>(self);
        if (!registered) {
            std::lock_guard<std::mutex> hold(me->gone_mutex);
            me->gone.insert(name);
        }
    }

    // The ports unregistered so far, once every notice the server sent before now has come:
    // notices come in order on the reader's own thread, so the end of a client opened and closed
    // here is heard after all of them.
    int settled_unregistered()
    {
        const std::string fence = "tessaro_fence_" + std::to_string(++fences);
        jack_client_t* c =
            jack_client_open(fence.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), nullptr);
        if (!c)
            return -1;
        jack_client_close(c);
        const bool heard = eventually([&] {
            std::lock_guard<std::mutex> hold(gone_mutex);
            return gone.count(fence) > 0;
        });
        return heard ? unregistered.load() : -1;
    }

    static void port_registration(jack_port_id_t, int registered, void* self)
    {
        if (!registered)
            ++static_cast<audio_reader*>(self)->unregistered;
    }

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<audio_reader*>(self);
        for (int c = 0; c < 2; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(me->ports[c], n));
            tessaro::buffer_taken(in);
            me->last[c] = in[n - 1];
            tessaro::buffer_handed_on(in);
        }
        return 0;
    }
};

// One engine block: the block start for the MIDI time stamps, the whole input
// queue, and a constant on each output channel.
struct test_engine : audio_engine {
    midi_driver* midi = nullptr;
    std::atomic<int> blocks{0};
    std::mutex seen_mutex;
    std::multimap<int, midi_input_event> seen;

    void process_block(float* const*, int, int output_count, float* const* out, int frames) override
    {
        std::multimap<int, midi_input_event> events;
        if (midi) {
            midi->get_time();
            midi->take_events(events);
        }
        if (!events.empty()) {
            std::lock_guard<std::mutex> hold(seen_mutex);
            seen.merge(events);
        }
        for (int c = 0; c < output_count; ++c)
            std::fill(out[c], out[c] + frames, c == 0 ? 0.5f : -0.25f);
        ++blocks;
    }
};

} // namespace

TEST(JackDriver, RunsTheEngineAndStampsMidiInput)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    const std::string name = "tessaro_test_" + std::to_string(getpid());
    // Synchronous: on a busy machine the sender's MIDI of a cycle is otherwise lost.
    jack_server server(name, 48000, 256, true);
    ASSERT_TRUE(server.started());

    midi_sender sender;
    sender.client = open_client("tessaro_sender");
    ASSERT_NE(sender.client, nullptr);
    sender.port = jack_port_register(sender.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(sender.client, &midi_sender::process, &sender);
    ASSERT_EQ(jack_activate(sender.client), 0);

    audio_reader reader;
    reader.client = open_client("tessaro_reader");
    ASSERT_NE(reader.client, nullptr);
    for (int c = 0; c < 2; ++c)
        reader.ports[c] = jack_port_register(reader.client, ("in_" + std::to_string(c + 1)).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(reader.client, &audio_reader::process, &reader);
    jack_set_port_registration_callback(reader.client, &audio_reader::port_registration, &reader);
    jack_set_client_registration_callback(reader.client, &audio_reader::client_registration, &reader);
    ASSERT_EQ(jack_activate(reader.client), 0);

    int driver_index = 0; // "JACK"
    double rate = 44100;  // the server runs at 48000: on JACK the rate is the server's
    int block = 0;
    std::vector<int> audio_inputs(32, -1), audio_outputs(32, -1);
    audio_inputs[0] = 0;
    audio_outputs[0] = 0;
    audio_outputs[1] = 1;
    std::vector<int> midi_inputs(16, -1), midi_outputs(16, -1);
    std::string log;
    test_engine engine;
    {
        audio_driver audio(
            make_system_audio_list(), {driver_index, rate, block, audio_inputs, audio_outputs},
            [&log](const std::string& t) { log += t; }, &engine);
        ASSERT_EQ(audio.get_driver_names().at(0), L"JACK");

        std::vector<std::unique_ptr<midi_backend>> backends;
        backends.push_back(std::make_unique<midi_jack>());
        midi_driver midi(std::move(backends), {midi_inputs, midi_outputs}, &audio.format());
        // However the test ends, the blocks stop reading the MIDI driver before it goes.
        struct unhook {
            audio_driver& audio;
            test_engine& engine;
            ~unhook()
            {
                audio.imp().stop();
                engine.midi = nullptr;
            }
        } unhook_midi{audio, engine};
        const auto names = midi.get_input_names();
        const auto found = std::find(names.begin(), names.end(), L"tessaro_sender:midi_out");
        ASSERT_NE(found, names.end());
        midi_inputs[3] = static_cast<int>(found - names.begin());
        midi.open();
        ASSERT_EQ(midi_inputs[3], found - names.begin());
        // Opening again with the same choices keeps the port as it is: nothing is unregistered.
        const std::string own_port = "Tessaro:midi_in_" + std::to_string(midi_inputs[3] + 1);
        const int unregistered = reader.settled_unregistered();
        ASSERT_GE(unregistered, 0) << "the reader hears the server's notices";
        midi.open();
        EXPECT_EQ(reader.settled_unregistered(), unregistered);
        jack_port_t* own = jack_port_by_name(reader.client, own_port.c_str());
        ASSERT_NE(own, nullptr);
        // A port that lost its connection is joined again by the next open.
        ASSERT_EQ(jack_disconnect(reader.client, "tessaro_sender:midi_out", own_port.c_str()), 0);
        ASSERT_TRUE(eventually([&] { return !jack_port_connected_to(own, "tessaro_sender:midi_out"); }));
        midi.open();
        own = jack_port_by_name(reader.client, own_port.c_str());
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(eventually([&] { return jack_port_connected_to(own, "tessaro_sender:midi_out"); }));
        engine.midi = &midi;

        audio.imp().run();
        ASSERT_TRUE(audio.imp().running()) << log;
        EXPECT_EQ(audio.imp().block_size(), 256);
        EXPECT_EQ(audio.imp().sample_rate(), 48000);
        EXPECT_NE(log.find("  JACK set sample rate (48000) : OK\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("44100"), std::string::npos) << log;
        EXPECT_EQ(rate, 44100); // the settings keep the user's choice
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(jack_connect(reader.client, ("Tessaro:out_" + std::to_string(c + 1)).c_str(),
                                   jack_port_name(reader.ports[c])),
                      0);

        // The engine runs once per server cycle (about 187.5 a second, never more; fewer on a
        // loaded machine, so the count is waited for rather than timed).
        const int before = engine.blocks;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually([&] { return engine.blocks - before >= 100; })) << "the engine runs";
        const int blocks = engine.blocks - before;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        RecordProperty("blocks_per_second", std::to_string(blocks / seconds));
        EXPECT_LE(blocks / seconds, 230) << blocks << " blocks in " << seconds << " s";

        EXPECT_TRUE(eventually([&] { return reader.last[0] == 0.5f && reader.last[1] == -0.25f; }));
        EXPECT_EQ(reader.last[0].load(), 0.5f);
        EXPECT_EQ(reader.last[1].load(), -0.25f);

        sender.send = true;
        ASSERT_TRUE(eventually([&] { return sender.sent.load(); }));
        // Both events come in one cycle: once the engine has one, it has all it will take.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> hold(engine.seen_mutex);
            return !engine.seen.empty();
        }));
        {
            std::lock_guard<std::mutex> hold(engine.seen_mutex);
            ASSERT_EQ(engine.seen.size(), 1u); // never the active sensing
            EXPECT_EQ(engine.seen.begin()->first, 100);
            EXPECT_EQ(engine.seen.begin()->second.message, 0x643C90u);
            EXPECT_EQ(engine.seen.begin()->second.port, 3);
        }

        audio.imp().stop();
        EXPECT_FALSE(audio.imp().running());
        const int stopped = engine.blocks;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(engine.blocks, stopped);
        midi.close();
    }
    jack_client_close(sender.client);
    jack_client_close(reader.client);
}

// The listing made as the client opens is handed out once for each kind, as the ports then were
// (the MIDI backend leaving our own out); a later asker lists afresh and sees a port made since.
TEST(JackDriver, FirstListingIsHandedOutOnceThenListedAfresh)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server("tessaro_listing_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    jack_client_t* other = open_client("tessaro_other");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(jack_port_register(other, "early", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    ASSERT_EQ(jack_activate(other), 0);
    {
        const auto client = audio_jack_client::acquire();
        ASSERT_NE(client, nullptr);
        std::vector<std::string> capture, playback;
        {
            const auto held = client->hold();
            capture = client->list_ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
            playback = client->list_ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
        }
        EXPECT_FALSE(capture.empty());
        const auto audio = client->first_audio_ports();
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->first, capture);
        EXPECT_EQ(audio->second, playback);
        EXPECT_FALSE(client->first_audio_ports());

        midi_jack first;
        const std::vector<std::string> early{"tessaro_other:early"};
        EXPECT_EQ(first.input_names(), early);
        EXPECT_FALSE(client->first_midi_ports());

        ASSERT_NE(jack_port_register(other, "late", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
        midi_jack second;
        const std::vector<std::string> both{"tessaro_other:early", "tessaro_other:late"};
        EXPECT_EQ(second.input_names(), both);
    }
    jack_client_close(other);
}
