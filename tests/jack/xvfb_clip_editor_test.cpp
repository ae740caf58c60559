// The clip editor in the program itself, under a private X server on a JACK server of the test's
// own: track 1 plays Kars in slot 1 and the built-in MIDI Thru in slot 2, and its MIDI output goes to
// the test's probe port, which hears what the track plays. Notes drawn with the mouse sound while
// pressed (audition), are saved with the project, undone and redone per gesture, and play at their
// ticks; each editing gesture is read back from the saved project (a click on a velocity bar sets
// that note's velocity, a right drag paints every note it crosses however fast; a clip shortened
// while scrolled to its end starts its view at its start); the drum grid plays its rows' keys.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"
#include "tests/jack/probe_setup.h"

#include "tests/jack/jack_server.h"
#include "tests/jack/output_probe.h"
#include "tests/program_process.h"
#include "tests/xvfb_display.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;

struct program : test::program_process {
    program() : program_process("xvfb_clip_editor")
    {
        fs::create_directories(root / "songs");
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    void answer(const fs::path& path) { std::ofstream(root / "answer") << path.string() << "\n"; }
};

// Track 1 plays Kars and MIDI Thru into the probe; the callback adds what a test needs.
void prepare(const program& p, const fs::path& song, const std::function<void(track_imp&)>& more = {})
{
    instance_config config;
    config.data_folder = from_utf8((p.root / "data").string());
    config.platform = std::make_unique<instance_platform_standalone>();
    instance app(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app.imp->platform);
    settings_imp& s = *app.imp->settings->imp;
    s.midi_outputs[0] = test::name_index(platform.midi()->get_output_names(), L"tessaro_probe:midi_in");
    ASSERT_GE(s.midi_outputs[0], 0);
    project_imp& project = *app.imp->project;
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(t.slot(0).load_plugin(from_utf8(kars.string()), true));
    ASSERT_TRUE(t.slot(1).load_plugin(L"\\plugin_midi_thru", true));
    t.audio_output_port = 0;
    t.midi_output_port = 0;
    // The clip is switched on while still empty: what is drawn into it plays.
    t.clip(0).switched_on = true;
    if (more)
        more(t);
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(song.string())));
}

// A note of clip 1 of track 1 as the saved project holds it.
struct saved_note {
    int tick, key, length = 240, velocity = 100;
    bool operator==(const saved_note&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const saved_note& n)
    {
        return out << "{" << n.tick << ", " << n.key << ", " << n.length << ", " << n.velocity << "}";
    }
};
using notes = std::vector<saved_note>;

// The notes of clip 1 of track 1 in a saved project, read back with the program's own reader.
notes saved_notes(const program& p, const fs::path& song)
{
    instance app(from_utf8((p.root / "reader").string()));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    notes found;
    if (!project.load_file(from_utf8(song.string())))
        return {{-1, -1, -1, -1}};
    for (const auto& [tick, e] : project.track_at(0).clip(0).events)
        if (e.is_note_on())
            found.push_back({tick, e.data1(), e.length, e.data2()});
    return found;
}

// The length and the view start of clip 1 of track 1 in a saved project.
std::pair<int, int> saved_length_and_view(const program& p, const fs::path& song)
{
    instance app(from_utf8((p.root / "reader").string()));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    if (!project.load_file(from_utf8(song.string())))
        return {-1, -1};
    const pattern_imp& clip = project.track_at(0).clip(0);
    return {clip.length, clip.view_start};
}

bool is_note_end(const test::output_probe::event& e, int key)
{
    return e.bytes[1] == key &&
           ((e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0));
}

// The note area of the clip editor at the default view (window coordinates): 64 pixels per
// quarter note from x 235, rows of 7 pixels with key 60 at y 291..297.
constexpr int roll_x = 235;
constexpr int key60_y = 294;
point at(int tick, int key)
{
    return {roll_x + tick * 64 / 960 + 5, key60_y - (key - 60) * 7};
}

// The controller lane under the note area: 36 pixels high from y 338, in time with the note area.
constexpr int lane_top = 338;
constexpr int lane_height = 36;
// The horizontal scroll bar's track (from x 234 to 780) and the length button right of it, in the
// row below the note area.
constexpr int scroll_y = 329;
constexpr point length_button{825, scroll_y};

// The play line: the lower half of the time ruler above the note area shows, in the skin's green,
// the span the player last played in the clip. The window x of its left end on a row of that half,
// -1 when it is not in view.
constexpr int play_line_y = 140;
int play_line_x(const bitmap& b)
{
    for (int x = roll_x; x < roll_x + 582 && x < b.width(); ++x)
        if (test::rgb_at(b, x, play_line_y) == 0x4CCB7A)
            return x;
    return -1;
}

// A private JACK server with the probe, the program on the prepared song, and the clip editor open
// from the toolbar's "Clip" button.
class XvfbClipEditor : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (test::find_jackd().empty())
            GTEST_SKIP() << "jackd is not installed";
        if (!fs::exists(kars))
            GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
        // Synchronous: on a busy machine a late program's MIDI of a cycle is otherwise lost, and
        // the test hears every note it plays.
        server = std::make_unique<test::jack_server>("tessaro_clip_editor_" + std::to_string(getpid()), 48000,
                                                     256, true);
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(probe.open());
    }

    void open(const std::function<void(track_imp&)>& more = {})
    {
        ASSERT_NO_FATAL_FAILURE(prepare(p, song, more));
        p.start();
        p.window = xvfb::wait_for_window("'^Tessaro$'", 10000);
        ASSERT_FALSE(p.window.empty());
        ASSERT_TRUE(test::connect_ports(probe.client, "Tessaro:out_1", jack_port_name(probe.audio[0])));
        ASSERT_TRUE(test::connect_ports(probe.client, "Tessaro:out_2", jack_port_name(probe.audio[1])));
        p.answer(song);
        ASSERT_TRUE(p.open_by_keys("'^clip - Tessaro$'"));
        ASSERT_TRUE(p.show_page({743, 27})) << "the clip editor shows";
    }

    // Ctrl+S saves the opened project in place. A save forgets the clip's history.
    bool save()
    {
        const auto before_save = fs::last_write_time(song);
        xvfb::pause_ms(20);
        p.key("ctrl+s");
        return xvfb::wait_until([&] { return fs::last_write_time(song) != before_save; }, 10000);
    }

    notes saved() { return saved_notes(p, song); }

    // A left drag with a modifier key held ("ctrl", "alt", "shift" or ""). The program reads the
    // modifiers from the keyboard state when it handles the press, so the key is let go only
    // after the program has had the time the other pointer helpers give it.
    void drag(point from, point to, const std::string& modifier = "")
    {
        const std::string w = "mousemove --window " + p.window + " ";
        auto xy = [](point at) { return std::to_string(at.x) + " " + std::to_string(at.y); };
        const point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
        xvfb::xdotool("windowfocus --sync " + p.window);
        if (!modifier.empty())
            xvfb::xdotool("keydown " + modifier);
        xvfb::xdotool(w + xy(from) + " mousedown 1 " + w + xy(middle) + " " + w + xy(to) + " mouseup 1");
        xvfb::pause_ms(150);
        if (!modifier.empty())
            xvfb::xdotool("keyup " + modifier);
    }

    void shift_click(point at)
    {
        xvfb::xdotool("windowfocus --sync " + p.window);
        xvfb::xdotool("keydown shift");
        p.click(at);
        xvfb::xdotool("keyup shift");
    }

    // The gesture once, Undo: the saved clip is as before; the gesture again, Undo, Redo: it is as
    // after. A save forgets the clip's history, so Undo and Redo come before the saves.
    void check_gesture(const std::string& name, const std::function<void()>& gesture, const notes& before,
                       const notes& after)
    {
        SCOPED_TRACE(name);
        gesture();
        p.key("ctrl+z");
        ASSERT_TRUE(save());
        EXPECT_EQ(saved(), before) << "undone";
        gesture();
        test::window_shot(p.window, "xvfb_clip_editor_gesture_" + name);
        p.key("ctrl+z");
        p.key("ctrl+y");
        ASSERT_TRUE(save());
        EXPECT_EQ(saved(), after) << "redone";
    }

    std::unique_ptr<test::jack_server> server;
    test::output_probe probe;
    program p;
    const fs::path song = p.root / "songs" / "clip.tessaro_project";
};

} // namespace

TEST_F(XvfbClipEditor, DrawnNotesSoundWhenPressedAreSavedUndoneAndPlayAtTheirTicks)
{
    ASSERT_NO_FATAL_FAILURE(open());
    test::window_shot(p.window, "xvfb_clip_editor_open");

    // Four notes at grid 16, one per beat; pressing the first sounds it until the release.
    const std::pair<int, int> drawn[] = {{0, 60}, {480, 64}, {1920, 67}, {2400, 71}};
    // Each note is drawn once the one before it was heard, so that a slow program sees every
    // click on the page as it was left by the one before.
    const int before = probe.event_count;
    // A click that comes while the worker finishes the load waits for it: each is given once.
    for (const auto& [tick, key] : drawn) {
        const int from = probe.event_count;
        p.click(at(tick, key));
        ASSERT_TRUE(xvfb::wait_until(
            [&, key = key] {
                for (const auto& e : probe.received(from))
                    if (is_note_end(e, key))
                        return true;
                return false;
            },
            60000))
            << "the audition of the note at key " << key << " reaches the probe; it heard " << probe.heard(from);
    }
    {
        const auto heard = probe.received(before);
        ASSERT_GE(heard.size(), 8u) << probe.heard(before);
        EXPECT_EQ(heard[0].bytes, (std::array<unsigned char, 3>{0x90, 60, 100}));
        EXPECT_TRUE(is_note_end(heard[1], 60));
    }
    test::window_shot(p.window, "xvfb_clip_editor_four_notes");

    // Ctrl+S saves the opened project in place; the notes are read back from the file.
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{0, 60}, {480, 64}, {1920, 67}, {2400, 71}}));

    // Move the second note two keys up and one beat later. A save forgets the clip's history, so
    // Undo and Redo are checked before the saves.
    auto move = [&] {
        const point from = at(480, 64), to = at(1440, 66);
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(from.x) + " " +
                      std::to_string(from.y) + " mousedown 1");
        xvfb::pause_ms(100);
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string((from.x + to.x) / 2) + " " +
                      std::to_string(from.y - 7));
        xvfb::pause_ms(100);
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(to.x) + " " +
                      std::to_string(to.y) + " mouseup 1");
        xvfb::pause_ms(300);
    };
    move();
    p.key("ctrl+z");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{0, 60}, {480, 64}, {1920, 67}, {2400, 71}})) << "undone";
    move();
    test::window_shot(p.window, "xvfb_clip_editor_moved");
    p.key("ctrl+z");
    p.key("ctrl+y");
    ASSERT_TRUE(save());
    const notes moved{{0, 60}, {1440, 66}, {1920, 67}, {2400, 71}};
    EXPECT_EQ(saved(), moved) << "redone";

    // Play: the switched-on clip sounds Kars and hands its four notes to the probe a beat apart.
    probe.peak.reset();
    const int played_from = probe.event_count;
    p.key("space");
    ASSERT_TRUE(xvfb::wait_until([&] {
        int ons = 0;
        for (const auto& e : probe.received(played_from))
            ons += (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
        return ons >= 4;
    })) << "the clip plays";
    p.key("space");
    std::vector<test::output_probe::event> ons;
    for (const auto& e : probe.received(played_from))
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
            ons.push_back(e);
    ASSERT_GE(ons.size(), 4u);
    // The first heard note may be any of the loop; from it on the keys follow in order, as far
    // apart as their ticks (25 frames per tick at 120 beats per minute and 48 kHz). The MIDI output
    // leaves by 256-frame blocks and a busy machine makes the non-realtime server skip some, so
    // the distances are checked to a third of a 16th note (2000 frames), which still tells every
    // grid step apart, by the server's clock or the probe's cycles.
    std::size_t first = 0;
    while (first < moved.size() && moved[first].key != ons[0].bytes[1])
        ++first;
    ASSERT_LT(first, moved.size());
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& [tick, key, length, velocity] = moved[(first + i) % 4];
        EXPECT_EQ(ons[i].bytes[1], key) << i;
        if (i > 0) {
            const int previous = moved[(first + i - 1) % 4].tick;
            const int ticks = (tick - previous + 3840) % 3840;
            EXPECT_TRUE(test::output_probe::apart(ons[i - 1], ons[i], ticks * 25.0, 2000.0))
                << i << ": " << ticks * 25 << " frames expected, " << ons[i].time - ons[i - 1].time
                << " by the clock, " << ons[i].run - ons[i - 1].run << " by the cycles";
        }
    }
    EXPECT_GT(probe.peak.load(), 0.01f) << "Kars is heard";

    EXPECT_TRUE(p.close_without_saving());
}

// The clip opens scrolled to its third bar: a note from tick 0 that lasts four bars is drawn from
// the view's left edge on, and a right press on it there deletes it; a short note before the view
// and one in it stay.
TEST_F(XvfbClipEditor, ANoteFromBeforeTheViewIsDrawnInIt)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        pattern_imp& clip = t.clip(0);
        clip.set_length(16 * 3840);
        clip.insert_event(0, midi_event(0x90, 60, 100, 4 * 3840));
        clip.insert_event(960, midi_event(0x90, 62, 100, 240));
        for (int i = 0; i < 400; ++i)
            clip.insert_event(8 * 3840 + i * 96, midi_event(0x90, 64 + i % 4, 100, 90));
        clip.view_start = 8;
    }));
    notes start{{0, 60, 4 * 3840}, {960, 62}};
    for (int i = 0; i < 400; ++i)
        start.push_back({8 * 3840 + i * 96, 64 + i % 4, 90});
    ASSERT_EQ(saved(), start);
    test::window_shot(p.window, "xvfb_clip_editor_note_from_before_the_view");
    // The view starts at tick 7680: the note at 0 reaches 512 pixels into it.
    p.click({roll_x + 100, at(0, 60).y}, "click 3");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), notes(start.begin() + 1, start.end())) << "the note reaching into the view is deleted";
    test::window_shot(p.window, "xvfb_clip_editor_note_from_before_the_view_deleted");
    EXPECT_TRUE(p.close_without_saving());
}

// Each mouse gesture on the note area changes the clip the program saves; one Undo restores the clip
// as it was before the gesture and Redo does it again.
TEST_F(XvfbClipEditor, EachGestureIsSavedAndUndoneByOneStep)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        pattern_imp& clip = t.clip(0);
        for (const auto& [tick, key] : {std::pair{0, 60}, {1440, 66}, {1920, 67}, {2400, 71}})
            clip.insert_event(tick, midi_event(0x90, key, 100, 240));
    }));
    const auto check = [&](const char* name, const std::function<void()>& gesture, const notes& before,
                           const notes& after) { check_gesture(name, gesture, before, after); };
    const notes start{{0, 60}, {1440, 66}, {1920, 67}, {2400, 71}};
    ASSERT_EQ(saved(), start);

    // The right 4 pixels of the 16-pixel note at 1920 are its handle: dragging it two grid steps
    // (32 pixels) right lengthens the note by 480 ticks.
    const point handle{at(2160, 67).x - 7, at(2160, 67).y};
    const notes resized{{0, 60}, {1440, 66}, {1920, 67, 720}, {2400, 71}};
    check(
        "resize",
        [&] {
            drag(handle, {handle.x + 32, handle.y});
        },
        start, resized);

    // Ctrl-dragging the selected note at 0 one beat later leaves it and adds a copy.
    const notes copied{{0, 60}, {960, 60}, {1440, 66}, {1920, 67, 720}, {2400, 71}};
    check(
        "copy",
        [&] {
            p.click(at(0, 60));
            drag(at(0, 60), at(960, 60), "ctrl");
        },
        resized, copied);

    // A Shift rubber band over keys 65..68 from tick 1200 to the note at 1920 selects the notes at
    // 1440 and 1920 (nothing else); Alt-dragging one of them 10 pixels up raises both velocities
    // by 10. The band is no step of its own: the one Undo takes back the velocities.
    const notes louder{{0, 60}, {960, 60}, {1440, 66, 240, 110}, {1920, 67, 720, 110}, {2400, 71}};
    check(
        "band_velocity",
        [&] {
            drag(at(1200, 68), at(1920, 65), "shift");
            drag(at(1440, 66), {at(1440, 66).x, at(1440, 66).y - 10}, "alt");
        },
        copied, louder);

    // A right press on a note deletes it.
    const notes deleted{{0, 60}, {960, 60}, {1440, 66, 240, 110}, {1920, 67, 720, 110}};
    check(
        "right_press", [&] { p.click(at(2400, 71), "click 3"); }, louder, deleted);

    // Shift+click adds a note to the selection, which Ctrl+X then cuts: after an Undo of the
    // Shift+click only the note clicked before it goes, after Undo and Redo both.
    p.click(at(0, 60));
    shift_click(at(960, 60));
    p.key("ctrl+z");
    p.key("ctrl+x");
    ASSERT_TRUE(save());
    const notes cut_one{{960, 60}, {1440, 66, 240, 110}, {1920, 67, 720, 110}};
    EXPECT_EQ(saved(), cut_one) << "Shift+click undone";
    p.click(at(1440, 66));
    shift_click(at(1920, 67));
    test::window_shot(p.window, "xvfb_clip_editor_gesture_shift_click");
    p.key("ctrl+z");
    p.key("ctrl+y");
    p.key("ctrl+x");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{960, 60}})) << "Shift+click redone";

    EXPECT_TRUE(p.close_without_saving());
}

// A note moved onto a note of the same key and start, one drawn at the tick of a short note of its
// key, and one whose velocity bar, dragged along the lane, slips 18 pixels sideways (a step of the
// 16th grid) onto the start of a note of its key, replace the notes they arrive on: the saved clip
// holds the arriving notes alone, one Undo brings back both as they were, and the clip plays each
// note once.
TEST_F(XvfbClipEditor, ANoteMovedOrDrawnOntoItsTwinReplacesIt)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        pattern_imp& clip = t.clip(0);
        clip.insert_event(0, midi_event(0x90, 60, 100, 240));
        clip.insert_event(960, midi_event(0x90, 60, 90, 480));
        // 30 ticks: 2 pixels wide, so a click 10 pixels right of its start draws at its tick.
        clip.insert_event(1920, midi_event(0x90, 64, 80, 30));
        clip.insert_event(2880, midi_event(0x90, 67, 100, 240));
        clip.insert_event(3120, midi_event(0x90, 67, 80, 480));
    }));
    const notes start{{0, 60}, {960, 60, 480, 90}, {1920, 64, 30, 80}, {2880, 67}, {3120, 67, 480, 80}};
    ASSERT_EQ(saved(), start);
    const auto move_onto_twin = [&] { drag(at(960, 60), at(0, 60)); };
    const notes moved{{0, 60, 480, 90}, {1920, 64, 30, 80}, {2880, 67}, {3120, 67, 480, 80}};
    check_gesture("move_onto_twin", move_onto_twin, start, moved);
    const auto draw_onto_twin = [&] { p.click({at(1920, 64).x + 5, at(1920, 64).y}); };
    const notes drawn{{0, 60, 480, 90}, {1920, 64}, {2880, 67}, {3120, 67, 480, 80}};
    check_gesture("draw_onto_twin", draw_onto_twin, moved, drawn);
    const point bar{roll_x + 2880 * 64 / 960 + 1, lane_top + 20};
    const auto slip_onto_twin = [&] {
        p.click(at(2880, 67));
        drag(bar, {bar.x + 18, bar.y});
    };
    const notes slipped{{0, 60, 480, 90}, {1920, 64}, {3120, 67}};
    check_gesture("velocity_bar_slipped_onto_twin", slip_onto_twin, drawn, slipped);

    // Each note of the loop is heard once: the keys alternate.
    const int played_from = probe.event_count;
    auto ons = [&] {
        std::vector<int> keys;
        for (const auto& e : probe.received(played_from))
            if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
                keys.push_back(e.bytes[1]);
        return keys;
    };
    p.key("space");
    ASSERT_TRUE(xvfb::wait_until([&] { return ons().size() >= 6; })) << "the clip plays";
    p.key("space");
    const std::vector<int> heard = ons();
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_NE(heard[i], heard[i - 1]) << "note " << i << " of " << ::testing::PrintToString(heard);
    EXPECT_TRUE(p.close_without_saving());
}

// With "Rewind on Stop" (on by default), a stop takes the song back to 1:1:000, and the clip
// editor's play line goes to the clip's start with it. The view does not follow the song here, so
// that the line stays in view while the clip plays.
TEST_F(XvfbClipEditor, ThePlayLineGoesToTheClipStartWhenTheStopRewinds)
{
    constexpr int option_follow = 13;
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        t.app->imp->settings->set_flag(option_rewind_on_stop, true);
        t.app->imp->settings->set_flag(option_follow, false);
        t.clip(0).set_length(4 * 3840);
        t.clip(0).insert_event(0, midi_event(0x90, 60, 100, 240));
    }));
    const auto id = std::stoul(p.window);
    p.key("space");
    // Two quarter notes in: 128 pixels right of the clip start.
    ASSERT_TRUE(xvfb::wait_until([&] { return play_line_x(test::capture_window(id)) >= roll_x + 128; }))
        << "the play line moves while the clip plays";
    p.key("space");
    const bitmap stopped =
        test::capture_window_when(id, [](const bitmap& b) { return play_line_x(b) == roll_x; });
    EXPECT_EQ(play_line_x(stopped), roll_x) << "the play line is at the clip's start";
    test::window_shot(p.window, "xvfb_clip_editor_play_line_rewound");
    EXPECT_TRUE(p.close_without_saving());
}

// The drum grid over the General MIDI map: a note drawn in the row of key 38 (the fourth shown row)
// is saved on key 38, sounds 38 while pressed and plays 38.
TEST_F(XvfbClipEditor, DrumGridNoteInTheRowOfKey38Plays38)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        t.drum_map->reset_general_midi();
        t.drum_map->update_key_list();
        t.set_clip_editor_mode(1);
    }));
    // Rows 19 pixels apart from y 145 under the ruler: the fourth shows key 38.
    const point row_38{at(960, 60).x, 145 + 3 * 19 + 9};
    const int before = probe.event_count;
    p.click(row_38);
    auto heard_on = [&](int from) {
        for (const auto& e : probe.received(from))
            if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
                return int(e.bytes[1]);
        return -1;
    };
    ASSERT_TRUE(xvfb::wait_until([&] { return heard_on(before) >= 0; })) << "the drawn note sounds";
    EXPECT_EQ(heard_on(before), 38);
    test::window_shot(p.window, "xvfb_clip_editor_drum_grid");

    // The key column shows short names; the pointer over the row of key 42 ("Closed Hi Hat", the
    // eighth row) puts the whole name into the lane's hint, below the column.
    const auto id = std::stoul(p.window);
    const rect hint_box(66, 28, 165, 342);
    const bitmap before_hint = test::capture_window(id);
    auto hint_changed = [&](const bitmap& b) {
        for (int y = hint_box.y; y < hint_box.y + hint_box.height; ++y)
            for (int x = hint_box.x; x < hint_box.x + hint_box.width; ++x)
                if (test::rgb_at(b, x, y) != test::rgb_at(before_hint, x, y))
                    return true;
        return false;
    };
    xvfb::xdotool("mousemove --window " + p.window + " 180 " + std::to_string(145 + 7 * 19 + 9));
    EXPECT_TRUE(hint_changed(test::capture_window_when(id, hint_changed))) << "the lane shows the hint";
    test::window_shot(p.window, "xvfb_clip_editor_drum_hint");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{960, 38}}));

    const int played_from = probe.event_count;
    p.key("space");
    ASSERT_TRUE(xvfb::wait_until([&] { return heard_on(played_from) >= 0; })) << "the clip plays";
    p.key("space");
    EXPECT_EQ(heard_on(played_from), 38);
    EXPECT_TRUE(p.close_without_saving());
}

// A click without motion on the velocity bar of a note sets that note's velocity to the pointer's
// height: of an unselected note, and of a note just drawn, which is selected. One Undo gives the
// old velocity back.
TEST_F(XvfbClipEditor, AClickOnAVelocityBarSetsTheVelocity)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        for (const auto& [tick, key] : {std::pair{0, 60}, {480, 64}})
            t.clip(0).insert_event(tick, midi_event(0x90, key, 100, 240));
    }));
    const notes start{{0, 60}, {480, 64}};
    ASSERT_EQ(saved(), start);
    // 30 pixels down the lane: the value of that row (a lane value step is 36 / 128 pixels).
    const int y = 30;
    const int velocity = 127 - int(float(y) / (float(lane_height) / 128.0f));
    const point bar{roll_x + 480 * 64 / 960, lane_top + y};
    p.click(bar);
    test::window_shot(p.window, "xvfb_clip_editor_velocity_clicked");
    p.key("ctrl+z");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), start) << "undone";
    p.click(bar);
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{0, 60}, {480, 64, 240, velocity}}));

    // A note drawn, then a click low on its bar.
    p.click(at(1440, 67));
    const point drawn_bar{roll_x + 1440 * 64 / 960, lane_top + y};
    p.click(drawn_bar);
    p.key("ctrl+z");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{0, 60}, {480, 64, 240, velocity}, {1440, 67}})) << "undone";
    p.click(drawn_bar);
    test::window_shot(p.window, "xvfb_clip_editor_drawn_velocity_clicked");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), (notes{{0, 60}, {480, 64, 240, velocity}, {1440, 67, 240, velocity}}));
    EXPECT_TRUE(p.close_without_saving());
}

// A right drag on the velocity lane paints every note it crosses, slow or fast: five notes a 16th
// apart (16 pixels), dragged over slowly at one height, all take that height's velocity; dragged
// over in one pointer motion from high to low, they take the values of the line between the two
// pointer positions. One Undo gives back each drag's velocities.
TEST_F(XvfbClipEditor, AFastRightDragOnTheVelocityLanePaintsEveryNote)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        for (int i = 0; i < 5; ++i)
            t.clip(0).insert_event(i * 240, midi_event(0x90, 60 + i, 64, 240));
    }));
    auto notes_with = [](const std::vector<int>& velocities) {
        notes out;
        for (std::size_t i = 0; i < velocities.size(); ++i)
            out.push_back({int(i) * 240, 60 + int(i), 240, velocities[i]});
        return out;
    };
    const notes start = notes_with({64, 64, 64, 64, 64});
    ASSERT_EQ(saved(), start);
    // The value of a lane row (a lane value step is 36 / 128 pixels).
    const auto value_at = [](int y) { return 127 - int(float(y) / (float(lane_height) / 128.0f)); };
    const int first_x = roll_x + 1, last_x = roll_x + 960 * 64 / 960 + 1;
    const std::string w = "mousemove --window " + p.window + " ";
    auto xy = [](int x, int y) { return std::to_string(x) + " " + std::to_string(lane_top + y); };
    // A right drag along the lane from the first note's bar to the last one's.
    auto right_drag = [&](int from_y, int to_y, int pixels_per_motion) {
        xvfb::xdotool("windowfocus --sync " + p.window);
        std::string motions = w + xy(first_x, from_y) + " mousedown 3 ";
        const int distance = last_x - first_x;
        for (int x = pixels_per_motion; x < distance; x += pixels_per_motion)
            motions += w + xy(first_x + x, from_y + (to_y - from_y) * x / distance) + " ";
        xvfb::xdotool(motions + w + xy(last_x, to_y) + " mouseup 3");
    };

    // Slowly, two pixels a motion, at one height.
    const int flat_y = 12, v = value_at(flat_y);
    right_drag(flat_y, flat_y, 2);
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), notes_with({v, v, v, v, v})) << "a slow drag";

    // Fast: one motion from the first note's bar, high, to the last one's, low; each step between
    // takes the value of the line.
    const int high_y = 4, low_y = 30, high = value_at(high_y), low = value_at(low_y);
    std::vector<int> line;
    for (int k = 0; k <= 4; ++k)
        line.push_back(int(std::lround(high + (low - high) * k / 4.0)));
    right_drag(high_y, low_y, 1000);
    test::window_shot(p.window, "xvfb_clip_editor_velocity_fast_right_drag");
    p.key("ctrl+z");
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), notes_with({v, v, v, v, v})) << "undone";
    right_drag(high_y, low_y, 1000);
    ASSERT_TRUE(save());
    EXPECT_EQ(saved(), notes_with(line)) << "a fast drag from " << high << " to " << low;
    EXPECT_TRUE(p.close_without_saving());
}

// A clip of 32 bars with its scroll bar dragged to the end, shortened to 2 bars by the length
// button, shows its notes again: its view starts at its start.
TEST_F(XvfbClipEditor, AClipShortenedWhileScrolledToItsEndShowsItsNotes)
{
    ASSERT_NO_FATAL_FAILURE(open([](track_imp& t) {
        t.clip(0).set_length(32 * 3840);
        for (const auto& [tick, key] : {std::pair{0, 60}, {6720, 64}})
            t.clip(0).insert_event(tick, midi_event(0x90, key, 100, 240));
    }));
    // The thumb, at the track's left end, dragged past its right end: 9 of 128 quarter notes show
    // in the 582 pixels of the note area, so the view starts at quarter note 119.
    drag({244, scroll_y}, {800, scroll_y});
    ASSERT_TRUE(save());
    ASSERT_EQ(saved_length_and_view(p, song), std::make_pair(32 * 3840, 119));
    test::window_shot(p.window, "xvfb_clip_editor_scrolled_to_the_end");

    p.answer("2");
    p.click(length_button);
    ASSERT_TRUE(save());
    EXPECT_EQ(saved_length_and_view(p, song), std::make_pair(2 * 3840, 0));
    EXPECT_EQ(saved(), (notes{{0, 60}, {6720, 64}}));
    test::window_shot(p.window, "xvfb_clip_editor_shortened");
    EXPECT_TRUE(p.close_without_saving());
}
