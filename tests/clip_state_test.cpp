// What a clip's edits leave behind: the track's clips-changed flag on every change of
// emptiness, unchanged objects after failed saves, recorded poly pressure per key and
// MIDI files refused by their event count.
#include "core/engine/midi_file.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "seq_test_track.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Each test gets a clip owned by the test track, so the track's clips_changed counter shows every
// change the clip reports; SetUp resets the clip before every test.
struct clip_state_fixture : ::testing::Test {
    test_track track;
    pattern_imp clip{nullptr, &track};
    temp_folder dir;
    void SetUp() override { clip.reset(); }

    // Encodes the events as a MIDI file in the temporary folder and returns its path, ready for
    // import_midi_file.
    std::wstring midi_file_of(const event_map& events, const std::string& name)
    {
        std::string bytes;
        EXPECT_TRUE(midi_file::encode(events, L"x", bytes));
        write_bytes(dir.dir / name, bytes);
        return dir.file(name);
    }
};

// A file of one track holding count program changes in running status.
std::string program_changes(std::size_t count)
{
    // Only the first event carries the status byte; each later one is a delta and a single data
    // byte, relying on running status.
    std::string track = std::string("\x00\xC0\x01", 3);
    for (std::size_t i = 1; i < count; ++i)
        track += std::string("\x00\x01", 2);
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x03\xC0MTrk", 18);
    // The track length is written most significant byte first: a count of 10 gives 3 + 9 * 2 + 4 =
    // 25 bytes, written as 0, 0, 0, 25.
    const std::uint32_t n = std::uint32_t(track.size());
    file += char(n >> 24);
    file += char(n >> 16);
    file += char(n >> 8);
    file += char(n);
    return file + track;
}

} // namespace

TEST_F(clip_state_fixture, every_change_of_emptiness_marks_the_clips_changed)
{
    const event_map one = {{0, midi_event(0x90, 60, 100, 10)}};
    struct step {
        const char* what;
        std::function<void()> run;
        bool empty_after;
    };
    const std::wstring file = midi_file_of(one, "one.mid");
    // The steps alternate between empty and non-empty, so each one crosses emptiness once and must
    // raise the counter by exactly one.
    const std::vector<step> steps = {
        {"insert",
         [&] {
             // The undo point taken before the insert is what the next step's undo returns to, and
             // redo brings the insert back.
             clip.push_undo();
             clip.insert_event(0, midi_event(0x90, 60, 100, 10));
         },
         false},
        {"undo", [&] { clip.undo(); }, true},
        {"redo", [&] { clip.redo(); }, false},
        {"reset", [&] { clip.reset(); }, true},
        {"import", [&] { ASSERT_TRUE(clip.import_midi_file(file, false)); }, false},
        {"set events", [&] { clip.set_events({}); }, true},
        {"record", [&] { clip.record_event(10, midi_event(0xB0, 1, 1)); }, false},
    };
    for (const auto& s : steps) {
        const int before = track.clips_changed;
        s.run();
        EXPECT_EQ(clip.events.empty(), s.empty_after) << s.what;
        EXPECT_EQ(track.clips_changed, before + 1) << s.what;
    }
    // Changes that keep the clip non-empty leave the flag alone.
    const int before = track.clips_changed;
    clip.set_events(one);
    EXPECT_EQ(track.clips_changed, before);
}

TEST_F(clip_state_fixture, a_failed_save_leaves_clip_groove_and_drum_map_as_they_were)
{
    // A file under folders that do not exist, so every save to it here fails.
    const std::wstring missing = dir.file("missing/folder/x");
    clip.push_undo();
    clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    // The undo points on either side of the insert give two steps, with the index at 2.
    clip.push_undo();
    clip.path = L"/somewhere/clip";
    EXPECT_FALSE(clip.save_file(missing));
    EXPECT_EQ(clip.undo_steps.size(), 2u);
    EXPECT_EQ(clip.undo_index, 2);
    EXPECT_EQ(clip.path, L"/somewhere/clip");
    // A save that succeeds drops the history, as before.
    EXPECT_TRUE(clip.save_file(dir.file("ok.tessaro_clip")));
    EXPECT_TRUE(clip.undo_steps.empty());
    EXPECT_EQ(clip.path, dir.file("ok.tessaro_clip"));

    // The groove and the drum map likewise keep their stored paths when their save fails.
    groove g;
    g.file_path = L"/somewhere/groove";
    EXPECT_FALSE(g.save_file(missing));
    EXPECT_EQ(g.file_path, L"/somewhere/groove");
    drummap map;
    map.file_path = L"/somewhere/map";
    EXPECT_FALSE(map.save_file(missing));
    EXPECT_EQ(map.file_path, L"/somewhere/map");
}

TEST_F(clip_state_fixture, recorded_poly_pressure_keeps_one_event_per_key)
{
    clip.record_event(15, midi_event(0xA0, 60, 10));
    clip.record_event(16, midi_event(0xA0, 62, 20));
    clip.record_event(18, midi_event(0xA0, 62, 30)); // the same key overwrites
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& [tick, e] : clip.events)
        got.emplace_back(tick, e.data1(), e.data2());
    // All three recordings come back at tick 20, and key 62 keeps only its later value, 30.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{{20, 60, 10}, {20, 62, 30}}));
}

TEST_F(clip_state_fixture, a_midi_file_with_too_many_events_is_refused_before_it_is_built)
{
    midi_file::contents contents;
    EXPECT_EQ(midi_file::read(program_changes(10), contents, 10), midi_file::verdict::read);
    EXPECT_EQ(contents.events.size(), 10u);
    // The refusal also empties the events left over from the earlier read and releases their
    // storage, as the zero capacity shows.
    EXPECT_EQ(midi_file::read(program_changes(11), contents, 10), midi_file::verdict::too_many_events);
    EXPECT_TRUE(contents.events.empty());
    EXPECT_EQ(contents.events.capacity(), 0u);

    clip.insert_event(0, midi_event(0x90, 60, 100, 10));
    clip.name = L"kept";
    write_bytes(dir.dir / "huge.mid", program_changes(pattern_imp::max_import_events + 1));
    std::wstring error;
    // One event past the clip's import limit: the import fails, and the clip keeps its one event,
    // its name and its empty undo history.
    EXPECT_FALSE(clip.import_midi_file(dir.file("huge.mid"), true, &error));
    EXPECT_NE(error.find(L"more than 1000000 events"), std::wstring::npos);
    EXPECT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.name, L"kept");
    EXPECT_TRUE(clip.undo_steps.empty());

    // A file that holds only the four-letter header tag and nothing after it.
    write_bytes(dir.dir / "bad.mid", "MThd");
    EXPECT_FALSE(clip.import_midi_file(dir.file("bad.mid"), true, &error));
    EXPECT_NE(error.find(L"not a MIDI file"), std::wstring::npos);
}
