// The slot mixer and slot MIDI pages of the program itself, under a private X server on a JACK server
// of the test's own. Track 1 holds the built-in gain in slot 1, Kars in slot 2 and the built-in MIDI
// Thru in slot 3; the test's client feeds a constant into the program's audio input and notes into
// its MIDI input, and hears the program's audio output and the track's MIDI output. The mixer's level
// slider scales the output by the slot-level law, a right click on a solo picture solos that slot
// alone, the meters show the slot's level; the MIDI page's channel, key range, root key and key
// tracking decide what passes MIDI Thru, and no note is left hanging by any change.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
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

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{


using test::kars;

// The probe's constant on the program's input.
constexpr float input_level = 0.25f;

// Places in the main window (its fixed layout at the default size).
const point mixer_button{372, 27};
const point midi_button{431, 27};
const point controls_button{491, 27};
// Mixer rows are 20 pixels apart from row 0 at y 86..103; the level slider spans x 246..371, meter 0
// lies at x 372..383, the solo picture at x 198..233; the Auto box in the head.
int mixer_row_y(int row)
{
    return 95 + 20 * row;
}
constexpr int level_x = 246;
constexpr int level_width = 126;
constexpr int meter0_x = 372;
// The control page's first cell: its slider spans x 162..233, its middle row at y 95.
constexpr int control_x = 162;
constexpr int control_width = 72;
constexpr int control_y = 95;
const point auto_box{825, 75};
// MIDI rows are 34 pixels apart from row 0 at y 86..117: the channel label at x 162..197, the key
// range (3 pixels a key, keys set in its upper two thirds, the root in its lower third) at x 282
// from y 92 to 111, the key-tracking picture at x 796..831; the Snap box in the head.
int midi_row_y(int row)
{
    return 102 + 34 * row;
}
point key_at(int row, int key, bool root)
{
    return {282 + 3 * key + 1, midi_row_y(row) - 10 + (root ? 16 : 4)};
}
const point snap_box{783, 75};

struct program : test::program_process {
    program() : program_process("xvfb_slot_pages")
    {
        fs::create_directories(root / "songs");
        set_dialogs("cat " + (root / "answer").string() + "\n");
    }
    void answer(const fs::path& path) const { std::ofstream(root / "answer") << path.string() << "\n"; }
};

// Settings and project by the program's own code on the same server: the probe's MIDI output is MIDI
// input port 1, its MIDI input MIDI output port 1; track 1 takes audio input 1 and plays into audio
// output 1 and MIDI output 1. Slot 1 starts soloed (and empty slot 6 too), so that the output is
// slot 1's alone.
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
    track_imp& t = project.track_at(0);
    ASSERT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
    ASSERT_TRUE(t.slot(1).load_plugin(from_utf8(kars.string()), true));
    ASSERT_TRUE(t.slot(2).load_plugin(L"\\plugin_midi_thru", true));
    t.slot(0).solo = true;
    t.slot(5).solo = true;
    // The gain's one parameter on control slider 1.
    ASSERT_FALSE(t.slot(0).parameters.empty());
    t.slot(0).parameters[0].automation_target = 0;
    t.slot(0).rebuild_automation_slots();
    t.audio_input_port = 0;
    t.audio_output_port = 0;
    t.midi_output_port = 0;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(song.string())));
}

// The slot fields of track 1 as the saved project holds them.
struct saved_slot {
    float level = -1.0f;
    bool mute = false, solo = false, chained = false;
};
std::vector<saved_slot> saved_slots(const program& p, const fs::path& song)
{
    instance app(from_utf8((p.root / "reader").string()));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    std::vector<saved_slot> out;
    if (!project.load_file(from_utf8(song.string())))
        return out;
    for (int i = 0; i < 8; ++i) {
        plugin_imp& slot = project.track_at(0).slot(i);
        out.push_back({float(slot.level), bool(slot.mute), bool(slot.solo), bool(slot.chained)});
    }
    return out;
}

bool is_note_on(const test::jack_probe::event& e)
{
    return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
}
bool is_note_end(const test::jack_probe::event& e)
{
    return (e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0);
}

// Whether some pixel of the box is far from the page's ground (a lit meter).
bool lit(const bitmap& b, rect box)
{
    const uint32_t ground = test::rgb_at(b, box.x, box.y + box.height + 4);
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            const uint32_t c = test::rgb_at(b, x, y);
            if (c != ground && screenshot::contrast(c, ground) > 1.5)
                return true;
        }
    return false;
}

class XvfbSlotPages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (test::find_jackd().empty())
            GTEST_SKIP() << "jackd is not installed";
        if (!fs::exists(kars))
            GTEST_SKIP() << "Kars (dpf-plugins-vst) is not installed";
        server = std::make_unique<test::jack_server>("tessaro_slot_pages_" + std::to_string(getpid()));
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(probe.open());
    }

    void open()
    {
        ASSERT_NO_FATAL_FAILURE(prepare(p, song));
        p.start();
        p.window = xvfb::wait_for_window("'^Tessaro$'", 15000);
        ASSERT_FALSE(p.window.empty());
        for (int c = 0; c < 2; ++c) {
            const std::string n = std::to_string(c + 1);
            ASSERT_TRUE(probe.connect(probe.name_of(probe.sources[c]), "Tessaro:in_" + n));
            ASSERT_TRUE(probe.connect("Tessaro:out_" + n, probe.name_of(probe.sinks[c])));
        }
        p.answer(song);
        ASSERT_TRUE(p.open_by_keys("'^slots - Tessaro$'"));
    }

    // Ctrl+S saves the opened project in place; the slots as saved.
    std::vector<saved_slot> saved()
    {
        const auto before = fs::last_write_time(song);
        xvfb::pause_ms(20);
        p.key("ctrl+s");
        EXPECT_TRUE(xvfb::wait_until([&] { return fs::last_write_time(song) != before; }, 10000));
        return saved_slots(p, song);
    }

    // Sends a note on and its release (velocity 0) on channel 1.
    void play(int key)
    {
        ASSERT_TRUE(probe.send(0x640090u | unsigned(key) << 8));
        ASSERT_TRUE(probe.send(0x000090u | unsigned(key) << 8));
    }
    bool heard_since(int from, bool on, int key)
    {
        const auto events = probe.received();
        return std::any_of(
            events.begin() + std::min<long>(from, long(events.size())), events.end(),
            [&](const auto& e) { return (on ? is_note_on(e) : is_note_end(e)) && e.bytes[1] == key; });
    }
    // Sends the message until the probe hears the note-on (or the release) of `as`: a server on a
    // busy machine may skip the program's cycle, and the messages of that cycle with it.
    bool send_until_heard(std::uint32_t message, bool on, int as)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int from = probe.event_count;
            if (!probe.send(message))
                return false;
            if (xvfb::wait_until([&] { return heard_since(from, on, as); }, 2000))
                return true;
        }
        return false;
    }
    // A note on channel 1 that passes as `as`: its note-on and its release are both heard.
    bool passes(int key, int as)
    {
        return send_until_heard(0x640090u | unsigned(key) << 8, true, as) &&
               send_until_heard(0x000090u | unsigned(key) << 8, false, as);
    }
    // The keys of the note-ons heard from event `from` on (a note sent again may be heard twice).
    std::set<int> heard(int from) const
    {
        std::set<int> keys;
        const auto events = probe.received();
        for (std::size_t i = std::size_t(from); i < events.size(); ++i)
            if (is_note_on(events[i]))
                keys.insert(events[i].bytes[1]);
        return keys;
    }

    std::unique_ptr<test::jack_server> server;
    test::jack_probe probe;
    program p;
    const fs::path song = p.root / "songs" / "slots.tessaro_project";
};

} // namespace

TEST_F(XvfbSlotPages, MixerLevelSoloAndMetersAndMidiChannelKeysAndTracking)
{
    ASSERT_NO_FATAL_FAILURE(open());

    // The mixer page: slot 1 alone is heard, at level 2.0 (unity) with the gain's unity.
    p.click(mixer_button);
    ASSERT_TRUE(xvfb::wait_until([&] { return std::fabs(probe.last[0] - input_level) < 1e-3f; }))
        << probe.last[0].load();
    const rect meter0(12, 18, meter0_x, mixer_row_y(0) - 9);
    bitmap shown =
        test::capture_window_when(std::stoul(p.window), [&](const bitmap& b) { return lit(b, meter0); });
    EXPECT_TRUE(lit(shown, meter0)) << "slot 1's meter shows its level";
    test::window_shot(p.window, "xvfb_slot_mixer_playing");

    // The level slider a quarter along: the output follows level x (1 - pan) with pan 0.5.
    p.click({level_x + level_width / 4, mixer_row_y(0)});
    std::vector<saved_slot> slots = saved();
    ASSERT_EQ(slots.size(), 8u);
    const float level = slots[0].level;
    EXPECT_GT(level, 0.5f);
    EXPECT_LT(level, 1.5f);
    EXPECT_TRUE(xvfb::wait_until([&] {
        return std::fabs(probe.last[0] - input_level * level * 0.5f) < 1e-3f;
    })) << probe.last[0].load()
        << " at level " << level;
    // At the left end the slot is silent, and so falls its meter.
    p.click({level_x + 1, mixer_row_y(0)});
    EXPECT_TRUE(xvfb::wait_until([&] { return std::fabs(probe.last[0]) < 1e-4f; })) << probe.last[0].load();
    shown = test::capture_window_when(std::stoul(p.window), [&](const bitmap& b) { return !lit(b, meter0); });
    EXPECT_FALSE(lit(shown, meter0)) << "slot 1's meter falls";
    // The slider's track runs across it: with the thumb at the left end, the groove beside the
    // thumb reaches the slider's right end.
    const uint32_t groove = test::rgb_at(shown, level_x + 20, mixer_row_y(0));
    EXPECT_EQ(test::rgb_at(shown, level_x + level_width - 10, mixer_row_y(0)), groove)
        << "the level slider's track reaches its right end";

    // Right click on slot 2's solo: slot 2 alone is soloed, slot 6's solo is gone too. The Auto box
    // changes the track's option and no slot flag.
    p.click({216, mixer_row_y(1)}, "click 3");
    p.click(auto_box);
    test::window_shot(p.window, "xvfb_slot_mixer_solo");
    slots = saved();
    ASSERT_EQ(slots.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slots[std::size_t(i)].solo, i == 1) << "slot " << i + 1;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(slots[std::size_t(i)].mute) << "slot " << i + 1;
        EXPECT_FALSE(slots[std::size_t(i)].chained) << "slot " << i + 1;
    }

    // The control page: the gain's slider, pressed at its left end, draws its track to its right
    // end too, past its value text.
    p.click(controls_button);
    p.click({control_x + 1, control_y});
    auto control_track_drawn = [&](const bitmap& b) {
        return test::rgb_at(b, control_x + control_width - 9, control_y) == groove;
    };
    shown = test::capture_window_when(std::stoul(p.window), control_track_drawn);
    EXPECT_TRUE(control_track_drawn(shown)) << "the control slider's track reaches its right end";
    test::window_shot(p.window, "xvfb_slot_controls");

    // The MIDI page: notes reach the probe through MIDI Thru in slot 3 (row 3).
    p.click(midi_button);
    const int row = 2;
    {
        // A fresh connection joins the server's graph some cycles later: notes go until one passes.
        bool through = false;
        for (int attempt = 0; attempt < 4 && !through; ++attempt)
            through = passes(50, 50);
        ASSERT_TRUE(through) << "notes pass MIDI Thru";
    }

    // Channel "Off" (the menu's last item): nothing passes. Back to "All", notes pass again.
    auto choose_channel = [&](const std::string& keys) {
        p.click({180, midi_row_y(row)});
        ASSERT_FALSE(xvfb::wait_for_window("tessaro-menu", 15000).empty());
        ASSERT_TRUE(xvfb::wait_for_keyboard_grab(15000));
        xvfb::xdotool("key --delay 80 " + keys);
        ASSERT_TRUE(xvfb::wait_until(
            [] { return xvfb::xdotool("search --onlyvisible --name tessaro-menu").empty(); }, 15000));
    };
    // A note held across the change is released by it.
    auto held_across = [&](int key, const std::function<void()>& change) {
        ASSERT_TRUE(send_until_heard(0x640090u | unsigned(key) << 8, true, key));
        const int before = probe.event_count;
        change();
        EXPECT_TRUE(xvfb::wait_until([&] { return heard_since(before, false, key); }, 5000))
            << "held key " << key << " ends";
        ASSERT_TRUE(probe.send(0x000090u | unsigned(key) << 8));
    };
    held_across(62, [&] { choose_channel("End Return"); });
    int from = probe.event_count;
    ASSERT_NO_FATAL_FAILURE(play(64));
    ASSERT_NO_FATAL_FAILURE(choose_channel("Home Return"));
    EXPECT_TRUE(passes(50, 50));
    EXPECT_EQ(heard(from), std::set<int>{50}) << "channel Off passes nothing";

    // Snap off, then keys 60 to 72: a left click sets the lower key, a right click the upper one.
    p.click(snap_box);
    held_across(50, [&] { p.click(key_at(row, 60, false)); });
    p.click(key_at(row, 72, false), "click 3");
    from = probe.event_count;
    for (int key : {59, 60, 66, 73, 72}) {
        if (key >= 60 && key <= 72)
            EXPECT_TRUE(passes(key, key)) << key;
        else
            ASSERT_NO_FATAL_FAILURE(play(key));
    }
    EXPECT_EQ(heard(from), (std::set<int>{60, 66, 72})) << "only keys 60 to 72 pass";
    test::window_shot(p.window, "xvfb_slot_midi_range");

    // Key tracking off (a held note ends), root 36: every note plays as 36.
    held_across(66, [&] { p.click({814, midi_row_y(row)}); });
    p.click(key_at(row, 36, true));
    const int tracked_from = probe.event_count;
    for (int key : {60, 64, 72})
        EXPECT_TRUE(passes(key, 36)) << key;
    EXPECT_EQ(heard(tracked_from), std::set<int>{36}) << "every note plays the root key";
    test::window_shot(p.window, "xvfb_slot_midi_root");

    // No note hangs: every key that sounded at the probe was released after its last note-on.
    std::map<int, int> open_notes;
    for (const auto& e : probe.received()) {
        if (is_note_on(e))
            ++open_notes[e.bytes[1]];
        else if (is_note_end(e))
            open_notes[e.bytes[1]] = 0;
    }
    for (const auto& [key, count] : open_notes)
        EXPECT_EQ(count, 0) << "key " << key << " hangs";

    EXPECT_TRUE(p.close_without_saving());
}
