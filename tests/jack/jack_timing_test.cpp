// MIDI timing through the whole program on a JACK server of the test's own: a
// note sent at a frame of one cycle sounds from the test instrument, and leaves
// the program's MIDI output port, at the same frame one period later.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/midi_driver.h"
#include "platform/race_check.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include "tests/jack/jack_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace tessaro;
using test::jack_server;
using test::open_client;
using namespace std::chrono_literals;

namespace
{

// Writes one message at a requested frame of its next cycle, and a click at the same frame on
// its audio output, which the reader compares with the program's output in its own cycles.
struct sender_client {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_port_t* click = nullptr;
    std::atomic<int> frame{-1};
    std::atomic<std::uint32_t> message{0};
    std::atomic<std::int64_t> sent_at{-1};

    bool open()
    {
        client = open_client("tessaro_sender");
        if (!client)
            return false;
        port = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        click = jack_port_register(client, "click", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &sender_client::process, this);
        return port && click && jack_activate(client) == 0;
    }
    ~sender_client()
    {
        if (client)
            jack_client_close(client);
    }

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<sender_client*>(self);
        void* buffer = jack_port_get_buffer(me->port, n);
        tessaro::buffer_taken(buffer);
        jack_midi_clear_buffer(buffer);
        auto* click = static_cast<float*>(jack_port_get_buffer(me->click, n));
        tessaro::buffer_taken(click);
        std::fill(click, click + n, 0.0f);
        const int f = me->frame.load();
        if (f >= 0 && f < static_cast<int>(n)) {
            const std::uint32_t m = me->message;
            const unsigned char bytes[] = {static_cast<unsigned char>(m), static_cast<unsigned char>(m >> 8),
                                           static_cast<unsigned char>(m >> 16)};
            if (m)
                jack_midi_event_write(buffer, f, bytes, 3);
            click[f] = 1.0f;
            me->sent_at = static_cast<std::int64_t>(jack_last_frame_time(me->client)) + f;
            me->frame = -1;
        }
        tessaro::buffer_handed_on(buffer);
        tessaro::buffer_handed_on(click);
        return 0;
    }

    std::int64_t send(int f, std::uint32_t m)
    {
        sent_at = -1;
        message = m;
        frame = f;
        for (int i = 0; i < 200 && sent_at < 0; ++i)
            std::this_thread::sleep_for(5ms);
        return sent_at;
    }
};

// Notes, once armed, the absolute frame of the first sounding sample on its audio input
// and of the first note on at its MIDI input; counts the silent cycles in a row.
struct reader_client {
    jack_client_t* client = nullptr;
    jack_port_t* audio = nullptr;
    jack_port_t* click = nullptr;
    jack_port_t* midi = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<std::int64_t> click_at{-1};
    std::atomic<std::int64_t> sound_at{-1};
    std::atomic<std::int64_t> note_at{-1};
    std::atomic<int> silent_cycles{0};

    bool open()
    {
        client = open_client("tessaro_reader");
        if (!client)
            return false;
        audio = jack_port_register(client, "audio_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        click = jack_port_register(client, "click_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        midi = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &reader_client::process, this);
        return audio && click && midi && jack_activate(client) == 0;
    }
    ~reader_client()
    {
        if (client)
            jack_client_close(client);
    }

    static int process(jack_nframes_t n, void* self)
    {
        auto* me = static_cast<reader_client*>(self);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(me->audio, n));
        const auto* clicks = static_cast<const float*>(jack_port_get_buffer(me->click, n));
        void* midi = jack_port_get_buffer(me->midi, n);
        const std::array<const void*, 3> buffers{samples, clicks, midi};
        for (const void* b : buffers)
            tessaro::buffer_taken(b);
        me->read(n, samples, clicks, midi);
        for (const void* b : buffers)
            tessaro::buffer_handed_on(b);
        return 0;
    }

    void read(jack_nframes_t n, const float* samples, const float* clicks, void* midi)
    {
        const std::int64_t start = jack_last_frame_time(client);
        const auto sounding = std::find_if(samples, samples + n, [](float s) { return s != 0.0f; });
        silent_cycles = sounding == samples + n ? silent_cycles + 1 : 0;
        if (!armed)
            return;
        if (sound_at < 0 && sounding != samples + n)
            sound_at = start + (sounding - samples);
        const auto clicked = std::find_if(clicks, clicks + n, [](float s) { return s != 0.0f; });
        if (click_at < 0 && clicked != clicks + n)
            click_at = start + (clicked - clicks);
        const jack_nframes_t count = jack_midi_get_event_count(midi);
        for (jack_nframes_t i = 0; i < count && note_at < 0; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, midi, i) == 0 && e.size == 3 && (e.buffer[0] & 0xF0) == 0x90 &&
                e.buffer[2] > 0)
                note_at = start + e.time;
        }
    }
};

struct data_folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tessaro_jack_timing_" + std::to_string(getpid()));
    data_folder()
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~data_folder() { std::filesystem::remove_all(dir); }
};

bool wait_for(const std::function<bool()>& done)
{
    for (int i = 0; i < 300 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

// The program on a server of its own with two clients of the test: track 1 plays the test
// instrument from the MIDI input, track 2 passes the input on to MIDI output port 0.
struct program_rig {
    int period;
    jack_server server;
    // The clients exist before the program starts, so that its device lists hold their ports.
    std::unique_ptr<sender_client> sender = std::make_unique<sender_client>();
    std::unique_ptr<reader_client> reader = std::make_unique<reader_client>();
    data_folder folder;
    std::unique_ptr<instance> app;

    explicit program_rig(int period)
        : period(period), server("tessaro_timing_" + std::to_string(getpid()) + "_" + std::to_string(period),
                                 48000, period, true)
    {
    }

    instance_platform_standalone& platform()
    {
        return static_cast<instance_platform_standalone&>(*app->imp->platform);
    }

    void start()
    {
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(sender->open());
        ASSERT_TRUE(reader->open());
        instance_config config;
        config.data_folder = from_utf8(folder.dir.string());
        config.platform = std::make_unique<instance_platform_standalone>();
        app = std::make_unique<instance>(std::move(config));
        ASSERT_TRUE(platform().audio()->imp().running());
        ASSERT_EQ(app->imp->audio_block_size(), period);
        ASSERT_EQ(jack_connect(reader->client, "Tessaro:out_1", jack_port_name(reader->audio)), 0);
        ASSERT_EQ(jack_connect(reader->client, jack_port_name(sender->click), jack_port_name(reader->click)),
                  0);

        project_imp& project = *app->imp->project;
        const std::filesystem::path vst =
            std::filesystem::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / "test_vst_instrument.so";
        app->imp->settings->imp->folder_lists[settings::vst_folder] = {
            {L"VST", from_utf8(vst.parent_path().string())}};
        track_imp& instrument = project.track_at(0);
        ASSERT_TRUE(instrument.slot(0).load_plugin(from_utf8(vst.string()), true));
        instrument.audio_output_port = 0;
        project.track_at(1).midi_output_port = 0;
        project.rebuild_track_order_locked();

        auto& s = *app->imp->settings->imp;
        s.midi_inputs[0] = test::name_index(platform().midi()->get_input_names(), L"tessaro_sender:midi_out");
        s.midi_outputs[0] = test::name_index(platform().midi()->get_output_names(), L"tessaro_reader:midi_in");
        ASSERT_GE(s.midi_inputs[0], 0);
        ASSERT_GE(s.midi_outputs[0], 0);
        app->imp->open_midi();
        ASSERT_GE(s.midi_inputs[0], 0);
        ASSERT_GE(s.midi_outputs[0], 0);
    }

    // New connections take effect once the server has put its graph in order, which can take a
    // busy machine some cycles: a note is sent until one comes back out of the MIDI output.
    void wait_for_midi_path()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            reader->note_at = -1;
            reader->armed = true;
            ASSERT_GE(sender->send(0, 0x643C90), 0);
            const bool back = wait_for([&] { return reader->note_at >= 0; });
            reader->armed = false;
            ASSERT_GE(sender->send(0, 0x003C80), 0);
            if (back)
                return;
        }
        FAIL() << "no note came back through the program";
    }

    // A note at each of frames 0, 1, half and last sounds, and leaves the output port, one
    // period later at the same frame.
    void check_timing()
    {
        ASSERT_NO_FATAL_FAILURE(wait_for_midi_path());
        for (const int frame : {0, 1, period / 2, period - 1}) {
            SCOPED_TRACE("note at frame " + std::to_string(frame));
            // The sender's click marks the sending frame in the reader's own cycles. On a busy
            // machine the server may take some cycles to put new connections in order, and a
            // click the reader does not see in the cycle it was sent makes the try void, never
            // passing: the program's offsets are checked only against a click seen in time.
            bool measured = false;
            for (int attempt = 0; attempt < 20 && !measured; ++attempt) {
                ASSERT_TRUE(wait_for([&] { return reader->silent_cycles > 3; }));
                reader->sound_at = -1;
                reader->note_at = -1;
                reader->click_at = -1;
                reader->armed = true;
                const std::int64_t sent = sender->send(frame, 0x643C90);
                ASSERT_GE(sent, 0);
                const bool all = wait_for(
                    [&] { return reader->sound_at >= 0 && reader->note_at >= 0 && reader->click_at >= 0; });
                reader->armed = false;
                ASSERT_GE(sender->send(0, 0x003C80), 0);
                if (reader->click_at != sent)
                    continue;
                measured = true;
                EXPECT_TRUE(all);
                EXPECT_EQ(reader->sound_at - sent, period) << "the instrument sounds one period later";
                EXPECT_EQ(reader->note_at - sent, period) << "the output port sends it one period later";
            }
            EXPECT_TRUE(measured) << "the reader never saw the sender's click in its cycle";
        }
    }
};

} // namespace

TEST(JackTiming, LiveInputAndMidiOutputKeepTheirFrameAt64Frames)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program_rig rig(64);
    ASSERT_NO_FATAL_FAILURE(rig.start());
    rig.check_timing();
}

TEST(JackTiming, LiveInputAndMidiOutputKeepTheirFrameAt256Frames)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program_rig rig(256);
    ASSERT_NO_FATAL_FAILURE(rig.start());
    rig.check_timing();
}

// The server stops and starts again under the running program: the loss shows as an audio
// error, and once the audio and MIDI are started again they play with the stored choices.
TEST(JackTiming, TheProgramPlaysAgainAfterTheServerRestarts)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program_rig rig(128);
    ASSERT_NO_FATAL_FAILURE(rig.start());
    auto& s = *rig.app->imp->settings->imp;
    const std::vector<int> midi_inputs = s.midi_inputs, midi_outputs = s.midi_outputs;
    const int audio_driver = s.audio_driver;

    rig.server.stop();
    audio_driver_imp& audio = rig.platform().audio()->imp();
    EXPECT_TRUE(wait_for([&] { return audio.lost(); }));
    EXPECT_FALSE(audio.running());
    // Stopping the audio and closing the MIDI close the program's dead client; the test's own
    // go too, since a process reaches a restarted server only once every old client is closed.
    rig.app->imp->stop_audio();
    rig.app->imp->close_midi();
    rig.sender.reset();
    rig.reader.reset();
    rig.server.start();
    rig.sender = std::make_unique<sender_client>();
    rig.reader = std::make_unique<reader_client>();
    ASSERT_TRUE(rig.sender->open());
    ASSERT_TRUE(rig.reader->open());

    ASSERT_TRUE(rig.app->imp->run_audio());
    rig.app->imp->open_midi();
    EXPECT_EQ(s.audio_driver, audio_driver);
    EXPECT_EQ(s.midi_inputs, midi_inputs);
    EXPECT_EQ(s.midi_outputs, midi_outputs);
    ASSERT_EQ(jack_connect(rig.reader->client, "Tessaro:out_1", jack_port_name(rig.reader->audio)), 0);
    ASSERT_EQ(jack_connect(rig.reader->client, jack_port_name(rig.sender->click),
                           jack_port_name(rig.reader->click)),
              0);
    rig.check_timing();
}
