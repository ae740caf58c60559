// The track states page and the remote page in the program itself, under a private X server on a
// JACK server of the test's own: track 1 plays Kars in slot 1 into the test's audio inputs, and the
// test's MIDI port plays into the program. A track state picked on the page changes the track's
// level at once while the transport stands and at the next bar while it plays, with an empty store
// picture while it waits; hotkeys recall track states and global states (directly and Indirect); a
// clip with remote keys starts from a note and its notes reach the test through MIDI Thru; every
// remote tab is kept as a screenshot.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_probe.h"
#include "tests/jack/jack_server.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;
// A bar lasts 6 seconds at 40 beats per minute.
constexpr double slow_tempo = 40.0;

struct program : test::program_process {
    program() : program_process("xvfb_track_states")
    {
        fs::create_directories(root / "songs");
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    void answer(const fs::path& path) { std::ofstream(root / "answer") << path.string() << "\n"; }
};

// Track 1: Kars into output 1. Its track states 1 (level 0.8), 2 (0.2, Instant) and 5 (0.05, hotkey C3);
// global state 1 (hotkey D3) holds the levels at 0.8, global state 2 (hotkey E3, Indirect) holds
// track state 2 as the track's current one. Track 2: clips 0, 2 and 7 with the keys Auto Assign
// from C3 gives them, MIDI Thru in slot 2 into the test's MIDI input.
void prepare(const program& p, const fs::path& song)
{
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    settings_imp& s = *app.imp->settings->imp;
    s.midi_outputs[0] = test::name_index(platform.midi()->get_output_names(), L"tessaro_probe:midi_in");
    s.midi_inputs[0] = test::name_index(platform.midi()->get_input_names(), L"tessaro_probe:midi_out");
    ASSERT_GE(s.midi_outputs[0], 0);
    ASSERT_GE(s.midi_inputs[0], 0);
    project_imp& project = *app.imp->project;
    project.request_tempo(slow_tempo);
    app.imp->transport->tempo = slow_tempo;
    project.surface->remote_channel = 15;
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(t.slot(0).load_plugin(from_utf8(kars.string()), true));
    t.audio_output_port = 0;
    for (const auto& [state, level] : {std::pair{0, 0.8f}, {1, 0.2f}, {4, 0.05f}}) {
        t.volume = level;
        t.current_scene = state;
        t.scene(state).capture();
        t.scene(state).recall_tracks = true;
        t.scene(state).launch_mode = 0;
    }
    t.scene(4).remote_note = 60;
    // State 2 changes at once even while the transport plays.
    t.scene(1).launch_mode = 2;
    t.volume = 0.8f;
    t.current_scene = 0;
    project.snapshot_at(0).capture();
    project.snapshot_at(0).set_recall_tracks(true);
    project.snapshot_at(0).remote_note = 62;
    t.current_scene = 1;
    t.volume = 0.05f;
    project.snapshot_at(1).capture();
    project.snapshot_at(1).indirect = true;
    project.snapshot_at(1).remote_note = 64;
    // The project is saved at state 2's level with state 2 current: the test starts there.
    t.volume = 0.2f;
    t.current_scene = 1;
    project.current_snapshot = 0;

    track_imp& clips = project.track_at(1);
    ASSERT_TRUE(clips.slot(1).load_plugin(L"\\plugin_midi_thru", true));
    clips.midi_output_port = 0;
    // Track 2 hears channel 2 only, so that the plucks of track 1 do not pass its MIDI Thru.
    clips.input_channel = 1;
    int key = 60;
    for (const auto& [n, note] : {std::pair{0, 40}, {2, 50}, {7, 45}}) {
        pattern_imp& c = clips.clip(n);
        // A synced clip starts where the song stands: a note every eighth is heard wherever that is.
        for (int tick = 0; tick < c.length; tick += 480)
            c.insert_event(tick, midi_event(0x90, note, 100, 240));
        c.remote_mode = 2;
        c.remote_key_low = c.remote_key_high = c.remote_root_key = key++;
        c.remote_transpose = false;
        c.remote_sync = 1;
    }
    clips.play_only_selected_clip = false;
    clips.clip_mode = 1;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(song.string())));
}

// Window coordinates of the main window's default layout.
constexpr point remote_head{677, 25};
constexpr point remote_tabs[4] = {{216, 80}, {311, 80}, {407, 80}, {504, 80}};
// The track states page's rows: state 1 is the first while the list is not scrolled.
constexpr int state_row_y = 415;
constexpr int state_row_step = 19;
point state_name(int row)
{
    return {905, state_row_y + row * state_row_step};
}

// The Programs tab: the current program (1) is the first row.
point program_store(int row)
{
    return {180, 141 + row * 19};
}
point program_name(int row)
{
    return {400, 141 + row * 19};
}

// A left drag in three steps, past the toolkit's threshold.
void drag(const program& p, point from, point to)
{
    const std::string w = "mousemove --window " + p.window + " ";
    auto xy = [](point at) { return std::to_string(at.x) + " " + std::to_string(at.y); };
    const point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    xvfb::xdotool(w + xy(from) + " mousedown 1 " + w + xy(middle) + " " + w + xy(to) + " mouseup 1");
}

// The bright pixels of the first row's store picture (its inside, without the frame).
int store_picture_pixels(const bitmap& shot)
{
    int bright = 0;
    for (int y = state_row_y - 5; y <= state_row_y + 5; ++y)
        for (int x = 855; x <= 866; ++x) {
            const uint32_t c = test::rgb_at(shot, x, y);
            bright += std::max({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}) > 0x90;
        }
    return bright;
}

// The names of rows 3 and 4 (states 3 and 4, never stored nor current), where a scroll of the list
// shows.
std::vector<uint32_t> rows_below(const bitmap& shot)
{
    std::vector<uint32_t> out;
    for (int y = state_row_y + 2 * state_row_step - 6; y <= state_row_y + 3 * state_row_step + 6; ++y)
        for (int x = 875; x <= 960; ++x)
            out.push_back(test::rgb_at(shot, x, y));
    return out;
}

// A wheel step up over the list, so that its first row is state 1 even when a recall of a state
// below the rows shown has scrolled it.
void show_state_above(const program& p)
{
    p.click(state_name(2), "click 4");
    xvfb::pause_ms(200);
}

} // namespace

TEST(XvfbTrackStates, StatesRecallFromThePageAndFromHotkeysAndClipsStartFromTheirKeys)
{
    if (test::find_jackd().empty())
        GTEST_SKIP() << "jackd is not installed";
    if (!fs::exists(kars))
        GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
    // Synchronous: on a busy machine the probe's MIDI of a cycle is otherwise lost.
    test::jack_server server("tessaro_track_states_" + std::to_string(getpid()), 48000, 256, true);
    ASSERT_TRUE(server.started());
    test::jack_probe probe;
    ASSERT_TRUE(probe.open());
    program p;
    const fs::path song = p.root / "songs" / "states.tessaro_project";
    ASSERT_NO_FATAL_FAILURE(prepare(p, song));

    p.start();
    p.window = xvfb::wait_for_window("'^Tessaro$'", 10000);
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(probe.connect("Tessaro:out_1", "tessaro_probe:in_1"));
    p.answer(song);
    ASSERT_TRUE(p.open_by_keys("'^states - Tessaro$'"));
    xvfb::pause_ms(300);

    // One pluck of Kars: the loudest sample that reaches the test's input, measured from the
    // first sound of the note (late on a busy machine) for a quarter of a second.
    auto pluck = [&](int key = 48) {
        probe.peak[0].reset();
        probe.send(0x90 | unsigned(key) << 8 | 100u << 16);
        xvfb::wait_until([&] { return probe.peak[0].load() > 0.0f; }, 5000, 5);
        xvfb::pause_ms(250);
        probe.send(0x80 | unsigned(key) << 8);
        xvfb::pause_ms(50);
        return probe.peak[0].load();
    };
    const float quiet = pluck();
    ASSERT_GT(quiet, 0.001f) << "Kars is heard at state 2's level";

    // Transport stopped: clicking state 1 recalls it at once.
    show_state_above(p);
    p.click(state_name(0));
    float loud = 0.0f;
    EXPECT_TRUE(xvfb::wait_until([&] { return (loud = pluck()) > 2.5f * quiet; }, 10000))
        << "state 1's level: " << loud << " after " << quiet;
    const bitmap at_state_1 = test::window_shot(p.window, "xvfb_track_states_page");

    // A click on a row shown leaves the list where it was: after state 2, the spot where state 1
    // was clicked recalls state 1 again, and the rows below it show the same states.
    p.click(state_name(1));
    EXPECT_TRUE(xvfb::wait_until([&] { return pluck() < 0.5f * loud; }, 10000)) << "state 2's level";
    p.click(state_name(0));
    float again = 0.0f;
    EXPECT_TRUE(xvfb::wait_until([&] { return (again = pluck()) > 0.6f * loud; }, 10000))
        << "the spot of state 1 recalled another state: " << again << " after " << loud;
    const bitmap kept = test::capture_window_when(
        std::stoul(p.window), [&](const bitmap& b) { return rows_below(b) == rows_below(at_state_1); },
        10000);
    test::save_window_shot(std::stoul(p.window), "xvfb_track_states_second_click");
    EXPECT_EQ(rows_below(kept), rows_below(at_state_1)) << "the list scrolled";

    // A hotkey from the MIDI client, sent again while its recall has not been heard: a busy
    // machine can drop a message in a cycle the program's client missed, and a recall is the same
    // however often its note comes.
    auto recall = [&](unsigned status, unsigned key, auto heard) {
        int sent = 0;
        const bool done = xvfb::wait_until(
            [&] {
                probe.send(status | key << 8 | 100u << 16);
                probe.send((status - 0x10) | key << 8);
                ++sent;
                return heard();
            },
            10000);
        if (sent > 1)
            std::printf("note %u on channel %u was sent %d times\n", key, (status & 0x0F) + 1, sent);
        return done;
    };
    // C3 recalls state 5 (level 0.05).
    float soft = 0.0f;
    EXPECT_TRUE(recall(0x90, 60, [&] { return (soft = pluck()) < 0.25f * loud; }))
        << "state 5's level: " << soft;
    // A pluck that follows the hotkey closely can sound while the level still glides down to the
    // recalled one (the track's fade): the level the later checks compare with is a later pluck's.
    soft = pluck();
    // D3 on the remote channel recalls global state 1 with the stored level of 0.8.
    float global = 0.0f;
    EXPECT_TRUE(recall(0x9F, 62, [&] { return (global = pluck()) > 0.6f * loud; }))
        << "global state 1: " << global;
    // E3 recalls global state 2 Indirect: the track switches to its track state 2 (0.2).
    float indirect = 0.0f;
    EXPECT_TRUE(
        recall(0x9F, 64, [&] { return (indirect = pluck()) < 0.5f * loud && indirect > 1.5f * soft; }))
        << "global state 2 through track state 2: " << indirect;

    // Transport playing from the song's start at 40 beats per minute: state 1 clicked in the first
    // bar waits (no store picture) and is recalled at the next bar, six seconds after the start.
    p.key("space");
    const auto started = std::chrono::steady_clock::now();
    show_state_above(p);
    p.click(state_name(0));
    const auto pending = test::window_shot(p.window, "xvfb_track_states_pending");
    EXPECT_EQ(store_picture_pixels(pending), 0) << "no store picture while the recall waits";
    const float before_bar = pluck();
    EXPECT_LT(before_bar, 0.6f * loud) << "the recall waits for the next bar";
    EXPECT_TRUE(xvfb::wait_until([&] { return pluck() > 0.6f * loud; }, 12000));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(waited, 4.5) << "recalled at the bar, not at once";
    EXPECT_GT(store_picture_pixels(test::window_shot(p.window, "xvfb_track_states_recalled")), 4)
        << "the store picture is back once the state is recalled";
    // State 2 is Instant: it is recalled at once, long before the next bar.
    const auto clicked = std::chrono::steady_clock::now();
    p.click(state_name(1));
    EXPECT_TRUE(xvfb::wait_until([&] { return pluck() < 0.5f * loud; }, 4000));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count(), 3.0);

    // Note 61 on channel 2 starts clip 2 of track 2: its note 50 reaches the test through MIDI Thru.
    const int before_clip = probe.event_count;
    probe.send(0x91 | 61u << 8 | 100u << 16);
    EXPECT_TRUE(xvfb::wait_until(
        [&] {
            const int n = probe.event_count.load();
            for (int i = before_clip; i < n; ++i)
                if ((probe.events[std::size_t(i)].bytes[0] & 0xF0) == 0x90 &&
                    probe.events[std::size_t(i)].bytes[1] == 50)
                    return true;
            return false;
        },
        15000))
        << "clip 2's note";
    probe.send(0x81 | 61u << 8);
    p.key("space");

    // Programs: Store on programs 3 and 2 (Autoname Programs is on), program 2 dragged onto 5,
    // then a program change 3 from the MIDI client; the saved project holds the result.
    p.click(remote_head);
    p.click(remote_tabs[0]);
    p.click(program_store(2));
    p.click(program_store(1));
    xvfb::pause_ms(200);
    drag(p, program_name(1), program_name(4));
    xvfb::pause_ms(200);
    probe.send(0xC0 | 2u << 8);
    xvfb::pause_ms(300);
    const auto before_save = fs::last_write_time(song);
    xvfb::pause_ms(20);
    p.key("ctrl+s");
    ASSERT_TRUE(xvfb::wait_until([&] { return fs::last_write_time(song) != before_save; }, 10000));
    {
        instance reader(from_utf8((p.root / "reader").string()));
        reader.imp->create_project();
        ASSERT_TRUE(reader.imp->project->load_file(from_utf8(song.string())));
        plugin_imp& slot = reader.imp->project->track_at(0).slot(0);
        ASSERT_NE(slot.program_at(2), nullptr);
        EXPECT_TRUE(slot.program_at(2)->stored);
        EXPECT_FALSE(slot.program_at(2)->name.empty()) << "named after the plug-in's program";
        EXPECT_TRUE(slot.program_at(4)->stored) << "program 2 was dragged onto 5";
        EXPECT_FALSE(slot.program_at(1)->stored);
        EXPECT_EQ(slot.current_program_index.get(), 2) << "program change 3 recalls program 3";
    }

    // The remote page and each of its tabs.
    const char* names[4] = {"programs", "clip_control", "track_states", "global_states"};
    for (int t = 0; t < 4; ++t) {
        p.click(remote_tabs[t]);
        test::window_shot(p.window, std::string("xvfb_remote_") + names[t]);
    }
    EXPECT_TRUE(p.close_answering(1));
}
