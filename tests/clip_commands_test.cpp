// The clip editor's commands on the model: length changes, the clipboard, quantise, Delete
// Doubles, Trim Left, the footer transforms and inserting a clip file.
#include "clip_rows.h"
#include "core/model/clip_clipboard.h"
#include "core/model/clip_transform.h"
#include "core/model/pattern_imp.h"
#include "platform/utf.h"
#include "seq_test_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace tessaro;
using tessaro::test::row;
using tessaro::test::rows;
using tessaro::test::test_track;

namespace
{

// Each test gets a fresh test_track and a clip attached to it; SetUp resets the clip. note adds a
// selected note-on by default; controller adds an unselected one.
struct clip_commands_fixture : ::testing::Test {
    test_track track;
    pattern_imp clip{nullptr, &track};
    void SetUp() override { clip.reset(); }

    void note(int tick, int key, int length = 240, bool selected = true, int channel = 0, int velocity = 100)
    {
        // The channel goes in the low nibble of the status: channel 5 gives 0x95, as the quantize
        // rows show.
        midi_event e(0x90 | channel, key, velocity, length);
        e.selected = selected;
        clip.insert_event(tick, e);
    }
    void controller(int tick, int number, int value, bool selected = false)
    {
        midi_event e(0xB0, number, value);
        e.selected = selected;
        clip.insert_event(tick, e);
    }
};

} // namespace

// A bar is 3840 ticks, and the text is cut down to whole bars: "2.9" gives 2 bars, or 7680. Zero
// bars, including "0.5", negative numbers and text that is not a number are ignored, while
// non-finite values and bar counts above max_bars are refused.
TEST(ClipLengthText, FiniteWholeBarsOnly)
{
    using answer = pattern_imp::length_answer;
    const std::tuple<const wchar_t*, answer::kind, int> cases[] = {
        {L"2.9", answer::taken, 7680}, {L"1", answer::taken, 3840},    {L"0", answer::ignored, 0},
        {L"-1", answer::ignored, 0},   {L"abc", answer::ignored, 0},   {L"0.5", answer::ignored, 0},
        {L"1e12", answer::refused, 0}, {L"nan", answer::refused, 0},   {L"inf", answer::refused, 0},
        {L"-inf", answer::refused, 0}, {L"559240", answer::refused, 0}};
    for (const auto& [text, status, length] : cases) {
        const answer a = pattern_imp::length_from_bars_text(text);
        EXPECT_EQ(a.status, status) << to_utf8(text);
        EXPECT_EQ(a.length, length) << to_utf8(text);
    }
    // max_bars itself is still taken, so refusal starts just above it.
    const answer largest = pattern_imp::length_from_bars_text(std::to_wstring(pattern_imp::max_bars()));
    EXPECT_EQ(largest.status, answer::taken);
    EXPECT_EQ(largest.length, pattern_imp::max_bars() * 3840);
}

// Each way of changing the length must raise both the track's song-length updates and its
// refreshes, and leave refreshes_unlocked at zero.
TEST_F(clip_commands_fixture, EveryLengthChangeRefreshesThePlayerAndTheSongEnd)
{
    clip_clipboard board;
    // Paste is given view_start 20, well past the clip's end, so it has to lengthen the clip.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"set length", [&] { clip.set_length(7680); }},
        {"calculate", [&] { clip.fit_length_to_bars(); }},
        {"paste",
         [&] {
             board.copy(clip);
             clip.view_start = 20;
             ASSERT_TRUE(board.paste(clip));
         }},
        {"trim left", [&] { ASSERT_TRUE(clip.trim_left()); }},
    };
    // A note in the second bar gives calculate and trim left something to change.
    note(4000, 60);
    for (const auto& [name, change] : changes) {
        const int updates = track.song_length_updates, refreshes = track.refreshes;
        change();
        EXPECT_GT(track.song_length_updates, updates) << name;
        EXPECT_GT(track.refreshes, refreshes) << name;
    }
    EXPECT_EQ(track.refreshes_unlocked, 0);
}

TEST_F(clip_commands_fixture, PasteAtTheViewOrInPlaceOnTheEditChannel)
{
    note(1000, 60);
    note(2000, 62);
    note(3000, 64, 240, false);
    clip_clipboard board;
    board.copy(clip);
    // The copy's origin is 960, below the first selected note at 1000; the unselected note at 3000
    // is not copied.
    EXPECT_EQ(board.origin, 960);
    clip.view_start = 8;
    clip.channel = 3;
    // With view_start 8 the origin lands at 7680, so the note at 1000 goes to 7720 and the one at
    // 2000 to 8720, both moved to edit channel 3 (0x93).
    ASSERT_TRUE(board.paste(clip));
    std::vector<std::pair<int, int>> selected;
    for (const auto& [tick, e] : clip.events)
        if (e.selected)
            selected.emplace_back(tick, e.status());
    EXPECT_EQ(selected, (std::vector<std::pair<int, int>>{{7720, 0x93}, {8720, 0x93}}));
    // The clip grows to 3 bars to hold the note ending at 8720 + 240 = 8960, which is past 2 bars
    // (7680).
    EXPECT_EQ(clip.length, 3 * 3840);

    // Copied and pasted without scrolling in between: in place.
    clip.view_start = 0;
    // The copy now takes the pasted notes, which are the selected ones, and pasting puts their
    // doubles on the same ticks.
    board.copy(clip);
    board.paste(clip);
    EXPECT_EQ(clip.events.count(7720), 2u);
    EXPECT_EQ(clip.events.count(8720), 2u);
}

TEST_F(clip_commands_fixture, PasteOnlyLengthensAndUndoRestoresTheEvents)
{
    clip.set_length(8 * 3840);
    note(0, 60);
    clip_clipboard board;
    board.copy(clip);
    clip.view_start = 4;
    board.paste(clip);
    // At view_start 4 the note fits inside 8 bars, so the length stays the same.
    EXPECT_EQ(clip.length, 8 * 3840);
    EXPECT_EQ(clip.events.size(), 2u);
    clip.undo();
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0x90, 60, 100, 240}}));

    // Nothing copied: Paste does nothing, and takes no undo step.
    clip.select_all(false);
    board.copy(clip);
    const int steps = clip.undo_index;
    EXPECT_FALSE(board.paste(clip));
    EXPECT_EQ(clip.undo_index, steps);
}

TEST_F(clip_commands_fixture, QuantizeStartsAndLengthsOfSelectedNotes)
{
    // 479 rounds down to 0 and 480 rounds up to 960, keeping channel 5. The unselected note at 700
    // stays where it is.
    clip.grid = 2; // 960
    note(479, 60);
    note(480, 61, 240, true, 5);
    note(700, 62, 240, false);
    clip.quantize_selected_notes();
    EXPECT_EQ(
        rows(clip),
        (std::vector<row>{{0, 0x90, 60, 100, 240}, {700, 0x90, 62, 100, 240}, {960, 0x95, 61, 100, 240}}));

    clip.clear_events();
    // Lengths round to the 240 grid, but not below one step: 100 becomes 240, 370 becomes 480, and
    // the unselected 10 stays.
    clip.grid = 4; // 240
    note(0, 60, 100);
    note(0, 61, 370);
    note(0, 62, 10, false);
    clip.quantize_selected_lengths();
    EXPECT_EQ(rows(clip),
              (std::vector<row>{{0, 0x90, 60, 100, 240}, {0, 0x90, 61, 100, 480}, {0, 0x90, 62, 100, 10}}));
}

namespace
{

// tick, status, key, velocity, length, flags, selected
using merged_note_row = std::tuple<int, int, int, int, int, int, bool>;

// Lists every field of every event, so that merges can be checked for flags and selection as well
// as ticks.
std::vector<merged_note_row> merged_note_rows(const pattern_imp& clip)
{
    std::vector<merged_note_row> out;
    for (const auto& [tick, e] : clip.events)
        out.emplace_back(tick, e.status(), e.data1(), e.data2(), e.length, e.flags, e.selected);
    return out;
}

} // namespace

// Quantised notes of one key and channel that land on one tick become one note, and so does an
// unselected note already there: the first selected note stays with its flags and takes the longest
// length and the highest velocity. Other keys and channels, and unselected notes stacked where
// nothing lands, stay. One Undo gives back the notes as they were.
TEST_F(clip_commands_fixture, QuantizedNotesOnOneTickBecomeOne)
{
    struct quantize_note {
        int tick, key, length, velocity;
        bool selected;
        int flags = 0, channel = 0;
    };
    constexpr int muted = midi_event::flag_muted, accented = midi_event::flag_accented;
    // Grid 240 traces: 10 and 100 both land on 0, so the accented first note takes length 960 and
    // velocity 110. In the second case the selected note lands on the unselected one at 0; it
    // takes the length 480 but keeps its own flags (none) and velocity 90.
    const std::tuple<const char*, std::vector<quantize_note>, std::vector<merged_note_row>> cases[] = {
        {"two selected notes",
         {{10, 60, 120, 110, true, accented}, {100, 60, 960, 70, true, muted}},
         {{0, 0x90, 60, 110, 960, accented, true}}},
        {"an unselected note where one lands",
         {{0, 60, 480, 70, false, muted}, {20, 60, 120, 90, true}},
         {{0, 0x90, 60, 90, 480, 0, true}}},
        {"other keys and channels",
         {{0, 60, 240, 100, false},
          {20, 61, 240, 100, true},
          {30, 60, 240, 100, true, 0, 1},
          {40, 60, 960, 50, true}},
         {{0, 0x90, 61, 100, 240, 0, true},
          {0, 0x91, 60, 100, 240, 0, true},
          {0, 0x90, 60, 100, 960, 0, true}}},
        {"unselected notes where nothing lands",
         {{960, 60, 240, 100, false}, {960, 60, 480, 90, false}, {10, 60, 240, 100, true}},
         {{0, 0x90, 60, 100, 240, 0, true},
          {960, 0x90, 60, 100, 240, 0, false},
          {960, 0x90, 60, 90, 480, 0, false}}},
    };
    // On a 240 grid, ticks below 120 quantise to 0, so every note in these cases except those at
    // 960 lands on 0.
    clip.grid = 4; // 240
    for (const auto& [name, start, expected] : cases) {
        SCOPED_TRACE(name);
        clip.clear_events();
        for (const quantize_note& n : start) {
            midi_event e(0x90 | n.channel, n.key, n.velocity, n.length);
            e.selected = n.selected;
            e.flags = n.flags;
            clip.insert_event(n.tick, e);
        }
        const std::vector<merged_note_row> before = merged_note_rows(clip);
        // One undo step is pushed before quantising, so a single undo must give back all the
        // notes, merged ones included.
        clip.push_undo();
        clip.quantize_selected_notes();
        EXPECT_EQ(merged_note_rows(clip), expected);
        clip.undo();
        EXPECT_EQ(merged_note_rows(clip), before) << "undone";
    }
}

// Only notes on the edit channel (0) that match in tick, key, length and velocity count as
// doubles. The two identical channel 1 notes both stay, and the 480-length and velocity-90 notes
// stay too.
TEST_F(clip_commands_fixture, DeleteDoublesKeepsTheFirstOfIdenticalNotesOnTheEditChannel)
{
    note(0, 60);
    note(0, 60);
    note(0, 60, 480);              // other length
    note(0, 60, 240, true, 0, 90); // other velocity
    note(0, 60, 240, true, 1);     // other channel
    note(0, 60, 240, true, 1);
    note(960, 60);
    clip.delete_doubles();
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0x91, 60, 100, 240},
                                            {0, 0x91, 60, 100, 240},
                                            {0, 0x90, 60, 100, 240},
                                            {0, 0x90, 60, 100, 480},
                                            {0, 0x90, 60, 90, 240},
                                            {960, 0x90, 60, 100, 240}}));
    // Delete Doubles also clears the selection of every event.
    for (const auto& [tick, e] : clip.events)
        EXPECT_FALSE(e.selected);
    clip.undo();
    EXPECT_EQ(clip.events.size(), 7u);
}

TEST_F(clip_commands_fixture, TrimLeftPutsEventsBeforeTheFirstNoteAtZeroInOrder)
{
    // The first note is at 480, so everything shifts 480 left. Controllers at 0 and 200 end up at
    // 0 before the note, in their old order, the controller at 480 follows the note, and 8000
    // becomes 7520.
    controller(0, 7, 1);
    controller(200, 7, 2);
    note(480, 60);
    controller(480, 7, 3);
    note(8000, 62, 100);
    ASSERT_TRUE(clip.trim_left());
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0xB0, 7, 1, 0},
                                            {0, 0xB0, 7, 2, 0},
                                            {0, 0x90, 60, 100, 240},
                                            {0, 0xB0, 7, 3, 0},
                                            {7520, 0x90, 62, 100, 100}}));
    // The length becomes 2 bars, enough for the last note to end at 7520 + 100 = 7620.
    EXPECT_EQ(clip.length, 7680);

    // No note, or the first note at 0: nothing moves and the length stays.
    clip.set_length(4 * 3840);
    // After the trim the first note is at 0, so nothing is left to trim.
    EXPECT_FALSE(clip.trim_left());
    EXPECT_EQ(clip.length, 4 * 3840);
}

// The whole-clip commands rewrite a copy outside the player lock. A note the recorder adds while
// they hold the lock for a moment (between any two of their holds) is kept, and the command still
// does its work on everything.
TEST_F(clip_commands_fixture, WholeClipCommandsKeepWhatTheRecorderAddsMeanwhile)
{
    const auto key_count = [](const std::vector<row>& r, int key) {
        return std::count_if(r.begin(), r.end(), [key](const row& x) { return std::get<2>(x) == key; });
    };
    // Each command, and what it did to the notes it found (keys 60 and 62; 70 is recorded).
    const std::tuple<const char*, std::function<void()>, std::function<void(const std::vector<row>&)>>
        commands[] = {
            {"quantize", [&] { clip.quantize_selected_notes(); },
             [](const std::vector<row>& r) {
                 for (const auto& x : r) {
                     if (std::get<2>(x) != 70) {
                         EXPECT_EQ(std::get<0>(x) % 960, 0);
                     }
                 }
             }},
            {"delete doubles", [&] { clip.delete_doubles(); },
             [&](const std::vector<row>& r) { EXPECT_EQ(key_count(r, 60), 1); }},
            {"trim left", [&] { ASSERT_TRUE(clip.trim_left()); },
             [](const std::vector<row>& r) { EXPECT_EQ(std::get<0>(r.front()), 0); }},
        };
    clip.grid = 2; // 960
    // hold chooses which time the lock is left when the recorder adds its note; if a command
    // leaves it fewer times, no note is recorded.
    for (int hold = 1; hold <= 6; ++hold) {
        for (const auto& [name, command, did_its_work] : commands) {
            clip.clear_events();
            note(1000, 60);
            note(1000, 60);
            note(2900, 62);
            int holds = 0;
            // The hook counts its calls and records key 70 at tick 3500 only on the call numbered
            // hold.
            track.on_leaving = [&, hold] {
                if (++holds == hold)
                    clip.record_event(3500, midi_event(0x90, 70, 80, 100));
            };
            command();
            track.on_leaving = nullptr;
            SCOPED_TRACE(std::string(name) + ", hold " + std::to_string(hold));
            const std::vector<row> r = rows(clip);
            // Key 70 must be there exactly once when the hook fired and absent when it did not.
            EXPECT_EQ(key_count(r, 70), holds >= hold ? 1 : 0);
            did_its_work(r);
        }
    }
}

TEST_F(clip_commands_fixture, FlagTogglesTouchSelectedNotesOfTheEditChannel)
{
    note(0, 60);
    note(0, 61, 240, true, 2);
    note(0, 62, 240, false);
    // Only the selected note on edit channel 0 gets the flag; the channel 2 note and the
    // unselected note keep 0.
    clip.toggle_selected_flag(midi_event::flag_muted);
    std::vector<int> flags;
    for (const auto& [tick, e] : clip.events)
        flags.push_back(e.flags);
    EXPECT_EQ(flags, (std::vector<int>{midi_event::flag_muted, 0, 0}));
}

TEST_F(clip_commands_fixture, FooterTransformsFollowTheirValues)
{
    // Cycle with the grid off (snap 10): 3000 wraps to 120, 0 moves to 960.
    clip.grid = 0;
    // With one default bar the span is 0 to 3840. Shifting by 960 moves 3000 to 3960, which wraps
    // to 120.
    note(0, 60);
    note(3000, 62);
    clip_transform t;
    ASSERT_TRUE(t.take_snapshot(clip));
    t.measure();
    EXPECT_EQ(std::make_tuple(t.span_start, t.span_end, t.span), std::make_tuple(0, 3840, 3840));
    const int d = clip_transform::step(clip.grid_ticks(), false);
    EXPECT_EQ(d, 10);
    t.apply_cycle(clip, 960, d);
    EXPECT_EQ(rows(clip), (std::vector<row>{{120, 0x90, 62, 100, 240}, {960, 0x90, 60, 100, 240}}));
    // Each apply starts again from the snapshot.
    t.apply_cycle(clip, 0, d);
    // A shift of 0 from the snapshot gives back the original ticks.
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0x90, 60, 100, 240}, {3000, 0x90, 62, 100, 240}}));

    // Velocity 100 scaled by 0.0 floors at 1, and scaled by 2.0 it is capped at 127.
    t.apply_value(clip, 0.0);
    EXPECT_EQ(std::get<3>(rows(clip)[0]), 1);
    t.apply_value(clip, 2.0);
    EXPECT_EQ(std::get<3>(rows(clip)[0]), 127);

    // The last argument decides whether lengths scale: 2.0 with true doubles both times and
    // lengths, while 0.0 with false puts both notes at 0 and keeps their lengths of 240.
    t.apply_extend(clip, 2.0, 10, true);
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0x90, 60, 100, 480}, {6000, 0x90, 62, 100, 480}}));
    t.apply_extend(clip, 0.0, 10, false);
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0x90, 60, 100, 240}, {0, 0x90, 62, 100, 240}}));
    // Every length is set to 240.
    t.apply_length(clip, 0.0, 240);
    for (const auto& r : rows(clip))
        EXPECT_EQ(std::get<4>(r), 240);
}

TEST_F(clip_commands_fixture, RandomTimeDrawsOverTheWholeClip)
{
    // 64 notes in the first 640 ticks of a 16-bar clip (61440 ticks). Random Time must spread them
    // over the whole clip on steps of 10, clearing the mute flag and keeping the selection.
    clip.set_length(16 * 3840);
    clip.grid = 0;
    for (int i = 0; i < 64; ++i)
        note(i * 10, 60, 240, true);
    clip.events.begin()->second.flags = midi_event::flag_muted;
    clip_transform t;
    std::mt19937 engine(1234);
    ASSERT_TRUE(t.shuffle(clip, clip_transform::random_time, 10, {}, engine));
    ASSERT_EQ(clip.events.size(), 64u);
    int beyond = 0;
    for (const auto& [tick, e] : clip.events) {
        EXPECT_LT(tick, clip.length);
        EXPECT_EQ(tick % 10, 0);
        EXPECT_EQ(e.flags, 0);
        EXPECT_TRUE(e.selected);
        beyond += tick > 32767;
    }
    // More than 16 of the 64 notes must land past 32767, about the middle of the clip.
    EXPECT_GT(beyond, 16);

    // Shuffle Time keeps each note's key, velocity and length.
    clip.clear_events();
    // The last argument is the velocity: lengths 100 and 200 stay tied to keys 60 and 70.
    note(0, 60, 100, true, 0, 10);
    note(960, 70, 200, true, 0, 20);
    ASSERT_TRUE(t.shuffle(clip, clip_transform::shuffle_time, 10, {}, engine));
    for (const auto& [tick, e] : clip.events)
        EXPECT_EQ(e.length, e.data1() == 60 ? 100 : 200);

    // Random Note with fewer than two keys leaves the notes as they were.
    ASSERT_TRUE(t.shuffle(clip, clip_transform::random_note, 10, {60}, engine));
    EXPECT_EQ(clip.events.size(), 2u);
    clip.select_all(false);
    EXPECT_FALSE(t.shuffle(clip, clip_transform::random_note, 10, {60, 61}, engine));
}

TEST_F(clip_commands_fixture, InsertingAClipFileTransposesToThePointerAndKeepsTheClip)
{
    // The source is on channel 2 and starts on key 36. Inserting at 3840 with the pointer on key
    // 60 shifts every key up by 24, so 48 becomes 72, and 110 would become 134, past 127, so it is
    // dropped. Every event moves to edit channel 4, and the controller lands at 4800.
    test::temp_folder folder;
    const std::wstring file = folder.file("riff.tessaro_clip");
    {
        pattern_imp source(nullptr, nullptr);
        source.reset();
        source.insert_event(0, midi_event(0x92, 36, 100, 240));
        source.insert_event(480, midi_event(0x92, 48, 90, 240));
        source.insert_event(960, midi_event(0x92, 110, 80, 240)); // 134: dropped
        source.insert_event(960, midi_event(0xB2, 7, 64));
        ASSERT_TRUE(source.save_file(file));
    }
    clip.channel = 4;
    note(0, 20, 240, true);
    clip.insert_clip_file(file, 3840, 60);
    EXPECT_EQ(rows(clip), (std::vector<row>{{0, 0x90, 20, 100, 240},
                                            {3840, 0x94, 60, 100, 240},
                                            {4320, 0x94, 72, 90, 240},
                                            {4800, 0xB4, 7, 64, 0}}));
    // The notes already in the clip are deselected, and the inserted ones are selected.
    EXPECT_FALSE(clip.events.begin()->second.selected);
    EXPECT_TRUE(std::next(clip.events.begin())->second.selected);

    // The clip's own file inserted into itself: once, and the walk ends.
    ASSERT_TRUE(clip.save_file(file));
    // The saved clip holds 4 events, and inserting it once doubles that to 8.
    clip.insert_clip_file(file, 0, 20);
    EXPECT_EQ(clip.events.size(), 8u);

    // A file that cannot be read leaves the clip and its history alone.
    const auto before = rows(clip);
    const int steps = clip.undo_index;
    // A file that cannot be read makes the insert return false and takes no undo step.
    EXPECT_FALSE(clip.insert_clip_file(file + L".missing", 0, 60));
    EXPECT_EQ(rows(clip), before);
    EXPECT_EQ(clip.undo_index, steps);
}
