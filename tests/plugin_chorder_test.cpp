// The built-in chord generator: chord rows, velocities, hanging notes and its chunk.
#include "core/plugins/chord_table.h"
#include "core/plugins/plugin_chorder.h"
#include "plugins/fake_host.h"

#include "tests/allocation_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>

using namespace tessaro;
using namespace tessaro_test;

namespace
{

// Thread-local, so only allocations on the thread that turns counting on are counted; allocations
// made by the test's main thread meanwhile are not counted.
thread_local bool counting = false;
// Atomic because the hook may run on any thread, while the audio thread in the recall test resets
// and reads it.
std::atomic<int> allocations{0};

} // namespace

namespace
{
// The comma expression installs the hook during static initialisation and yields true, so the hook
// is in place before any test runs without a registration call; the flag itself is never read.
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            // Counts only while the calling thread has set its own counting flag.
            if (counting)
                ++allocations;
        },
    true);
} // namespace

namespace
{

// Gives the events to the fake host as the next block's MIDI input, runs one 256-frame block with
// null buffers, since the chorder has no audio inputs, and returns what the host recorded as sent
// for that block.
std::vector<std::pair<int, slot_event>> play(plugin_chorder& c, fake_host& host,
                                             const std::vector<std::pair<int, slot_event>>& events)
{
    host.begin_block(events);
    c.process(nullptr, nullptr, nullptr, 256);
    return host.sent();
}

// Collects data1, the key of a note event, in the order the events were sent.
std::vector<int> keys_of(const std::vector<std::pair<int, slot_event>>& sent)
{
    std::vector<int> keys;
    for (const auto& e : sent)
        keys.push_back(e.second.data1);
    return keys;
}

// The chord rows as the rules give them, built here independently of the table.
std::vector<std::vector<int>> expected_rows()
{
    // The first eleven rows are Clear and the octave layerings, as offsets in semitones from the
    // played key; for example, row 2 gives 60 and 72 for key 60.
    std::vector<std::vector<int>> rows = {
        {},       {0},           {0, 12},   {0, 24},      {0, 12, 24},          {0, -12},
        {0, -24}, {0, -12, -24}, {-12, 12}, {0, -12, 12}, {0, -12, -24, 12, 24}};
    // Twelve sets of added notes, each appended to every triad form below.
    const std::vector<std::vector<int>> added = {{},           {9},          {9, 14},      {10},
                                                 {11},         {10, 14},     {11, 14},     {14},
                                                 {10, 14, 17}, {11, 14, 17}, {10, 14, 21}, {11, 14, 21}};
    // The third t is 4 for major and then 3 for minor, each taken as root position, first
    // inversion and second inversion, each with all twelve added sets. That makes 11 + 2·3·12 + 12
    // = 95 rows, so major rows are 11–46, minor rows 47–82 and sus rows 83–94; for example, row 13
    // is {0,4,7} plus {9,14}, which is "Maj 6/9".
    for (int t : {4, 3})
        for (const std::vector<int>& base :
             std::vector<std::vector<int>>{{0, t, 7}, {t, 7, 12}, {7, 12, 12 + t}})
            for (const auto& a : added) {
                std::vector<int> row = base;
                row.insert(row.end(), a.begin(), a.end());
                rows.push_back(row);
            }
    for (const std::vector<int>& sus : std::vector<std::vector<int>>{{0, 2, 7},
                                                                     {0, 5, 7},
                                                                     {0, 5, 7, 10},
                                                                     {0, 5, 7, 10, 14},
                                                                     {2, 7, 12},
                                                                     {5, 7, 12},
                                                                     {5, 7, 10, 12},
                                                                     {5, 7, 10, 12, 14},
                                                                     {7, 12, 14},
                                                                     {7, 12, 17},
                                                                     {7, 10, 12, 17},
                                                                     {7, 10, 12, 14, 17}})
        rows.push_back(sus);
    return rows;
}

} // namespace

// The default map holds key 24 at 100 percent; the velocity test shows that map key k plays the
// played key plus k − 24, so key 24 is the unison.
TEST(PluginChorder, DescribesItself)
{
    fake_host host;
    plugin_chorder c(&host, nullptr);
    EXPECT_STREQ(c.id(), L"{BF66E80B-6405-4df4-8581-CD4E65D8A0CF}");
    EXPECT_STREQ(c.name(), L"Chorder");
    EXPECT_TRUE(c.receives_midi());
    EXPECT_TRUE(c.sends_midi());
    EXPECT_TRUE(c.uses_chunks());
    EXPECT_FALSE(c.is_effect());
    EXPECT_EQ(c.input_count(), 0);
    EXPECT_EQ(c.intervals(), (plugin_chorder::interval_map{{24, 100}}));
}

// Each table row is checked entry by entry and in order against the independent rows, and selected
// names are checked at the boundaries of each section, for example index 46, the last major row,
// and index 83, the first sus row.
TEST(PluginChorder, TableAndNamesFollowTheRules)
{
    const auto rows = expected_rows();
    ASSERT_EQ(rows.size(), std::size_t(chord_count));
    ASSERT_EQ(chord_names().size(), std::size_t(chord_count));
    for (int i = 0; i < chord_count; ++i) {
        const chord_row& r = chord_table(i);
        EXPECT_EQ(std::vector<int>(r.intervals, r.intervals + r.count), rows[std::size_t(i)]) << i;
    }
    const auto& names = chord_names();
    EXPECT_EQ(names[0], L"Clear");
    EXPECT_EQ(names[10], L"Phat+");
    EXPECT_EQ(names[11], L"Maj");
    EXPECT_EQ(names[13], L"Maj 6/9");
    EXPECT_EQ(names[23], L"1. Maj");
    EXPECT_EQ(names[46], L"2. Maj ma13");
    EXPECT_EQ(names[47], L"Min");
    EXPECT_EQ(names[82], L"2. Min ma13");
    EXPECT_EQ(names[83], L"Sus2");
    EXPECT_EQ(names[94], L"2. Sus9");
}

// Each row is checked on its own fresh chorder. Every chord note must keep the offset, channel and
// velocity of the played note; the set comparison checks the keys, and the size check shows that
// no key is sent twice.
TEST(PluginChorder, TurnsNote60IntoEveryChordRow)
{
    const auto rows = expected_rows();
    for (int i = 0; i < chord_count; ++i) {
        fake_host host;
        plugin_chorder c(&host, nullptr);
        c.choose_chord(i);
        std::set<int> want;
        for (int interval : rows[std::size_t(i)])
            want.insert(60 + interval);
        const auto on = play(c, host, {{5, note_on(60, 90, 3)}});
        std::set<int> got;
        for (const auto& [offset, e] : on) {
            EXPECT_EQ(offset, 5);
            EXPECT_EQ(e.kind, slot_event::note_on);
            EXPECT_EQ(e.channel, 3);
            EXPECT_EQ(e.data2, 90);
            got.insert(e.data1);
        }
        EXPECT_EQ(got, want) << "row " << i;
        EXPECT_EQ(on.size(), want.size()) << i;
        // Ascending order of the map.
        const std::vector<int> keys = keys_of(on);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // Releasing key 60 must send exactly one note off at velocity 0 for each key the note on
        // produced, at the release's offset.
        const auto off = play(c, host, {{9, note_off(60, 3)}});
        EXPECT_EQ(off.size(), want.size()) << i;
        for (const auto& [offset, e] : off)
            EXPECT_TRUE(offset == 9 && e.kind == slot_event::note_off && e.data2 == 0);
    }
}

// The percentage scales the played velocity and the result is clipped to 127. Traced: 100·200% is
// 200, sent as 127; 33·200% is 66; 33·50% is 16.5, truncated to 16; 0% sends velocity 0. Events
// come out grouped by input event and ascending by key within each.
TEST(PluginChorder, VelocityPercentagesAndKeyLimits)
{
    fake_host host;
    plugin_chorder c(&host, nullptr);
    // Key 24 keeps interval 0, key 36 adds an octave up and key 12 adds an octave down.
    c.set_interval(24, 200);
    c.set_interval(36, 0);
    c.set_interval(12, 50);
    play(c, host, {}); // serves the release request of the new keys
    // Key 62 at offset 1 is included to show that every input note gets the whole map at its own
    // offset.
    const auto out = play(c, host, {{0, note_on(60, 100)}, {1, note_on(62, 33)}});
    const std::vector<std::pair<int, slot_event>> want = {{0, note_on(48, 50)}, {0, note_on(60, 127)},
                                                          {0, note_on(72, 0)},  {1, note_on(50, 16)},
                                                          {1, note_on(62, 66)}, {1, note_on(74, 0)}};
    EXPECT_EQ(out, want);

    // "Up 1" on key 120: 132 is out of range and skipped.
    c.choose_chord(2);
    // One empty block after the chord change, so that the block which follows holds only the new
    // chord's notes.
    play(c, host, {});
    EXPECT_EQ(keys_of(play(c, host, {{0, note_on(120, 100)}})), std::vector<int>{120});

    // Everything that is not a note is dropped.
    EXPECT_TRUE(play(c, host,
                     {{0, {slot_event::controller, 0, 7, 100}},
                      {0, {slot_event::pitch_wheel, 0, 0, 64}},
                      {0, {slot_event::program_change, 0, 3, 0}}})
                    .empty());

    // A negative percentage (only a foreign chunk can hold one) gives 1 for note on, 0 for off.
    c.set_interval(24, -50);
    // With key 36 removed, only key 24 at −50 percent remains, so one note on and one note off
    // come out.
    c.remove_interval(36);
    play(c, host, {});
    EXPECT_EQ(play(c, host, {{0, note_on(60, 100)}, {0, note_off(60)}}),
              (std::vector<std::pair<int, slot_event>>{{0, note_on(60, 1)}, {0, note_off(60)}}));
}

// Two identical note ons on channel 0 and one on channel 2 leave nine Maj notes hanging; the chord
// change must release each once, at offset 0, on its own channel, before playing the block's new
// note with the new chord.
TEST(PluginChorder, ChoosingAChordReleasesHangingNotesAndStillPlaysTheBlock)
{
    fake_host host;
    plugin_chorder c(&host, nullptr);
    c.choose_chord(11); // Maj
    play(c, host, {});
    play(c, host, {{0, note_on(60, 100)}, {0, note_on(60, 100)}, {3, note_on(50, 80, 2)}});

    c.choose_chord(1); // Single
    const auto out = play(c, host, {{10, note_on(70, 90)}});
    std::multiset<std::pair<int, int>> released;
    std::vector<std::pair<int, slot_event>> rest;
    for (const auto& [offset, e] : out)
        if (offset == 0 && e.kind == slot_event::note_off)
            released.insert({e.channel, e.data1});
        else
            rest.push_back({offset, e});
    // Key 60 is held twice, so every Maj key on channel 0 appears twice; key 50 on channel 2 gives
    // 50, 54 and 57.
    EXPECT_EQ(released,
              (std::multiset<std::pair<int, int>>{
                  {0, 60}, {0, 60}, {0, 64}, {0, 64}, {0, 67}, {0, 67}, {2, 50}, {2, 54}, {2, 57}}));
    // The note of the block still sounds, with the new chord.
    EXPECT_EQ(rest, (std::vector<std::pair<int, slot_event>>{{10, note_on(70, 90)}}));
    // Released once only.
    EXPECT_TRUE(play(c, host, {}).empty());
}

// Row 19, "Maj 11", is {0,4,7,10,14,17}, which is map keys 24, 28, 31, 34, 38 and 41; adding key 0
// at 150 percent makes seven pairs, the count seen in the chunk text.
TEST(PluginChorder, ChunkRoundTripsAndReplacesTheMap)
{
    fake_host host;
    plugin_chorder c(&host, nullptr);
    c.choose_chord(19); // Maj 11
    c.set_interval(0, 150);
    void* data = nullptr;
    const int size = c.get_chunk(&data, true);
    ASSERT_GT(size, 0);
    const std::string chunk(static_cast<const char*>(data), std::size_t(size));
    // The state's class record, the map's, the count, the pair's record, then key and percent.
    EXPECT_EQ(chunk.rfind("22 serialization::archive 3 0 0 0 0 7 0 0 0 150 24 100 28 100 ", 0), 0u) << chunk;

    plugin_chorder d(&host, nullptr);
    // map_serial must change when a chunk replaces the map, even when the map read in equals the
    // one it replaces.
    const unsigned before = d.map_serial();
    d.set_chunk(const_cast<char*>(chunk.data()), size, false);
    EXPECT_EQ(d.intervals(), c.intervals());
    EXPECT_NE(d.map_serial(), before);
    void* again = nullptr;
    const int size_again = d.get_chunk(&again, false);
    EXPECT_EQ(std::string(static_cast<const char*>(again), std::size_t(size_again)), chunk);

    // Broken chunks change nothing.
    for (const std::string& bad : {std::string("garbage"), chunk.substr(0, chunk.size() / 2),
                                   std::string("22 serialization::archive 3 0 0 0 0 99999999999 0 0")}) {
        d.set_chunk(const_cast<char*>(bad.data()), int(bad.size()), true);
        EXPECT_EQ(d.intervals(), c.intervals());
    }
    // A null pointer with a nonzero size must also leave the map alone.
    d.set_chunk(nullptr, 10, true);
    EXPECT_EQ(d.intervals(), c.intervals());
}

TEST(PluginChorder, HostilePercentagesDoNotOverflow)
{
    fake_host host;
    plugin_chorder c(&host, nullptr);
    // Two pairs at the int extremes: key 24 (unison) at INT_MAX percent and key 25 (a semitone up)
    // at INT_MIN percent.
    const std::string chunk = "22 serialization::archive 3 0 0 0 0 2 0 0 24 2147483647 25 -2147483648\n";
    c.set_chunk(const_cast<char*>(chunk.data()), int(chunk.size()), true);
    ASSERT_EQ(c.intervals().size(), 2u);
    play(c, host, {});
    // Scaling 127 must clip to 127 rather than wrap, and the most negative percentage yields
    // velocity 1, as any negative percentage does for a note on.
    EXPECT_EQ(play(c, host, {{0, note_on(60, 127)}}),
              (std::vector<std::pair<int, slot_event>>{{0, note_on(60, 127)}, {0, note_on(61, 1)}}));
}

// Any race that let a block read a half-replaced map would show up as keys outside 0–127; the gui
// thread cycles through every chord and key.
TEST(PluginChorder, EditsWhileBlocksRunAreSafe)
{
    // The editor and chunk loads replace the map while the audio thread plays it.
    fake_host host;
    plugin_chorder c(&host, nullptr);
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        for (int i = 0; !stop.load(); i = (i + 1) % chord_count) {
            c.choose_chord(i);
            c.set_interval(24 + i % 12, 100);
        }
    });
    for (int block = 0; block < 3000; ++block) {
        const auto out = play(c, host, {{0, note_on(60, 100)}, {100, note_off(60)}});
        for (const auto& e : out)
            ASSERT_TRUE(e.second.data1 >= 0 && e.second.data1 <= 127);
    }
    stop = true;
    gui.join();
}

TEST(PluginChorder, AProgramRecallOnTheAudioThreadNeitherAllocatesNorWaits)
{
    fake_host host;
    plugin_chorder c(&host, nullptr);
    c.choose_chord(11); // Maj
    void* data = nullptr;
    const int size = c.get_chunk(&data, true);
    std::string chunk(static_cast<const char*>(data), std::size_t(size));
    const plugin_chorder::interval_map major = c.intervals();
    c.choose_chord(1);

    std::vector<std::pair<int, slot_event>> out;
    int made = -1;
    std::thread audio([&] {
        // A block is run before counting starts, so work left pending by choose_chord(1) is done
        // first and only the chunk load is counted.
        play(c, host, {});
        allocations = 0;
        counting = true;
        // Called on the audio thread, as a host does when it recalls a program; only allocations
        // on this thread are counted.
        c.set_chunk(chunk.data(), size, true);
        counting = false;
        made = allocations.load();
        out = play(c, host, {{0, note_on(60, 100)}});
    });
    audio.join();
    EXPECT_EQ(made, 0);
    // The recalled chord plays in the very block, and the editor's map shows it.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(c.intervals(), major);

    // An edit made after the recall wins over it, and a broken chunk changes nothing.
    c.set_interval(36, 100);
    std::thread again([&] {
        // The chunk promises three pairs but ends after the first key, so it fails and the map is
        // left alone.
        const std::string bad = "22 serialization::archive 3 0 0 0 0 3 0 0 24";
        c.set_chunk(const_cast<char*>(bad.data()), int(bad.size()), true);
        play(c, host, {});
        out = play(c, host, {{0, note_on(60, 100)}});
    });
    again.join();
    // Maj plus key 36 (an octave up) gives 72 as well, so the earlier edit survived both the
    // recall and the failed load.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 64, 67, 72}));
}

// A state recall loads the stored chunk on the audio thread at every launch: the chord that
// already plays keeps its held notes; another chord releases them.
TEST(PluginChorder, ARecallOfThePlayingChordKeepsItsNotes)
{
    // The chunk holds either Maj, the chord that plays when it is loaded, or Single, a different
    // chord.
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "same chord" : "another chord");
        fake_host host;
        plugin_chorder c(&host, nullptr);
        c.choose_chord(same ? 11 : 1);
        void* data = nullptr;
        const int size = c.get_chunk(&data, true);
        std::string chunk(static_cast<const char*>(data), std::size_t(size));
        c.choose_chord(11); // Maj
        std::vector<std::pair<int, slot_event>> out;
        std::thread audio([&] {
            play(c, host, {});
            play(c, host, {{0, note_on(60, 100)}});
            c.set_chunk(chunk.data(), size, true);
            out = play(c, host, {});
        });
        audio.join();
        // With the same chord nothing is sent; with another, the three Maj notes held from key 60
        // are released.
        EXPECT_EQ(keys_of(out), same ? std::vector<int>{} : (std::vector<int>{60, 64, 67}));
    }
}
