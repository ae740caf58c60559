// The program itself under a private X server on a private JACK server, its track setup page
// driven with xdotool: track 1 (Kars in slot 1) is wired to MIDI input "All", input channel 1 and
// audio output port 1 and sounds for a note on channel 1 only; track 3 (on the internal input)
// merges in track 2, which sends what it takes to the internal port, and plays it to the probe; a Play
// press on track 3's drum map reaches the probe; the groove of track 4 and the drum map of track 5
// change what their clips play. The project saved at the end keeps every choice. Screenshots of
// the three tabs go to the test artefacts. The page's first showing after the start names the JACK
// ports of track 1's audio output pair.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/midi_event.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_probe.h"
#include "tests/jack/jack_server.h"
#include "tests/program_process.h"
#include "tests/screen_capture.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;
constexpr int patience_ms = 30000;

// Places in the main window (the frame's fixed layout; the page shows the file bar row above every
// tab).
const point setup_button(617, 28);
const point tab_caption[3] = {point(210, 74), point(306, 74), point(401, 74)};
constexpr int value_x = 430;
constexpr int row_audio_output = 168;
constexpr int row_midi_input = 243;
constexpr int row_input_channel = 264;
constexpr int row_merge = 327;
constexpr int row_transpose = 147;
constexpr int row_velocity = 168;
const point reset_gm_button(563, 98);
constexpr int drum_first_row = 138;
constexpr int drum_row_height = 19;
constexpr int drum_play_x = 180;
constexpr int drum_key_out_x = 280;
constexpr int drum_mute_x = 372;
point track_strip(int n)
{
    return point(198 + 78 * n, 398);
}
point drum_cell(int x, int row)
{
    return point(x, drum_first_row + drum_row_height * row + drum_row_height / 2);
}

struct program : test::program_process {
    program() : program_process("track_setup")
    {
        fs::create_directories(root / "songs");
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    void answer(const fs::path& path) { std::ofstream(root / "answer") << path.string() << "\n"; }

    // Opens the menu of the value at that place and walks it with the keys.
    void menu(point at, const std::string& keys)
    {
        click(at);
        ASSERT_FALSE(xvfb::wait_for_window("tessaro-menu", patience_ms).empty()) << keys;
        ASSERT_TRUE(xvfb::wait_for_keyboard_grab(patience_ms)) << keys;
        xvfb::xdotool("key --delay 15 " + keys);
        ASSERT_TRUE(xvfb::wait_until(
            [] { return xvfb::xdotool("search --onlyvisible --name tessaro-menu").empty(); }, patience_ms))
            << keys;
    }
    // A click that selects something, then the wait until the window shows it selected: the
    // pixel at `watched` takes the blue of a selected surface or border.
    void select(point at, point watched)
    {
        click(at);
        auto shows = [&](const bitmap& shot) {
            if (shot.width() <= watched.x || shot.height() <= watched.y)
                return false;
            const std::uint32_t c = test::rgb_at(shot, watched.x, watched.y);
            const int r = int(c >> 16 & 0xFF), blue = int(c & 0xFF);
            return blue > 80 && blue > r + 40;
        };
        ASSERT_TRUE(shows(test::capture_window_when(std::stoul(window), shows, patience_ms)))
            << at.x << "," << at.y;
    }
    void select_track(int n) { select(track_strip(n), point(163 + 78 * n, 405)); }
    void select_tab(int n) { select(tab_caption[n], point(tab_caption[n].x - 40, 70)); }
    void wheel(point at, int button, int times)
    {
        xvfb::xdotool("mousemove --window " + window + " " + std::to_string(at.x) + " " +
                      std::to_string(at.y) + " click --repeat " + std::to_string(times) + " --delay 5 " +
                      std::to_string(button));
    }
};

// The project, made by the program's own code on the same server: MIDI port 1 is the probe both
// ways; track 1 holds Kars with its input and audio output off; track 2 takes channel 3 and sends
// to the internal port; track 3 takes the internal input and plays to the probe; tracks 4 and 5 have no slots
// and a clip that always plays, on channels 1 and 10, to the probe.
void prepare(const program& p, const fs::path& song)
{
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    settings_imp& s = *app.imp->settings->imp;
    s.midi_inputs[0] = test::name_index(platform.midi()->get_input_names(), L"tessaro_probe:midi_out");
    s.midi_outputs[0] = test::name_index(platform.midi()->get_output_names(), L"tessaro_probe:midi_in");
    ASSERT_GE(s.midi_inputs[0], 0);
    ASSERT_GE(s.midi_outputs[0], 0);
    project_imp& project = *app.imp->project;
    track_imp& instrument = project.track_at(0);
    ASSERT_TRUE(instrument.slot(0).load_plugin(from_utf8(kars.string()), true));
    instrument.audio_output_port = -1;
    instrument.midi_input_port = -2;
    instrument.input_channel = 5;
    project.track_at(1).input_channel = 2;
    project.track_at(1).midi_output_port = track_imp::port_internal;
    project.track_at(2).midi_input_port = track_imp::port_internal;
    project.track_at(2).midi_output_port = 0;
    for (int t : {3, 4}) {
        track_imp& player = project.track_at(t);
        player.midi_input_port = -2;
        player.midi_output_port = 0;
        player.clip_mode = 2;
    }
    project.track_at(3).clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
    project.track_at(4).clip(0).insert_event(0, midi_event(0x99, 36, 100, 240));
    project.track_at(4).clip(0).insert_event(960, midi_event(0x99, 42, 100, 240));
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(song.string())));
}

// The note-ons (velocity above 0) the probe took from the one numbered `from` on.
std::vector<std::array<unsigned char, 3>> note_ons(const test::jack_probe& probe, std::size_t from)
{
    std::vector<std::array<unsigned char, 3>> out;
    const auto all = probe.received();
    for (std::size_t i = from; i < all.size(); ++i)
        if ((all[i].bytes[0] & 0xF0) == 0x90 && all[i].bytes[2] > 0)
            out.push_back(all[i].bytes);
    return out;
}

bool has(const std::vector<std::array<unsigned char, 3>>& events, std::array<unsigned char, 3> e)
{
    return std::find(events.begin(), events.end(), e) != events.end();
}

constexpr std::uint32_t message(int status, int data1, int data2)
{
    return std::uint32_t(status) | std::uint32_t(data1) << 8 | std::uint32_t(data2) << 16;
}

} // namespace

TEST(XvfbTrackSetup, PortsChannelsMergeInternalGrooveAndDrumMapThroughThePage)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    if (!fs::exists(kars))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    // Synchronous: on a busy machine a late client's MIDI or audio of a cycle is otherwise lost.
    test::jack_server server("tessaro_track_setup_" + std::to_string(getpid()), 48000, 256, true);
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());
    program p;
    const fs::path song = p.root / "songs" / "setup.tessaro_project";
    ASSERT_NO_FATAL_FAILURE(prepare(p, song));

    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(probe.connect("Tessaro:out_1", probe.name_of(probe.sinks[0]), patience_ms));
    p.answer(song);
    ASSERT_TRUE(p.open_by_keys("'^setup - Tessaro$'", patience_ms));
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";
    p.click(setup_button);

    // Track 1: input "All", channel 1, audio output port 1; a channel 1 note sounds, channel 2
    // does not, and "Off: Sequencer" silences it.
    ASSERT_NO_FATAL_FAILURE(p.select_track(0));
    ASSERT_NO_FATAL_FAILURE(p.select_tab(0));
    ASSERT_NO_FATAL_FAILURE(p.menu(point(value_x, row_midi_input), "Down Down Return"));
    ASSERT_NO_FATAL_FAILURE(p.menu(point(value_x, row_input_channel), "Down Down Down Return"));
    ASSERT_NO_FATAL_FAILURE(p.menu(point(value_x, row_audio_output), "Down Down Return"));
    test::window_shot(p.window, "track_setup_program_audio_midi");
    // A note that must sound is waited for as long as the machine needs; one that must not, 1 s.
    auto sounds = [&](int channel, int wait_ms) {
        // Quiet first, so that a tail of an earlier note is not taken for this one. A release
        // that a loaded machine lost with a cycle of the program is sent again.
        const bool quiet = xvfb::wait_until(
            [&] {
                probe.send(message(0x90, 60, 0));
                probe.send(message(0x91, 60, 0));
                probe.peak[0].reset();
                xvfb::pause_ms(100);
                return probe.peak[0].load() < 1e-4f;
            },
            patience_ms);
        EXPECT_TRUE(quiet) << "Kars falls silent";
        probe.send(message(0x90 | channel, 60, 100));
        const bool heard = xvfb::wait_until([&] { return probe.peak[0].load() > 0.01f; }, wait_ms);
        probe.send(message(0x90 | channel, 60, 0));
        return heard;
    };
    EXPECT_TRUE(sounds(0, patience_ms)) << "a channel 1 note plays Kars on output 1";
    EXPECT_FALSE(sounds(1, 1000)) << "channel 2 is not taken";
    ASSERT_NO_FATAL_FAILURE(p.menu(point(value_x, row_input_channel), "Up Return"));
    EXPECT_FALSE(sounds(0, 1000)) << "Off: Sequencer takes no input";

    // Track 3, on the internal input, merges track 2, which sends to the internal port.
    ASSERT_NO_FATAL_FAILURE(p.select_track(2));
    ASSERT_NO_FATAL_FAILURE(p.menu(point(value_x, row_merge), "Down Down Down Return"));
    std::size_t seen = probe.received().size();
    probe.send(message(0x92, 64, 90));
    probe.send(message(0x92, 64, 0));
    EXPECT_TRUE(xvfb::wait_until(
        [&] {
            return has(note_ons(probe, seen), {0x92, 64, 90});
        },
        patience_ms))
        << "a note to track 2 leaves track 3";
    // A device note on another channel reaches neither: track 3 takes no device events.
    seen = probe.received().size();
    probe.send(message(0x93, 65, 90));
    probe.send(message(0x93, 65, 0));
    EXPECT_FALSE(xvfb::wait_until([&] { return !note_ons(probe, seen).empty(); }, 1000));

    // Play on track 3's drum map: key 0 on the clip's edit channel 1, then its release.
    ASSERT_NO_FATAL_FAILURE(p.select_tab(2));
    seen = probe.received().size();
    const point play = drum_cell(drum_play_x, 0);
    xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(play.x) + " " +
                  std::to_string(play.y) + " mousedown 1");
    EXPECT_TRUE(xvfb::wait_until([&] { return has(note_ons(probe, seen), {0x90, 0, 100}); }, patience_ms));
    xvfb::xdotool("mouseup 1");
    EXPECT_TRUE(xvfb::wait_until(
        [&] {
            const auto all = probe.received();
            return std::any_of(all.begin() + std::ptrdiff_t(seen), all.end(), [](const auto& e) {
                return e.bytes == std::array<unsigned char, 3>{0x90, 0, 0};
            });
        },
        patience_ms))
        << "the release ends the note";

    // Track 5: Reset GM, Key Out of 36 to 38, key 42 muted.
    ASSERT_NO_FATAL_FAILURE(p.select_track(4));
    p.click(reset_gm_button);
    ASSERT_TRUE(p.answer_box("Warning", 0, 2));
    p.wheel(point(500, 250), 5, 36);
    std::string keys;
    for (int i = 0; i < 39; ++i)
        keys += "Down ";
    ASSERT_NO_FATAL_FAILURE(p.menu(drum_cell(drum_key_out_x, 0), keys + "Return"));
    p.click(drum_cell(drum_mute_x, 6));
    test::window_shot(p.window, "track_setup_program_drummap");

    // Track 4: Transpose +12 and Velocity 50 % by the wheel.
    ASSERT_NO_FATAL_FAILURE(p.select_track(3));
    ASSERT_NO_FATAL_FAILURE(p.select_tab(1));
    p.wheel(point(value_x, row_transpose), 4, 12);
    p.wheel(point(value_x, row_velocity), 5, 50);
    test::window_shot(p.window, "track_setup_program_groove");

    // The clips play: 60 leaves track 4 as 72 at half velocity; 36 leaves track 5 as 38, 42 not.
    seen = probe.received().size();
    p.key("space");
    EXPECT_TRUE(xvfb::wait_until(
        [&] {
            const auto got = note_ons(probe, seen);
            return has(got, {0x90, 72, 50}) && has(got, {0x99, 38, 100});
        },
        patience_ms));
    p.key("space");
    const auto played = note_ons(probe, seen);
    EXPECT_FALSE(has(played, {0x90, 60, 100}));
    EXPECT_FALSE(has(played, {0x99, 36, 100}));
    EXPECT_FALSE(std::any_of(played.begin(), played.end(), [](const auto& e) { return e[1] == 42; }))
        << "a muted key is silent";

    // The project saved on close keeps the choices.
    const fs::path saved = song;
    const auto before = fs::last_write_time(song);
    ASSERT_TRUE(p.close_answering(0, 2 * patience_ms));
    ASSERT_NE(fs::last_write_time(saved), before);
    instance reader(from_utf8((p.root / "reader").string()));
    reader.imp->create_project();
    project_imp& project = *reader.imp->project;
    project.clips_only_load = true;
    ASSERT_TRUE(project.load_file(from_utf8(saved.string())));
    const track_imp& t1 = project.track_at(0);
    EXPECT_EQ(t1.midi_input_port, -1);
    EXPECT_EQ(t1.input_channel, track_imp::channel_off);
    EXPECT_EQ(t1.audio_output_port, 0);
    EXPECT_EQ(project.track_at(1).midi_output_port, track_imp::port_internal);
    EXPECT_EQ(project.track_at(2).midi_input_port, track_imp::port_internal);
    EXPECT_EQ(project.track_at(2).merge_track, 1);
    EXPECT_EQ(project.track_at(3).groove->out_transpose, 12);
    EXPECT_EQ(project.track_at(3).groove->out_velocity, 50);
    EXPECT_EQ(project.track_at(4).drum_map->key_out[36], 38);
    EXPECT_TRUE(project.track_at(4).drum_map->mute[42]);
}

// The page shown for the first time after the start, before anything else refreshed it, names the
// JACK ports of track 1's audio output port 1 as every later showing does, not "1: not assigned":
// the row reads the same after the tab is opened again.
TEST(XvfbTrackSetup, TheFirstShowingNamesTheAudioPortsOfThePair)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    const std::string server_name = "tessaro_track_setup_first_" + std::to_string(getpid());
    test::jack_server server(server_name, 48000, 256, true);
    ASSERT_TRUE(server.started());
    // The program joins the server once: it starts when the server takes clients.
    jack_client_t* up = test::open_client("tessaro_track_setup_waiter");
    ASSERT_NE(up, nullptr) << test::server_log_tail(server_name);
    jack_client_close(up);
    program p;
    {
        // The settings of an earlier run: the program starts on its own new project.
        instance_config config;
        config.data_folder = from_utf8((p.root / "data").string());
        config.platform = std::make_unique<instance_platform_standalone>();
        instance app(std::move(config));
        ASSERT_EQ(app.imp->project->track_at(0).audio_output_port, 0);
        ASSERT_EQ(app.imp->settings->imp->audio_outputs[0], 0);
        ASSERT_EQ(app.imp->settings->imp->audio_outputs[1], 1);
    }
    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", patience_ms);
    ASSERT_FALSE(p.window.empty());
    EXPECT_TRUE(xvfb::xdotool("search --onlyvisible --name '^Audio Error$'").empty()) << "JACK runs";
    ASSERT_TRUE(p.show_page(setup_button));
    const auto id = std::stoul(p.window);
    // The row from its caption to the right end of its value (the extent comes first).
    const rect output_row(480, 16, value_x - 100, row_audio_output - 8);
    const bitmap shown = test::capture_window(id);
    const auto first = test::pixels_of(shown, output_row);
    test::window_shot(p.window, "track_setup_first_showing");
    // "1: L(system:playback_1)   R(system:playback_2)" reaches twice as far right as
    // "1: not assigned" (to x 480): the text's last column of the row.
    int text_end = 0;
    for (int x = value_x; x < output_row.x + output_row.width; ++x)
        for (int y = output_row.y; y < output_row.y + output_row.height; ++y)
            if (test::rgb_at(shown, x, y) != test::rgb_at(shown, output_row.x + output_row.width - 1, y))
                text_end = x;
    EXPECT_GT(text_end, 600) << "the first showing names the pair";
    ASSERT_NO_FATAL_FAILURE(p.select_tab(1));
    ASSERT_NO_FATAL_FAILURE(p.select_tab(0));
    // The tab's caption shows it selected: its rows follow in the same frame, maybe a moment later.
    const auto reads_as_first = [&](const bitmap& b) { return test::pixels_of(b, output_row) == first; };
    EXPECT_TRUE(reads_as_first(test::capture_window_when(id, reads_as_first)))
        << "the output port row reads as after a refresh";
    test::window_shot(p.window, "track_setup_shown_again");
    EXPECT_TRUE(p.close_without_saving());
}
