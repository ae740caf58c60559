/*
 * Tests the clip model's step tables, defaults, naming, lengths, editing, quantising, recording,
 * undo and copying. Each fixture test gets a fresh clip with no instance and a test_track as its
 * owner, reset in SetUp so the documented defaults hold. The test_track counts how often the clip
 * reports itself emptied or filled (clips_changed) and how often it refreshes, with and without
 * the player lock, so the tests can check that edits run under that lock. marked_rows flattens the
 * events so whole clips can be compared in one expectation.
 */
#include "core/model/pattern_imp.h"
#include "seq_test_track.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace tessaro;
using tessaro::test::test_track;

namespace
{

using marked_row = std::tuple<int, int, int, int, int, bool>; // tick, status, d1, d2, length, selected

// Lists the events in the map's iteration order: by tick, with several events kept at one tick.
// Each row holds the status, both data bytes, the length and the selection flag, so order,
// quantising and merging all show in a single comparison.
std::vector<marked_row> marked_rows(const pattern_imp& clip)
{
    std::vector<marked_row> out;
    for (const auto& [tick, e] : clip.events)
        out.emplace_back(tick, e.status(), e.data1(), e.data2(), e.length, e.selected);
    return out;
}

// The clip is made with a null instance and the test track as its owner. SetUp's reset gives the
// starting values the tests rely on, such as length 3840 and grid 4.
struct pattern_fixture : ::testing::Test {
    test_track track;
    pattern_imp clip{nullptr, &track};
    void SetUp() override { clip.reset(); }
};

} // namespace

// Grid indexes 1 to 7 halve from 3840 down to 30, and indexes 8 to 13 are two thirds of 960 down
// to 30. Note lengths are shifted up by one, and index 0 takes the grid's step:
// note_length_ticks(0, 9) gives grid_ticks(9), which is 320.
TEST(PatternTables, GridNoteLengthAndLanes)
{
    const int grid[] = {1, 3840, 960, 480, 240, 120, 60, 30, 640, 320, 160, 80, 40, 20};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(pattern_imp::grid_ticks(i), grid[i]) << i;
    const int lengths[] = {0, 3840, 1920, 960, 480, 240, 120, 60, 30, 2560, 1280, 640, 320, 160, 80, 40, 20};
    for (int i = 1; i < 17; ++i)
        EXPECT_EQ(pattern_imp::note_length_ticks(i, 3), lengths[i]) << i;
    EXPECT_EQ(pattern_imp::note_length_ticks(0, 9), 320); // follows the grid
    // Indexes outside the tables never give a zero step.
    EXPECT_EQ(pattern_imp::grid_ticks(-3), 1);
    // Indexes are clamped: -3 falls to index 0 (1 tick), and 99 or 40 rise to the last entry (20
    // ticks).
    EXPECT_EQ(pattern_imp::grid_ticks(99), 20);
    EXPECT_EQ(pattern_imp::note_length_ticks(40, 0), 20);

    // Lanes 0 to 3 have fixed names, and lane 4 + n is CC #n: 11 gives CC #7 and 131 gives CC
    // #127. Lanes past 131 and negative lanes have no name.
    const std::pair<int, std::wstring> lanes[] = {{0, L"Velocity"},   {1, L"Pitchwheel"}, {2, L"Aftertouch"},
                                                  {3, L"Prog. Sel."}, {4, L"CC #0"},      {11, L"CC #7"},
                                                  {131, L"CC #127"},  {132, L""},         {-1, L""}};
    for (const auto& [lane, text] : lanes)
        EXPECT_EQ(pattern_imp::lane_name(lane), text) << lane;
}

TEST_F(pattern_fixture, ResetGivesTheDocumentedDefaults)
{
    EXPECT_EQ(clip.length, 3840);
    EXPECT_EQ(clip.grid, 4);
    EXPECT_EQ(clip.remote_sens, 50);
    EXPECT_EQ(clip.remote_key_high, 127);
    EXPECT_EQ(clip.remote_root_key, 60);
    EXPECT_EQ(clip.view_offset, 100);
    EXPECT_TRUE(clip.remote_transpose);
    EXPECT_TRUE(clip.is_reset_state());

    // With keep_remote set, reset keeps the remote settings but still clears the name.
    clip.keep_remote = true;
    clip.remote_mode = 2;
    clip.remote_key_low = 30;
    clip.name = L"x";
    clip.reset();
    EXPECT_EQ(clip.remote_mode, 2);
    EXPECT_EQ(clip.remote_key_low, 30);
    EXPECT_TRUE(clip.name.empty());
}

// The new name replaces the file part of the path and drops its extension, keeping the folder. An
// empty name clears the name but leaves the path as it was.
TEST_F(pattern_fixture, NameSetsThePathInTheSameFolder)
{
    clip.set_name(L"Bass");
    EXPECT_EQ(clip.path, L"Bass");
    clip.path = L"/clips/old.tessaro_clip";
    clip.set_name(L"Lead");
    EXPECT_EQ(clip.path, L"/clips/Lead");
    clip.set_name(L"");
    EXPECT_EQ(clip.path, L"/clips/Lead");
    EXPECT_TRUE(clip.name.empty());
}

// set_length clamps to at least 1 tick, and fitting an empty clip leaves its length alone. A note
// at 3000 lasting 841 ends at 3841, so fitting to whole bars gives 7680, which is two bars of
// 3840.
TEST_F(pattern_fixture, LengthsAndContentEnd)
{
    clip.set_length(-5);
    EXPECT_EQ(clip.length, 1);
    clip.fit_length_to_bars();
    EXPECT_EQ(clip.length, 1); // empty clip
    clip.insert_event(3000, midi_event(0x90, 60, 100, 841));
    EXPECT_EQ(clip.content_end(), 3841);
    clip.fit_length_to_bars();
    EXPECT_EQ(clip.length, 7680);
    clip.insert_event(8000, midi_event(0xB0, 1, 2));
    // A controller adds no length, so the content ends at its own tick.
    EXPECT_EQ(clip.content_end(), 8000);
    // Lane 0 is the note velocity and lane 5 is CC #1. Asked with argument 1, the same two events
    // give no lanes.
    EXPECT_EQ(clip.used_lanes(0), (std::set<int>{0, 5}));
    EXPECT_TRUE(clip.used_lanes(1).empty());
}

// clips_changed rises only when the clip goes from empty to holding events, or back to empty. The
// refresh counters show that every change here refreshed with the player lock held.
TEST_F(pattern_fixture, EventChangesRunUnderThePlayerLock)
{
    auto it = clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    EXPECT_EQ(track.clips_changed, 1); // first event of the clip
    clip.insert_event(10, midi_event(0x90, 62, 100, 10));
    EXPECT_EQ(track.clips_changed, 1);
    it->second.selected = true;
    clip.delete_selected(false);
    EXPECT_EQ(clip.events.size(), 1u);
    clip.erase_events(clip.events.begin(), clip.events.end());
    EXPECT_EQ(track.clips_changed, 2); // the clip became empty
    clip.set_events({{5, midi_event(0xC0, 3, 0)}});
    clip.clear_events();
    EXPECT_GE(track.refreshes, 4);
    EXPECT_EQ(track.refreshes_unlocked, 0);

    clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    clip.insert_event(0, midi_event(0xB0, 7, 100));
    clip.select_all(true);
    // With notes_only set, the selected controller survives while the selected note goes.
    clip.delete_selected(true); // notes only
    ASSERT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.events.begin()->second.kind(), 0xB0);
}

// Few or most of the events selected (the delete moves whichever side is smaller): what stays
// keeps its order, equal ticks included.
TEST_F(pattern_fixture, DeleteSelectedKeepsTheOrderOfWhatStays)
{
    struct delete_case {
        const char* what;
        std::vector<bool> selected;
        bool notes_only;
        std::vector<int> kept; // keys, in order
    };
    // Keys 60..65 at ticks 0, 0, 0, 10, 10, 20; key 63 is a controller.
    const std::vector<delete_case> cases = {
        {"one", {false, true, false, false, false, false}, false, {60, 62, 63, 64, 65}},
        {"all but two", {true, false, true, true, false, true}, false, {61, 64}},
        {"all", {true, true, true, true, true, true}, false, {}},
        {"all, notes only", {true, true, true, true, true, true}, true, {63}},
        {"none", {false, false, false, false, false, false}, false, {60, 61, 62, 63, 64, 65}},
    };
    // Each case starts from an empty clip. Three events share tick 0 and two share tick 10, so a
    // reordering at equal ticks would show.
    for (const auto& c : cases) {
        clip.set_events({});
        const int ticks[] = {0, 0, 0, 10, 10, 20};
        for (int i = 0; i < 6; ++i) {
            // Index 3 becomes controller 63, which the notes-only case must keep.
            midi_event e = i == 3 ? midi_event(0xB0, 60 + i, 1) : midi_event(0x90, 60 + i, 100, 10);
            e.selected = c.selected[std::size_t(i)];
            clip.insert_event(ticks[i], e);
        }
        clip.delete_selected(c.notes_only);
        std::vector<int> keys;
        for (const auto& [tick, e] : clip.events)
            keys.push_back(e.data1());
        EXPECT_EQ(keys, c.kept) << c.what;
    }
    EXPECT_EQ(track.refreshes_unlocked, 0);
}

// Only selected notes whose channel nibble matches the clip's channel, here 1, are moved. Starts
// round to the nearest 240-tick step, and lengths round to the nearest step with a minimum of one
// step.
TEST_F(pattern_fixture, QuantizeMovesSelectedNotesOfTheClipChannel)
{
    clip.grid = 4; // 240 ticks
    clip.channel = 1;
    auto add = [&](int tick, int status, int length, bool selected) {
        midi_event e(status, 60, 100, length);
        e.selected = selected;
        clip.events.emplace(tick, e);
    };
    add(100, 0x91, 100, true);  // -> 0, length 240 (at least one step)
    add(130, 0x91, 370, true);  // -> 240, length 480
    add(130, 0x90, 370, true);  // other channel: untouched
    add(130, 0x91, 370, false); // not selected: untouched
    add(130, 0xB1, 0, true);    // not a note: untouched
    clip.quantize_starts();
    clip.quantize_lengths();
    // The moved note now sorts after the untouched events at 130, since it landed at 240.
    EXPECT_EQ(marked_rows(clip), (std::vector<marked_row>{{0, 0x91, 60, 100, 240, true},
                                            {130, 0x90, 60, 100, 370, true},
                                            {130, 0x91, 60, 100, 370, false},
                                            {130, 0xB1, 60, 100, 0, true},
                                            {240, 0x91, 60, 100, 480, true}}));

    // While the project records, a start pushed to the clip end wraps to 0.
    clip.set_events({});
    // With the track recording, 3830 rounds to 3840, which equals the clip's length, so the start
    // wraps to 0.
    clip.length = 3840;
    track.recording = true;
    add(3830, 0x91, 10, true);
    clip.quantize_starts();
    EXPECT_EQ(clip.events.begin()->first, 0);

    // Grid 0 leaves everything alone.
    clip.grid = 0;
    clip.set_events({});
    add(3, 0x91, 7, true);
    clip.quantize_starts();
    clip.quantize_lengths();
    EXPECT_EQ(marked_rows(clip), (std::vector<marked_row>{{3, 0x91, 60, 100, 7, true}}));
    EXPECT_EQ(track.refreshes_unlocked, 0);
}

// Each case's expected rows show the raw recorded values. For example, on at 100 and off at 580
// gives length 480, and a note with its own length at 4000 lands at 4000 - 3840 = 160.
TEST_F(pattern_fixture, RecordingNotes)
{
    clip.grid = 0; // quantise is a no-op, so the recorded values show
    clip.length = 3840;
    struct step {
        int tick;
        midi_event event;
    };
    struct record_case {
        const char* what;
        std::vector<step> steps;
        std::vector<marked_row> expected;
    };
    const std::vector<record_case> cases = {
        {"note on then off", {{100, {0x91, 60, 90}}, {580, {0x81, 60, 0}}}, {{100, 0x91, 60, 90, 480, true}}},
        {"velocity 0 ends a note", {{0, {0x90, 62, 70}}, {10, {0x90, 62, 0}}}, {{0, 0x90, 62, 70, 10, true}}},
        {"note off without note on", {{10, {0x80, 62, 0}}}, {}},
        {"wrapped at the clip end",
         {{3700, {0x90, 64, 80}}, {3900, {0x80, 64, 0}}},
         {{3700, 0x90, 64, 80, 200, true}}},
        {"wrapped to one tick is dropped", {{3839, {0x90, 64, 80}}, {3840, {0x80, 64, 0}}}, {}},
        {"same tick gives nothing", {{50, {0x90, 64, 80}}, {50, {0x80, 64, 0}}}, {}},
        {"a held key keeps its first start",
         {{10, {0x90, 65, 80}}, {20, {0x90, 65, 90}}, {30, {0x80, 65, 0}}},
         {{10, 0x90, 65, 80, 20, true}}},
        {"a note with a length is inserted as it is",
         {{4000, {0x93, 40, 100, 77}}},
         {{160, 0x93, 40, 100, 77, true}}},
        {"a negative tick becomes 0", {{-5, {0xC0, 4, 0}}}, {{0, 0xC0, 4, 0, 0, true}}},
    };
    // Held notes are cleared with the events, so a key left down in one case cannot end a note in
    // the next.
    for (const auto& c : cases) {
        clip.set_events({});
        clip.held_notes.clear();
        for (const auto& s : c.steps)
            clip.record_event(s.tick, s.event);
        EXPECT_EQ(marked_rows(clip), c.expected) << c.what;
        // Every case that produced a note must also have released its key.
        EXPECT_TRUE(clip.held_notes.empty() || c.expected.empty()) << c.what;
    }
}

// Whether or not the clip was prepared for recording, as the engine prepares it.
TEST_F(pattern_fixture, RecordingQuantisesWhenTheLastKeyIsReleased)
{
    // The result must match whether or not prepare_recording ran.
    clip.grid = 4; // 240
    for (const bool prepared : {false, true}) {
        clip.set_events({});
        clip.set_recording(true);
        if (prepared)
            clip.prepare_recording();
        clip.record_event(100, midi_event(0x90, 60, 90));
        clip.record_event(200, midi_event(0x90, 62, 90));
        clip.record_event(300, midi_event(0x80, 60, 0));
        // Quantising waits until no key is held, so the first note still starts at 100.
        EXPECT_EQ(clip.events.begin()->first, 100); // a key is still held
        clip.record_event(400, midi_event(0x80, 62, 0));
        // Starts 100 and 200 round to 0 and 240, and lengths 200 and 200 round up to 240.
        EXPECT_EQ(marked_rows(clip),
                  (std::vector<marked_row>{{0, 0x90, 60, 90, 240, true}, {240, 0x90, 62, 90, 240, true}}))
            << prepared;
        // A note with its length, then a release: both quantised.
        clip.record_event(1000, midi_event(0x90, 64, 80, 100));
        clip.record_event(1300, midi_event(0x90, 65, 80));
        clip.record_event(1400, midi_event(0x80, 65, 0));
        // The note given with its own length, at 1000, moves to 960. The released note at 1300
        // moves to 1200. Both rounded notes are in the clip, four in all.
        EXPECT_EQ(clip.events.count(960), 1u) << prepared;
        EXPECT_EQ(clip.events.count(1200), 1u) << prepared;
        EXPECT_EQ(clip.events.size(), 4u) << prepared;
    }
    clip.set_recording(false);
}

// A take played over a note of the clip: the recorded note, quantised onto that note's tick when
// the last key is let go or when recording stops, becomes one note with it (the recorded note's
// flags, the longer length, the higher velocity). Notes of other keys and channels stay, and the
// node given up serves the recorder again instead of being freed on the audio thread.
TEST_F(pattern_fixture, ARecordedNoteOnAnIdenticalNoteBecomesOne)
{
    // Both takes quantise a note of key 60 on channel 1 onto tick 0. There the clip already holds
    // a muted note of length 480 and velocity 70 with the same key and channel.
    clip.grid = 4; // 240
    const std::pair<const char*, std::function<void()>> takes[] = {
        {"last key released",
         [&] {
             clip.record_event(20, midi_event(0x90, 60, 100));
             clip.record_event(140, midi_event(0x80, 60, 0));
         }},
        {"recording stops",
         [&] {
             clip.record_event(20, midi_event(0x90, 60, 100, 120));
             clip.set_recording(false);
         }},
    };
    for (const auto& [name, take] : takes) {
        SCOPED_TRACE(name);
        clip.set_events({});
        midi_event there(0x90, 60, 70, 480);
        there.flags = midi_event::flag_muted;
        clip.insert_event(0, there);
        clip.insert_event(0, midi_event(0x90, 64, 100, 240));
        clip.insert_event(0, midi_event(0x91, 60, 100, 240));
        clip.set_recording(true);
        clip.prepare_recording();
        // The recorder's spare nodes are counted before the take. The merge must return the node
        // it gave up, so the count comes back the same.
        const std::size_t nodes = clip.record_nodes_left();
        take();
        // The merged note takes the longer length (480 over the quantised 240) and the higher
        // velocity (100 over 70). Key 64 and the channel 2 note at tick 0 stay as they were.
        EXPECT_EQ(marked_rows(clip), (std::vector<marked_row>{{0, 0x90, 64, 100, 240, false},
                                                              {0, 0x91, 60, 100, 240, false},
                                                              {0, 0x90, 60, 100, 480, true}}));
        // The merged note carries the recorded note's flags, so the mute is gone.
        EXPECT_EQ(clip.events.rbegin()->second.flags, 0);
        EXPECT_EQ(clip.record_nodes_left(), nodes);
        clip.set_recording(false);
    }
}

// A note played into the loop's last step while another key is still held is quantised only when
// recording stops: rounded onto the clip's end, it comes to the clip's start, as it would have
// while recording ran, instead of past the last tick, where it never plays.
TEST_F(pattern_fixture, ANoteRoundedOntoTheClipsEndWhenRecordingStopsComesToItsStart)
{
    // Key 64 is still held when recording stops and gives no note. Key 60, held from 3790 to 3830,
    // rounds to 3840, the clip's end, and moves to 0 with its length of 40 rounded up to 240.
    clip.grid = 4; // 240
    clip.set_length(3840);
    track.recording = true;
    clip.set_recording(true);
    clip.prepare_recording();
    clip.record_event(100, midi_event(0x90, 64, 90));
    clip.record_event(3790, midi_event(0x90, 60, 100));
    clip.record_event(3830, midi_event(0x80, 60, 0));
    track.recording = false;
    clip.set_recording(false);
    EXPECT_EQ(marked_rows(clip), (std::vector<marked_row>{{0, 0x90, 60, 100, 240, true}}));
}

// Even with grid 0, controllers round to 10 ticks: 14 gives 10, and 16 and 24 both give 20. A
// later value at the same tick replaces the earlier one only when status and data 1 match, except
// that program change and channel pressure match on status alone.
TEST_F(pattern_fixture, RecordingControllersRoundsAndOverwrites)
{
    clip.grid = 0;
    struct record_case {
        const char* what;
        std::vector<std::pair<int, midi_event>> steps;
        std::vector<marked_row> expected;
    };
    const std::vector<record_case> cases = {
        {"ticks 14 and 16",
         {{14, {0xB0, 7, 10}}, {16, {0xB0, 7, 20}}},
         {{10, 0xB0, 7, 10, 0, true}, {20, 0xB0, 7, 20, 0, true}}},
        {"ticks 16 and 24 overwrite",
         {{16, {0xB0, 7, 10}}, {24, {0xB0, 7, 20}}},
         {{20, 0xB0, 7, 20, 0, true}}},
        {"another controller is added",
         {{20, {0xB0, 7, 10}}, {20, {0xB0, 8, 20}}},
         {{20, 0xB0, 7, 10, 0, true}, {20, 0xB0, 8, 20, 0, true}}},
        // Channels other than the first are overwritten too, each on its own channel.
        {"channel 2 overwrites", {{20, {0xB1, 7, 10}}, {22, {0xB1, 7, 30}}}, {{20, 0xB1, 7, 30, 0, true}}},
        {"channels stay apart",
         {{20, {0xB0, 7, 10}}, {20, {0xB1, 7, 30}}},
         {{20, 0xB0, 7, 10, 0, true}, {20, 0xB1, 7, 30, 0, true}}},
        {"program change ignores data 1",
         {{30, {0xC5, 1, 0}}, {30, {0xC5, 9, 0}}},
         {{30, 0xC5, 9, 0, 0, true}}},
        {"pitch wheel matches data 1",
         {{30, {0xE2, 0, 64}}, {30, {0xE2, 0, 70}}, {30, {0xE2, 5, 70}}},
         {{30, 0xE2, 0, 70, 0, true}, {30, 0xE2, 5, 70, 0, true}}},
        {"channel pressure on channel 16",
         {{30, {0xDF, 10, 0}}, {31, {0xDF, 90, 0}}},
         {{30, 0xDF, 90, 0, 0, true}}},
        {"system messages are left out", {{30, {0xF8, 0, 0}}}, {}},
    };
    for (const auto& c : cases) {
        clip.set_events({});
        for (const auto& [tick, e] : c.steps)
            clip.record_event(tick, e);
        EXPECT_EQ(marked_rows(clip), c.expected) << c.what;
    }
}

// Switching recording on clears every selection. Switching it off quantises the selected note (100
// to 0, length 100 to 240) and empties the held notes.
TEST_F(pattern_fixture, SwitchingRecordingDeselectsThenQuantises)
{
    clip.grid = 4;
    midi_event e(0x90, 60, 100, 100);
    e.selected = true;
    clip.events.emplace(100, e);
    clip.set_recording(true);
    EXPECT_FALSE(clip.events.begin()->second.selected);
    clip.events.begin()->second.selected = true;
    clip.held_notes.hold(60, 1, 1);
    clip.set_recording(false);
    EXPECT_EQ(marked_rows(clip), (std::vector<marked_row>{{0, 0x90, 60, 100, 240, true}}));
    EXPECT_TRUE(clip.held_notes.empty());
}

// An undo first steps back, and undo or redo at either end of the history changes nothing.
TEST_F(pattern_fixture, UndoAndRedo)
{
    const event_map empty;
    const event_map one = {{0, midi_event(0x90, 60, 100, 10)}};
    const event_map two = {{0, midi_event(0x90, 60, 100, 10)}, {10, midi_event(0x90, 62, 100, 10)}};

    clip.push_undo();
    clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    clip.push_undo();
    clip.insert_event(10, midi_event(0x90, 62, 100, 10));
    EXPECT_FALSE(clip.can_redo());

    clip.undo();
    EXPECT_EQ(clip.events, one);
    EXPECT_TRUE(clip.can_redo());
    clip.undo();
    EXPECT_EQ(clip.events, empty);
    clip.undo(); // nothing further back
    EXPECT_EQ(clip.events, empty);
    clip.redo();
    EXPECT_EQ(clip.events, one);
    clip.redo();
    EXPECT_EQ(clip.events, two);
    clip.redo();
    EXPECT_EQ(clip.events, two);

    // A new step after an undo drops the redo step.
    clip.undo();
    // Pushing after an undo drops the redo step, so the following redo leaves the events as they
    // are.
    clip.push_undo();
    EXPECT_FALSE(clip.can_redo());
    clip.redo();
    EXPECT_EQ(clip.events, one);

    // Pushing without a change keeps one step.
    const auto steps = clip.undo_steps.size();
    // A push with the events unchanged adds no step.
    clip.push_undo();
    clip.push_undo();
    EXPECT_EQ(clip.undo_steps.size(), steps);
    EXPECT_EQ(track.refreshes_unlocked, 0);
}

// copy_from skips the keywords and the switched-on flag, clamps the length to 1 and the view start
// to 0, and records an undo step. That is why the undo at the end brings back the clip's own note
// at key 60.
TEST_F(pattern_fixture, CopyFromTakesEverythingButKeywordsOnFlagAndHistory)
{
    pattern_imp other(nullptr, nullptr);
    other.reset();
    other.name = L"Other";
    other.info = L"i";
    other.keywords = {L"k"};
    other.length = 0;
    other.view_start = -4;
    other.channel = 5;
    other.grid = 7;
    other.remote_mode = 3;
    other.remote_thru = true;
    other.switched_on = true;
    other.events.emplace(5, midi_event(0xB0, 1, 1));
    clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    clip.copy_from(other);
    EXPECT_EQ(clip.name, L"Other");
    EXPECT_EQ(clip.info, L"i");
    EXPECT_TRUE(clip.keywords.empty());
    EXPECT_EQ(clip.length, 1);
    EXPECT_EQ(clip.view_start, 0);
    EXPECT_EQ(clip.channel, 5);
    EXPECT_EQ(clip.grid, 7);
    EXPECT_EQ(clip.remote_mode, 3);
    EXPECT_TRUE(clip.remote_thru);
    EXPECT_FALSE(clip.switched_on);
    EXPECT_EQ(clip.events, other.events);
    clip.undo();
    EXPECT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.events.begin()->second.data1(), 60);
}
