// Recording into a clip in the program itself, under a private X server on a private JACK server of
// the test's own. A key of the computer-keyboard piano and a note of a MIDI input, held for a beat
// while the transport plays with recording on, each leave one note a beat long at the velocity
// played, and their releases nothing more; a key still held when recording is switched off leaves
// nothing, and one held when the transport stops ends its note there and leaves nothing for the
// next take. Track 2 plays a clock of one note a beat through MIDI Thru into the test's probe, so
// that keys go down and up on beats; the clip is read back from the project the program saves.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "platform/utf.h"

#include "tests/jack/jack_probe.h"
#include "tests/jack/jack_server.h"
#include "tests/jack/probe_setup.h"
#include "tests/program_process.h"
#include "tests/screen_capture.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

struct record_program : test::program_process {
    record_program() : program_process("xvfb_record")
    {
        fs::create_directories(root / "songs");
        set_dialogs("echo " + song().string() + "\n");
    }
    fs::path song() const { return root / "songs" / "record.tessaro_project"; }
};

// The clock's key, and a tempo whose beat of 1.5 s leaves a key pressed on a clock note well within
// the half beat that the quarter-note grid rounds to that beat, on a loaded machine too.
constexpr int clock_key = 36;
constexpr double record_tempo = 40.0;
// A program change on channel 16: what the clip holds before it records.
constexpr int marker_status = 0xCF;

// Track 1 records (MIDI Thru keeps it in the engine); track 2 plays the clock into the probe. The
// probe's MIDI output is the program's MIDI input.
void prepare_recording(const record_program& p)
{
    const std::unique_ptr<instance> app = test::instance_wired_to_probe(p.root / "data");
    settings_imp& s = *app->imp->settings->imp;
    ASSERT_GE(s.midi_inputs[0], 0);
    ASSERT_GE(s.midi_outputs[0], 0);
    project_imp& project = *app->imp->project;
    // The clip records on a grid of quarter notes. A clip keeps its grid in the project only with
    // events (the program loads an empty one with its default grid, sixteenths here), so it holds a
    // program change on channel 16, which the reading leaves out.
    pattern_imp& take = project.track_at(0).clip(0);
    take.grid = 2;
    take.insert_event(0, midi_event(marker_status, 0, 0));
    project.request_tempo(record_tempo);
    ASSERT_TRUE(project.track_at(0).slot(0).load_plugin(L"\\plugin_midi_thru", true));
    track_imp& clock = project.track_at(1);
    ASSERT_TRUE(clock.slot(0).load_plugin(L"\\plugin_midi_thru", true));
    clock.midi_output_port = 0;
    clock.input_channel = track_imp::channel_off;
    for (int beat = 0; beat < 4; ++beat)
        clock.clip(0).insert_event(beat * 960, midi_event(0x90, clock_key, 100, 240));
    clock.clip(0).switched_on = true;
    project.rebuild_track_order_locked();
    ASSERT_TRUE(project.save_file(from_utf8(p.song().string())));
}

// An event of clip 1 of track 1 as the saved project holds it.
struct clip_entry {
    int tick, status, key, velocity, length;
    bool operator==(const clip_entry&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const clip_entry& e)
    {
        return out << "{tick " << e.tick << ", status " << e.status << ", key " << e.key << ", velocity "
                   << e.velocity << ", length " << e.length << "}";
    }
};
using clip_entries = std::vector<clip_entry>;

// Every event of clip 1 of track 1 in the saved project but the program change it held before,
// read back with the program's own reader.
clip_entries recorded_clip(const record_program& p)
{
    instance app(from_utf8((p.root / "reader").string()));
    app.imp->create_project();
    project_imp& project = *app.imp->project;
    if (!project.load_file(from_utf8(p.song().string())))
        return {{-1, -1, -1, -1, -1}};
    clip_entries found;
    for (const auto& [tick, e] : project.track_at(0).clip(0).events)
        if (e.status() != marker_status)
            found.push_back({tick, e.status(), e.data1(), e.data2(), e.length});
    return found;
}

// The record button of the transport bar (window coordinates) and a box around it, and a box
// around the start button, lit while the transport plays.
constexpr point record_button{411, 603};
const rect record_box(40, 36, 391, 585);
const rect start_box(40, 36, 311, 585);

// A private JACK server with the probe, and the program on the prepared song.
class XvfbRecord : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (test::find_jackd().empty())
            GTEST_SKIP() << "jackd is not installed";
        server = std::make_unique<test::jack_server>("tessaro_record_" + std::to_string(getpid()));
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(probe.open());
        ASSERT_NO_FATAL_FAILURE(prepare_recording(p));
        p.start();
        p.window = xvfb::wait_for_window("'^Tessaro$'", 30000);
        ASSERT_FALSE(p.window.empty());
        ASSERT_TRUE(p.open_by_keys("'^record - Tessaro$'"));
    }

    // The clock notes the probe heard so far.
    int beats_heard() const
    {
        int n = 0;
        for (const auto& e : probe.received())
            n += (e.bytes[0] & 0xF0) == 0x90 && e.bytes[1] == clock_key && e.bytes[2] > 0;
        return n;
    }
    // Waits for a clock note after the ones counted; false when none came in time.
    bool beat_after(int heard) const
    {
        return test::wait_for([&] { return beats_heard() > heard; }, 30000);
    }
    bool next_beat() const { return beat_after(beats_heard()); }

    // A button's look once it holds still (the rest of the window changes while the transport
    // plays), with the pointer away from it.
    std::vector<uint32_t> look_when(const rect& box, const std::function<bool(const std::vector<uint32_t>&)>& meets)
    {
        xvfb::xdotool("mousemove --window " + p.window + " 500 100");
        const auto id = std::stoul(p.window);
        std::vector<uint32_t> last = test::pixels_of(test::capture_window(id), box);
        xvfb::wait_until(
            [&] {
                std::vector<uint32_t> now = test::pixels_of(test::capture_window(id), box);
                const bool held = now == last && meets(now);
                last = std::move(now);
                return held;
            },
            30000, 150);
        return last;
    }

    // A click on the record button; true once the button shows the change.
    bool click_record()
    {
        const std::vector<uint32_t> before = look_when(record_box, [](const auto&) { return true; });
        p.click(record_button);
        return look_when(record_box, [&](const auto& look) { return look != before; }) != before;
    }

    // Space starts or stops the transport; a start shows once the clock plays.
    bool start()
    {
        const int heard = beats_heard();
        p.key("space");
        return beat_after(heard);
    }

    // The start button's look while the transport stands.
    std::vector<uint32_t> standing_look()
    {
        return look_when(start_box, [](const auto&) { return true; });
    }
    // Space stops the transport; true once the start button shows it standing, which it does from
    // the block that stopped it.
    bool stop(const std::vector<uint32_t>& standing)
    {
        p.key("space");
        return look_when(start_box, [&](const auto& look) { return look == standing; }) == standing;
    }

    // Ctrl+S saves the project in place; the clip as the file holds it.
    clip_entries saved()
    {
        const auto before = fs::last_write_time(p.song());
        p.key("ctrl+s");
        if (!xvfb::wait_until([&] { return fs::last_write_time(p.song()) != before; }, 30000))
            return {{-2, -2, -2, -2, -2}};
        return recorded_clip(p);
    }

    // Records one take: recording on, start; the note goes down on the second beat and up on the
    // third; stop. The note's press and release are given.
    void take(const std::function<void()>& press, const std::function<void()>& release)
    {
        ASSERT_TRUE(click_record()) << "recording is switched on";
        ASSERT_TRUE(start()) << "the clock plays from the first beat";
        ASSERT_TRUE(next_beat());
        press();
        ASSERT_TRUE(next_beat());
        release();
        // A beat later the release has long been played.
        ASSERT_TRUE(next_beat());
        p.key("space");
    }

    // The piano reads the keyboard's state: the key goes down or up in the server, in the window
    // that has the focus.
    void piano(const char* how) const
    {
        xvfb::xdotool("windowfocus --sync " + p.window);
        xvfb::xdotool(std::string(how) + " q");
    }

    // A take with a note held when the transport stops, then a take of the same note; the note's
    // press and release are given.
    void held_over_a_stop(const std::function<void()>& press, const std::function<void()>& release);

    std::unique_ptr<test::jack_server> server;
    test::jack_probe probe;
    record_program p;
};

// Note 60 (the piano's "q" at octave 4) at velocity 100 (the piano's step 10 and the probe's note),
// from the second beat for a beat.
const clip_entries one_beat_note = {{960, 0x90, 60, 100, 960}};

} // namespace

TEST_F(XvfbRecord, APianoKeyHeldForABeatRecordsOneNoteABeatLong)
{
    // The clip editor shows the clip of the current track as it records.
    p.key("F11");
    test::capture_window_settled(std::stoul(p.window));
    take([&] { piano("keydown"); }, [&] { piano("keyup"); });
    test::window_shot(p.window, "xvfb_record_piano_take");
    EXPECT_EQ(saved(), one_beat_note) << "one note, and nothing for the release";

    // Recording switched off while the key is held: the held note is dropped, and its release
    // records nothing either.
    ASSERT_TRUE(start());
    ASSERT_TRUE(next_beat());
    piano("keydown");
    ASSERT_TRUE(next_beat());
    ASSERT_TRUE(click_record()) << "recording is switched off";
    piano("keyup");
    ASSERT_TRUE(next_beat());
    p.key("space");
    EXPECT_EQ(saved(), one_beat_note) << "the note held while recording stopped left nothing";
    EXPECT_TRUE(p.close_without_saving());
}

TEST_F(XvfbRecord, AMidiInputNoteHeldForABeatRecordsOneNoteABeatLong)
{
    take([&] { ASSERT_TRUE(probe.send(0x643C90)); }, [&] { ASSERT_TRUE(probe.send(0x003C80)); });
    EXPECT_EQ(saved(), one_beat_note);
    EXPECT_TRUE(p.close_without_saving());
}

// A note held when the transport stops ends there, as long as it was held; its release while the
// transport stands records nothing, and the next take's note of that key starts where that take
// presses it. Record, Space, the note down on the second beat, Space on the third while it is
// held, the note up.
void XvfbRecord::held_over_a_stop(const std::function<void()>& press, const std::function<void()>& release)
{
    // The clip editor shows the clip of the current track as it records.
    p.key("F11");
    const std::vector<uint32_t> standing = standing_look();
    ASSERT_TRUE(click_record()) << "recording is switched on";
    ASSERT_TRUE(start());
    ASSERT_TRUE(next_beat());
    press();
    ASSERT_TRUE(next_beat());
    ASSERT_TRUE(stop(standing));
    release();
    EXPECT_EQ(saved(), one_beat_note) << "the take ends the held note where the transport stopped";
    test::window_shot(p.window, "xvfb_record_held_over_a_stop");
    // The stop rewinds: the next take starts on the first beat again. The note goes down on the
    // third beat and up on the fourth.
    ASSERT_TRUE(start());
    ASSERT_TRUE(next_beat());
    ASSERT_TRUE(next_beat());
    press();
    ASSERT_TRUE(next_beat());
    release();
    ASSERT_TRUE(next_beat());
    ASSERT_TRUE(stop(standing));
    EXPECT_EQ(saved(), (clip_entries{{960, 0x90, 60, 100, 960}, {1920, 0x90, 60, 100, 960}}));
    EXPECT_TRUE(p.close_without_saving());
}

TEST_F(XvfbRecord, APianoKeyHeldOverAStopEndsItsNoteThereAndLeavesNothingForTheNextTake)
{
    held_over_a_stop([&] { piano("keydown"); }, [&] { piano("keyup"); });
}

TEST_F(XvfbRecord, AMidiInputNoteHeldOverAStopEndsItsNoteThereAndLeavesNothingForTheNextTake)
{
    held_over_a_stop([&] { ASSERT_TRUE(probe.send(0x643C90)); }, [&] { ASSERT_TRUE(probe.send(0x003C80)); });
}
