// The options pages against a JACK server of the test's own (dummy backend, private name), with
// the real device drivers: the audio page lists JACK first and then the ALSA devices, choosing
// JACK runs the engine and shows the server's rate and block size, a channel chosen on the page
// carries the program's output, a device that cannot open keeps its choice and shows the notice;
// the MIDI page lists a client's JACK MIDI port and a note from it reaches the engine; a program
// change on the songlist channel loads the entry's project through the engine and the GUI tick.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_audio_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_options_midi.h"
#include "gui/main/gui_options_midi_imp.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "platform/audio_driver.h"
#include "platform/dialog_script.h"
#include "platform/utf.h"

#include "tests/jack/jack_probe.h"
#include "tests/screenshot_support.h"
#include "tests/widget_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace tessaro;
using test::jack_server;
using test::wait_for;
using namespace std::chrono_literals;

namespace
{

// The real devices, with a main window that counts as present and visible, so that a song
// request is served by the GUI tick.
class visible_platform : public instance_platform_standalone
{
  public:
    bool main_window_present() override { return true; }
    bool main_window_visible() override { return true; }
};

struct data_folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tessaro_options_jack_" + std::to_string(getpid()));
    data_folder()
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~data_folder() { std::filesystem::remove_all(dir); }
};

} // namespace

TEST(options_jack, the_options_pages_drive_the_real_devices)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
    jack_server server("tessaro_options_" + std::to_string(getpid()));
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());

    data_folder folder;
    dialog_script::begin();
    instance_config config;
    config.data_folder = from_utf8(folder.dir.string());
    config.platform = std::make_unique<visible_platform>();
    {
        instance app(std::move(config));
        settings_imp& s = *app.imp->settings->imp;
        // Start without a device, as a first choice on the page would.
        app.imp->stop_audio();
        test::widget_harness harness(672, 440);
        auto* page = harness.add(new gui_options_main(&app), 0, 0, 672, 440);
        gui_options_main_imp& options = page->imp_options();
        gui_options_audio_imp& audio = options.audio->imp_audio();

        // JACK first, then the ALSA devices.
        const auto names = app.imp->platform->audio_device()->get_driver_names();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), L"JACK");
        RecordProperty("audio_drivers", std::to_string(names.size()));
        EXPECT_EQ(audio.driver_count(), int(names.size()));

        // Choosing JACK runs the engine; the page shows the server's rate and block size.
        transport_state& transport = *app.imp->transport;
        audio.choose_driver(0);
        ASSERT_TRUE(app.imp->audio_running());
        const std::int64_t before = transport.sample_counter;
        EXPECT_TRUE(wait_for([&] { return transport.sample_counter > before + 48000 / 4; }));
        EXPECT_EQ(audio.rate_value->text(), L"48000 Hz");
        EXPECT_EQ(audio.size_value->text(), L"256");
        EXPECT_FALSE(audio.driver_error->imp().is_shown());
        harness.paint_all();
        screenshot::save(harness.target(), "options_audio_jack", *harness.root);

        // A track carries the device's input to port 1 L; the page puts port 1 L on channel 2 and
        // clears channel 1: the program's output appears on its second JACK output only.
        project_imp& project = *app.imp->project;
        track_imp& t = project.track_at(0);
        ASSERT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        t.audio_input_port = 0;
        t.audio_output_port = 0;
        dialog_script::add_answer(0); // channel 1: Off
        audio.output_port_menu(0);
        dialog_script::add_answer(1); // channel 2: 1 L
        audio.output_port_menu(1);
        EXPECT_EQ(s.audio_outputs[0], 1);
        EXPECT_EQ(s.audio_outputs[1], -1);
        EXPECT_EQ(audio.port_text(false, 1), L"1 L");
        ASSERT_TRUE(app.imp->audio_running());
        ASSERT_TRUE(t.active);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(jack_connect(probe.client, jack_port_name(probe.sources[c]),
                                   ("Tessaro:in_" + std::to_string(c + 1)).c_str()),
                      0);
        EXPECT_EQ(jack_port_by_name(probe.client, "Tessaro:out_1"), nullptr) << "channel 1 is not in use";
        ASSERT_EQ(jack_connect(probe.client, "Tessaro:out_2", jack_port_name(probe.sinks[0])), 0);
        EXPECT_TRUE(wait_for([&] { return std::abs(probe.last[0].load() - 0.25f) < 1e-3f; }))
            << probe.last[0].load();

        // The MIDI page lists the probe's MIDI port; on input port 1 its note reaches the engine
        // (with "Start on first note", the note starts the transport).
        options.select_tab(1);
        harness.frame();
        gui_options_midi_imp& midi = options.midi->imp_midi();
        const auto found =
            std::find(midi.input_names.begin(), midi.input_names.end(), L"tessaro_probe:midi_out");
        ASSERT_NE(found, midi.input_names.end());
        const int device = int(found - midi.input_names.begin());
        dialog_script::add_answer(1);
        midi.input_port_menu(device);
        EXPECT_EQ(s.midi_inputs[0], device);
        EXPECT_EQ(midi.port_text(true, device), L"1");
        harness.paint_all();
        screenshot::save(harness.target(), "options_midi_jack", *harness.root);
        s.options.set(option_start_on_first_note);
        ASSERT_FALSE(transport.playing);
        ASSERT_TRUE(probe.send(0x647890)); // note 120, velocity 100, channel 1
        EXPECT_TRUE(wait_for([&] { return bool(transport.playing); }));
        project.set_playing(false);

        // A program change on the songlist channel loads that entry's project through the engine
        // and the GUI tick.
        const std::wstring wanted = from_utf8((folder.dir / "Wanted.tessaro_project").string());
        app.imp->save_project(wanted);
        app.imp->reset_project();
        s.songs->program_channel = 0;
        s.songs->set_entry(2, wanted);
        ASSERT_TRUE(probe.send(0x02C0));
        EXPECT_TRUE(wait_for([&] {
            app.imp->on_tick();
            return project.file_path == wanted;
        }));

        // The server gone, choosing JACK again fails: the choice stays and the page says so. (The
        // probe leaves first: a client cannot be closed once its server is gone.)
        probe.close();
        server.stop();
        audio.choose_driver(0);
        EXPECT_FALSE(app.imp->audio_running());
        EXPECT_EQ(s.audio_driver, 0);
        EXPECT_TRUE(audio.driver_error->imp().is_shown());
        options.select_tab(0);
        harness.paint_all();
        screenshot::save(harness.target(), "options_audio_jack_gone", *harness.root);
    }
    dialog_script::end();
}
