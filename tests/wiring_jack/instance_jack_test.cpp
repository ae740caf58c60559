// The application object started headless with the standalone platform against a JACK server of
// the test's own (dummy backend, private name): the engine runs from the JACK callback, audio of a
// built-in-only project reaches the output ports, and MIDI from a JACK client reaches the engine.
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
#include "platform/utf.h"

#include "tests/jack/jack_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <unistd.h>

using namespace tessaro;
using test::jack_server;
using test::wait_for;

namespace
{

struct data_folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tessaro_instance_jack_" + std::to_string(getpid()));
    data_folder()
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~data_folder() { std::filesystem::remove_all(dir); }
};

} // namespace

TEST(instance_jack, the_engine_runs_from_the_jack_callback)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    jack_server server("tessaro_wiring_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());

    data_folder folder;
    instance_config config;
    config.data_folder = from_utf8(folder.dir.string());
    config.platform = std::make_unique<instance_platform_standalone>();
    {
        instance app(std::move(config));
        auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
        // A first run: device 0 is JACK, which refuses 44100 and runs at the server's 48000.
        ASSERT_TRUE(platform.audio()->imp().running());
        EXPECT_EQ(app.imp->audio_block_size(), 256);
        EXPECT_EQ(app.imp->audio_sample_rate(), 48000.0);
        project_imp& project = *app.imp->project;
        transport_state& transport = *app.imp->transport;

        for (int c = 0; c < 2; ++c) {
            const std::string n = std::to_string(c + 1);
            ASSERT_EQ(
                jack_connect(probe.client, jack_port_name(probe.sources[c]), ("Tessaro:in_" + n).c_str()), 0);
            ASSERT_EQ(
                jack_connect(probe.client, ("Tessaro:out_" + n).c_str(), jack_port_name(probe.sinks[c])), 0);
        }

        // A built-in-only project: track 1 carries the device's input through the built-in gain.
        track_imp& t = project.track_at(0);
        ASSERT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        t.audio_input_port = 0;
        t.audio_output_port = 0;
        project.rebuild_track_order_locked();
        ASSERT_TRUE(t.active);

        // The engine runs block after block from the callback, and the input reaches the output.
        // Conditions waited for, not a time: a loaded machine may run the server late.
        const std::int64_t before = transport.sample_counter;
        EXPECT_TRUE(wait_for([&] { return transport.sample_counter >= before + 48000 / 2; }))
            << transport.sample_counter - before << " frames";
        EXPECT_EQ(transport.block_frames, 256);
        EXPECT_EQ(transport.sample_rate, 48000.0);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(wait_for([&] { return std::abs(probe.last[c].load() - 0.25f) < 1e-3f; }))
                << "channel " << c + 1 << ": " << probe.last[c].load();

        // The probe's MIDI port chosen for input port 2, as the options page would, then opened.
        const auto names = platform.midi()->get_input_names();
        const auto found = std::find(names.begin(), names.end(), L"tessaro_probe:midi_out");
        ASSERT_NE(found, names.end());
        app.imp->settings->imp->midi_inputs[2] = int(found - names.begin());
        app.imp->open_midi();
        app.imp->settings->set_flag(option_transport_slave, true);
        std::mutex seen_mutex;
        std::vector<std::int32_t> seen;
        {
            lock_scope hold(*project.project_lock);
            project.set_controller_listener([&](const midi_event& e) {
                std::lock_guard<std::mutex> g(seen_mutex);
                seen.push_back(e.message | e.port << 24);
                return true;
            });
        }
        const auto seen_any = [&] {
            std::lock_guard<std::mutex> g(seen_mutex);
            return !seen.empty();
        };
        // The new connection joins the server's running graph some cycles after it is made, and a
        // message sent before then is lost: the probe sends again until one arrives.
        bool arrived = false;
        for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
            ASSERT_TRUE(probe.send(0x214AB1)); // controller 74 = 33 on channel 2
            arrived = wait_for(seen_any, 1000);
        }
        EXPECT_TRUE(arrived);
        {
            std::lock_guard<std::mutex> g(seen_mutex);
            for (const std::int32_t m : seen)
                EXPECT_EQ(m, 0x214AB1 | 2 << 24);
        }
    }
    // The shutdown stopped the device: the server stays, and the ports of the program are gone.
    const char** left = jack_get_ports(probe.client, "Tessaro:.*", nullptr, 0);
    EXPECT_EQ(left, nullptr);
    if (left)
        jack_free(left);
}
