// The audio, MIDI and songlist options pages of the program itself, clicked with xdotool under a
// private X server, with a temporary data folder, on a private JACK server (dummy backend) and an
// ALSA device that the user's ALSA configuration lists but no card backs. A JACK client of the test
// plays into the program and listens to it. The project, made by the program's own code, carries
// the audio input through track 1 and passes MIDI input through track 2 to MIDI output port 1,
// which leads to the test's client. Where to click, and how a control looks in each state, come
// from the same main window laid out off-screen in this process with the same skin, on scripted
// devices named like the program's.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/label.h"
#include "platform/audio_driver.h"
#include "platform/midi_driver.h"
#include "platform/popup_menu.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_probe.h"
#include "tests/options_window_twin.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tessaro;
using test::centre_of;
using test::wait_for;

namespace
{


constexpr int server_rate = 48000;
constexpr int server_period = 512;
constexpr const char* absent_device = "tessaro_absent";
constexpr const wchar_t* probe_source = L"tessaro_probe:midi_out";
constexpr const wchar_t* probe_target = L"tessaro_probe:midi_in";

struct program : test::program_process {
    program() : program_process("device_options")
    {
        // An ALSA device named by the user's configuration that no card backs: listed, never opened.
        std::ofstream(root / ".asoundrc") << "pcm." << absent_device << " {\n    type hw\n    card 31\n"
                                          << "    hint {\n        show on\n"
                                          << "        description \"A card that is not there\"\n    }\n}\n";
        set_dialogs("echo " + sounding().string() + "\n");
    }
    fs::path sounding() const { return root / "sounding.tessaro_project"; }
    fs::path settings_file() const { return root / "data" / "Config" / "standalone.ini"; }
};

// What the program's own devices list on this machine and server, and the files prepared.
struct prepared : test::device_names {
    int absent = -1, source = -1, target = -1;
    fs::path wanted;
};

// Settings and projects written by the program's own code, on the same server and with the same
// ALSA configuration: the absent device chosen (JACK when asked), no MIDI input port in use, MIDI
// output port 1 to the probe. The sounding project carries input pair 1 through track 1's gain to
// output pair 1 and passes track 2's MIDI input to MIDI output port 1; the wanted one is empty.
void prepare(const program& p, prepared& out, bool choose_jack = false)
{
    setenv("HOME", p.root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (p.root / "config").c_str(), 1);
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    out.audio_drivers = platform.audio()->get_driver_names();
    out.midi_inputs = platform.midi()->get_input_names();
    out.midi_outputs = platform.midi()->get_output_names();
    out.absent = test::name_index(out.audio_drivers, from_utf8(absent_device));
    out.source = test::name_index(out.midi_inputs, probe_source);
    out.target = test::name_index(out.midi_outputs, probe_target);
    ASSERT_GE(out.absent, 1) << "the ALSA configuration's device is listed after JACK";
    ASSERT_EQ(out.audio_drivers.front(), L"JACK");
    ASSERT_GE(out.source, 0);
    ASSERT_GE(out.target, 0);
    settings_imp& s = *app.imp->settings->imp;
    s.audio_driver = choose_jack ? 0 : out.absent;
    s.midi_inputs.assign(settings_imp::midi_port_count, -1);
    s.midi_outputs.assign(settings_imp::midi_port_count, -1);
    s.midi_outputs[0] = out.target;
    fs::create_directories(p.settings_file().parent_path());
    ASSERT_TRUE(app.imp->settings->save(from_utf8(p.settings_file().string())));

    project_imp& project = *app.imp->project;
    track_imp& gain = project.track_at(0);
    ASSERT_TRUE(gain.slot(0).load_plugin(L"\\plugin_audio_gain", true));
    gain.audio_input_port = 0;
    gain.audio_output_port = 0;
    project.track_at(1).midi_output_port = 0;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(p.sounding().string())));

    const fs::path projects = to_utf8(app.imp->settings->get_folder(settings::projects_folder));
    fs::create_directories(projects);
    out.wanted = projects / "wanted.tessaro_project";
    // A new, empty project, as the menu makes one: the engine may be running.
    app.imp->reset_project();
    ASSERT_TRUE(app.imp->project->save_file(from_utf8(out.wanted.string())));
}

// The port menus of the audio and MIDI pages, as the pages build them.
std::vector<std::wstring> audio_port_items()
{
    std::vector<std::wstring> items{L"Off"};
    for (int k = 1; k <= 32; ++k) {
        const int port = k <= 16 ? 2 * (k - 1) : 2 * (k - 17) + 1;
        items.push_back((k == 1 || k == 17 ? L"~" : L"") + gui_options_audio_imp::port_name(port));
    }
    return items;
}

std::vector<std::wstring> midi_port_items()
{
    std::vector<std::wstring> items{L"Off"};
    for (int k = 1; k <= 16; ++k)
        items.push_back((k == 1 ? L"_" : L"") + std::to_wstring(k));
    return items;
}

} // namespace

TEST(DeviceOptionsWindow, AudioMidiAndSonglistPagesDriveTheDevices)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program p;
    // Synchronous: on a busy machine the probe's MIDI of a cycle is otherwise lost.
    test::jack_server server("tessaro_device_options_" + std::to_string(getpid()), server_rate,
                             server_period, true);
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());
    prepared names;
    ASSERT_NO_FATAL_FAILURE(prepare(p, names));

    // The absent device cannot open: the program tells so once and runs without audio.
    p.start();
    const std::string error_box = xvfb::wait_for_window("'^Audio Error$'", 15000);
    ASSERT_FALSE(error_box.empty());
    xvfb::pause_ms(200);
    xvfb::xdotool("key --window " + error_box + " Return");
    p.window = xvfb::wait_for_window("'^Tessaro$'", 15000);
    ASSERT_FALSE(p.window.empty());
    EXPECT_FALSE(probe.has_port("Tessaro:out_1")) << "no audio device runs";
    test::window_driver w{p.window};
    xvfb::xdotool("windowfocus --sync " + p.window);
    xvfb::xdotool("key --window " + p.window + " ctrl+o");
    ASSERT_FALSE(xvfb::wait_for_window("'^sounding - Tessaro$'", 15000).empty());

    const auto [width, height] = xvfb::window_size(p.window);
    ASSERT_GT(width, 0);
    test::twin t(size(width, height), names, server_rate, server_period);
    gui_options_audio_imp& audio = t.audio_page();

    // The audio page lists JACK, then the ALSA devices; the absent one is chosen and not running.
    ASSERT_EQ(audio.driver_count(), int(names.audio_drivers.size()));
    t.audio->script.load_fails = true;
    audio.choose_driver(names.absent);
    ASSERT_FALSE(t.app->imp->audio_running());
    t.show_tab(0);
    const test::expected_region drivers_absent = t.expect(*audio.driver_list);
    const test::expected_region notice_shown = t.expect(*audio.driver_error);
    t.save("device_options_twin_not_running");
    w.click(t.head());
    w.click(t.tab(0));
    EXPECT_LE(w.shows({drivers_absent, notice_shown}, "device_options_audio_not_running"),
              test::same_rendering);

    // Choosing JACK starts the engine: the program's ports appear, the input comes back out of
    // output 1 block after block, and the page shows the server's rate and block size.
    t.audio->script.load_fails = false;
    audio.choose_driver(0);
    ASSERT_TRUE(t.app->imp->audio_running());
    t.frame();
    const test::expected_region drivers_jack = t.expect(*audio.driver_list);
    const test::expected_region notice_hidden = t.expect(*audio.driver_error);
    const test::expected_region rate = t.expect(*audio.rate_value);
    const test::expected_region block = t.expect(*audio.size_value);
    EXPECT_EQ(audio.rate_value->text(), L"48000 Hz");
    EXPECT_EQ(audio.size_value->text(), L"512");
    // The comparisons tell the states and texts apart.
    EXPECT_GT(test::difference(drivers_absent, drivers_jack), test::same_rendering);
    EXPECT_GT(test::difference(notice_shown, notice_hidden), test::same_rendering);
    audio.rate_value->set_text(L"44100 Hz");
    t.frame();
    EXPECT_GT(test::difference(t.expect(*audio.rate_value), rate), test::same_rendering);
    audio.refresh();
    t.frame();
    t.save("device_options_twin_jack");
    w.click(centre_of(*audio.driver_list->rows().child_at(0)));
    ASSERT_TRUE(wait_for([&] { return probe.has_port("Tessaro:out_1") && probe.has_port("Tessaro:out_2"); }));
    ASSERT_TRUE(probe.connect(probe.name_of(probe.sources[0]), "Tessaro:in_1"));
    ASSERT_TRUE(probe.connect("Tessaro:out_1", probe.name_of(probe.sinks[0])));
    ASSERT_TRUE(probe.connect("Tessaro:out_2", probe.name_of(probe.sinks[1])));
    EXPECT_TRUE(wait_for([&] { return std::abs(probe.last[0].load() - 0.25f) < 1e-3f; })) << probe.last[0];
    probe.peak[1].reset();
    EXPECT_LE(w.shows({drivers_jack, notice_hidden, rate, block}, "device_options_audio_jack"),
              test::same_rendering);
    EXPECT_GT(test::mismatch(test::capture_window(std::stoul(p.window)), notice_shown), test::same_rendering)
        << "the notice is hidden";
    EXPECT_EQ(probe.peak[1].load(), 0.0f) << "output 2 carries the silent right side";

    // Output channel 1 off, channel 2 on port 1 L: the program's output moves to its second port.
    const auto audio_ports = build_item_menu(audio_port_items(), -1);
    w.click(centre_of(t.row_part(audio.output_list, 0, 1)));
    ASSERT_TRUE(w.choose(*audio_ports, 1)); // "Off"
    ASSERT_TRUE(wait_for([&] { return !probe.has_port("Tessaro:out_1"); }));
    w.click(centre_of(t.row_part(audio.output_list, 1, 1)));
    ASSERT_TRUE(w.choose(*audio_ports, 2)); // "1 L"
    ASSERT_TRUE(wait_for([&] { return probe.has_port("Tessaro:out_2"); }));
    EXPECT_FALSE(probe.has_port("Tessaro:out_1"));
    // The restarts made the ports anew: joined again.
    ASSERT_TRUE(probe.connect(probe.name_of(probe.sources[0]), "Tessaro:in_1"));
    ASSERT_TRUE(probe.connect("Tessaro:out_2", probe.name_of(probe.sinks[1])));
    EXPECT_TRUE(wait_for([&] { return std::abs(probe.last[1].load() - 0.25f) < 1e-3f; })) << probe.last[1];
    dialog_script::add_answer(0);
    audio.output_port_menu(0);
    dialog_script::add_answer(1);
    audio.output_port_menu(1);
    EXPECT_EQ(audio.port_text(false, 1), L"1 L");
    t.frame();
    // The port column (the channel names are the scripted device's in the twin).
    EXPECT_LE(w.shows({t.expect(t.row_part(audio.output_list, 0, 1)),
                       t.expect(t.row_part(audio.output_list, 1, 1))},
                      "device_options_audio_outputs"),
              test::same_rendering);

    // The MIDI page lists the probe's ports; input port 1 on its output opens the program's JACK MIDI
    // input, and a note sent there passes track 2 and comes back on the probe's MIDI input.
    gui_options_midi_imp& midi = t.midi_page();
    t.show_tab(1);
    const test::expected_region inputs_unused = t.expect(*midi.input_list);
    const test::expected_region outputs_listed = t.expect(*midi.output_list);
    w.click(t.tab(1));
    EXPECT_LE(w.shows({inputs_unused, outputs_listed}, "device_options_midi_listed"), test::same_rendering);
    const std::string midi_port = "Tessaro:midi_in_" + std::to_string(names.source + 1);
    EXPECT_FALSE(probe.has_port(midi_port));
    w.click(centre_of(t.row_part(midi.input_list, names.source, 1)));
    ASSERT_TRUE(w.choose(*build_item_menu(midi_port_items(), -1), 2)); // port 1
    ASSERT_TRUE(wait_for([&] { return probe.has_port(midi_port); }));
    dialog_script::add_answer(1);
    midi.input_port_menu(names.source);
    EXPECT_EQ(midi.port_text(true, names.source), L"1");
    t.frame();
    EXPECT_LE(w.shows({t.expect(*midi.input_list)}, "device_options_midi_assigned"), test::same_rendering);
    const int before = probe.event_count;
    ASSERT_TRUE(probe.send(0x647890)); // note 120, velocity 100, channel 1
    EXPECT_TRUE(wait_for([&] {
        const auto all = probe.received();
        return std::any_of(all.begin() + before, all.end(), [](const test::jack_probe::event& e) {
            return e.bytes == std::array<unsigned char, 3>{0x90, 120, 100};
        });
    })) << "the note passes the engine";

    // Songlist: program changes on channel 1, entry 3 the wanted project; program change 2 on
    // channel 1 loads it through the engine and the GUI tick.
    gui_options_songlist_imp& songs = t.songlist_page();
    t.show_tab(4);
    w.click(t.tab(4));
    w.click(centre_of(*songs.channel_value));
    ASSERT_TRUE(w.choose(*build_item_menu(constant_items(42), -1), 2)); // "1"
    // The program's file menu of its projects folder, laid out here: the wanted project's command.
    std::vector<std::wstring> files;
    const auto file_menu = build_file_menu({L"Reset"}, from_utf8(names.wanted.parent_path().string()),
                                           L"tessaro_project", false, files);
    const int wanted_id = test::name_index(files, from_utf8(names.wanted.string())) + 1;
    ASSERT_GT(wanted_id, 0);
    w.click(centre_of(t.row_part(songs.list, 2, 2)));
    ASSERT_TRUE(w.choose(*file_menu, wanted_id));
    // The twin's entry: a project of the same name in its own folder.
    const fs::path twin_projects = to_utf8(t.app->imp->settings->get_folder(settings::projects_folder));
    fs::create_directories(twin_projects);
    fs::copy_file(names.wanted, twin_projects / names.wanted.filename(),
                  fs::copy_options::overwrite_existing);
    const std::wstring twin_wanted = from_utf8((twin_projects / names.wanted.filename()).string());
    t.app->imp->settings->imp->songs->program_channel = 0;
    t.app->imp->settings->imp->songs->set_entry(2, twin_wanted);
    songs.refresh();
    t.frame();
    const test::expected_region channel_one = t.expect(*songs.channel_value);
    EXPECT_LE(w.shows({channel_one, t.expect(t.row_part(songs.list, 2, 2))}, "device_options_songlist_set"),
              test::same_rendering);
    ASSERT_TRUE(probe.send(0x02C0));
    EXPECT_FALSE(xvfb::wait_for_window("'^wanted - Tessaro$'", 15000).empty())
        << "program change 2 loads entry 3";
    t.app->imp->load_project(twin_wanted);
    songs.refresh();
    t.frame();
    EXPECT_LE(w.shows({t.expect(t.row_part(songs.list, 2, 0))}, "device_options_songlist_loaded"),
              test::same_rendering)
        << "entry 3 shows as the open project";

    // Choosing the absent device stops the engine: the program's audio ports go, the page shows the
    // notice and keeps the choice.
    w.click(t.tab(0));
    w.click(centre_of(*audio.driver_list->rows().child_at(names.absent)));
    EXPECT_TRUE(wait_for([&] { return !probe.has_port("Tessaro:out_2"); }));
    t.show_tab(0);
    EXPECT_LE(w.shows({drivers_absent, notice_shown}, "device_options_audio_absent_chosen"),
              test::same_rendering);

    // The settings the program writes as it ends hold every choice made on the pages.
    // Through the server's keyboard: a key sent to the window leaves Alt+F4 held for the next test.
    w.click(t.head());
    ASSERT_TRUE(p.close_without_saving());
    ASSERT_TRUE(t.app->imp->settings->load(from_utf8(p.settings_file().string())));
    const settings_imp& saved = *t.app->imp->settings->imp;
    EXPECT_EQ(saved.audio_driver, names.absent);
    EXPECT_EQ(saved.audio_outputs[0], 1);
    EXPECT_EQ(saved.audio_outputs[1], -1);
    EXPECT_EQ(saved.midi_inputs[0], names.source);
    EXPECT_EQ(saved.songs->program_channel, 0);
    EXPECT_EQ(fs::path(to_utf8(saved.songs->get_entry(2))), names.wanted);
}

// JACK runs from the start: the options page, which opens on its audio tab, shows at its first
// showing the server's rate and block size, the channels with their ports and no notice, as the
// same page does over a running device of the same rate and size.
TEST(DeviceOptionsWindow, TheFirstShowingShowsTheRunningServer)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    program p;
    test::jack_server server("tessaro_device_first_" + std::to_string(getpid()), server_rate, server_period,
                             true);
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());
    prepared names;
    ASSERT_NO_FATAL_FAILURE(prepare(p, names, true));

    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 30000);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(wait_for([&] { return probe.has_port("Tessaro:out_1") && probe.has_port("Tessaro:in_1"); }))
        << "the program runs on JACK";
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";

    const auto [width, height] = xvfb::window_size(p.window);
    ASSERT_GT(width, 0);
    test::twin t(size(width, height), names, server_rate, server_period);
    ASSERT_TRUE(t.app->imp->audio_running());
    gui_options_audio_imp& audio = t.audio_page();
    t.show_tab(0);
    ASSERT_EQ(audio.rate_value->text(), L"48000 Hz");
    ASSERT_EQ(audio.size_value->text(), std::to_wstring(server_period));
    ASSERT_GE(audio.input_count(), 2);
    ASSERT_GE(audio.output_count(), 2);
    // The port column of the first two channels each way (the channel names are the scripted
    // device's in the twin).
    std::vector<test::expected_region> wanted{t.expect(*audio.driver_list), t.expect(*audio.driver_error),
                                              t.expect(*audio.rate_value), t.expect(*audio.size_value)};
    for (view* list : {audio.input_list, audio.output_list})
        for (int row : {0, 1})
            wanted.push_back(t.expect(t.row_part(list, row, 1)));
    t.save("device_options_twin_first_showing");

    xvfb::xdotool("windowfocus --sync " + p.window);
    test::window_driver w{p.window};
    w.click(t.head());
    EXPECT_LE(w.shows(wanted, "device_options_audio_first_showing"), test::same_rendering)
        << "the first showing reads the running driver";
    ASSERT_TRUE(p.close_without_saving());
}

TEST(DeviceOptionsWindow, CaptionsFitTheirTextsInTheProgramsFonts)
{
    test::device_names names;
    names.audio_drivers = {L"JACK"};
    test::twin t(size(996, 630), names, server_rate, server_period);
    gui_options_main_imp& options = t.options();
    // Each page as it shows.
    for (int n : {0, 1, 4})
        t.show_tab(n);
    const auto top = [](widget* page) { return page->child_at(0); };
    widget* const audio_top = top(options.audio);
    const std::pair<const char*, widget*> captions[] = {
        {"Samplerate", audio_top->child_at(1)->child_at(0)},
        {"Buffersize", audio_top->child_at(2)->child_at(0)},
        {"Delay ms", top(options.midi)->child_at(0)},
        {"Prog. Change MIDI Channel", top(options.songlist)->child_at(5)},
    };
    canvas measure(size(1, 1));
    for (const auto& [text, w] : captions) {
        auto* caption = dynamic_cast<label*>(w);
        ASSERT_NE(caption, nullptr) << text;
        EXPECT_EQ(caption->text(), from_utf8(text));
        const int needed = measure.text_extent(*caption->fonts()->normal, caption->text()).width +
                           caption->imp().padding().left + caption->imp().padding().right;
        EXPECT_GE(caption->width(), needed) << text << " is shortened";
    }
}
