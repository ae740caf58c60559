// The clip player's passes: a clip pass is generated once per range, note offs left by a
// refresh end their notes at once, the playlist follows every clip length, and values
// beyond the pages' ranges do not overflow.
#include "clip_player_test_support.h"
#include "seq_test_track.h"

#include "core/engine/midi_file.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

namespace
{


std::vector<int> frames_of(const std::vector<event_row>& rows, int key)
{
    std::vector<int> f;
    for (const auto& r : rows)
        if (std::get<2>(r) == key)
            f.push_back(std::get<0>(r));
    return f;
}

} // namespace

TEST(clip_player_passes, a_clip_on_the_playlist_and_in_clip_mode_plays_once)
{
    player_track t;
    t.mode = 2; // Always
    t.current = 0;
    t.clip(1).set_length(960);
    t.add_note(1, 0, 60, 100, 100);
    t.clip(1).switched_on = true;
    t.list.add_part(0, 1);
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    while (run.frame_base < 1920)
        run.block();
    EXPECT_EQ(frames_of(run.note_ons(), 60), (std::vector<int>{0, 960}));
    EXPECT_EQ(frames_of(run.note_offs(), 60), (std::vector<int>{99, 1059}));
}

TEST(clip_player_passes, a_clip_twice_at_one_start_plays_once_and_another_clip_there_plays_too)
{
    player_track t;
    t.mode = 1; // Off: the playlist alone
    t.clip(1).set_length(960);
    t.add_note(1, 0, 60, 100, 100);
    t.clip(1).events.emplace(10, midi_event(0xB0, 7, 90, 0));
    t.clip(2).set_length(960);
    t.add_note(2, 0, 64, 100, 100);
    t.list.add_part(0, 1)->second.velocity = 50;
    t.list.add_part(0, 1)->second.transpose = 12;
    t.list.add_part(0, 2);
    t.list.add_part(960, 1);
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    while (run.frame_base < 1920)
        run.block();
    // The first part at a start plays with its own velocity; its copy there adds nothing.
    EXPECT_EQ(frames_of(run.note_ons(), 60), (std::vector<int>{0, 960}));
    EXPECT_EQ(frames_of(run.note_offs(), 60), (std::vector<int>{99, 1059}));
    EXPECT_TRUE(frames_of(run.note_ons(), 72).empty());
    EXPECT_EQ(frames_of(run.note_ons(), 64), (std::vector<int>{0}));
    int controllers = 0;
    for (const auto& r : run.events)
        controllers += (std::get<1>(r) & 0xF0) == 0xB0 && std::get<2>(r) == 7;
    EXPECT_EQ(controllers, 2);
}

TEST(clip_player_passes, note_offs_left_by_a_refresh_end_their_notes_at_once_and_never_later)
{
    player_track t;
    t.mode = 0;
    t.clip(0).set_length(3840);
    t.add_note(0, 0, 60, 100, 1000);
    t.add_note(0, 2000, 60, 100, 500); // its note off is due at tick 2499
    block_runner run(t, 100, tick_rate);
    run.time.playing = true;
    run.time.loop_on = true;
    run.time.loop_start = 0.0;
    run.time.loop_length = 2.0;
    run.time.song_position = 2000.0 / 960.0;
    run.block();
    ASSERT_EQ(frames_of(run.note_ons(), 60), (std::vector<int>{0}));

    // A jump back to the start.
    t.player->refresh_locked();
    run.time.song_position = 0.0;
    while (run.frame_base < 3200)
        run.block();
    // The pending off ends the sounding note at the next block; the loop's notes end at
    // tick 999 of each pass and nowhere else.
    EXPECT_EQ(frames_of(run.note_offs(), 60), (std::vector<int>{100, 1099, 3019}));
    EXPECT_EQ(frames_of(run.note_ons(), 60), (std::vector<int>{0, 100, 2020}));
}

TEST(clip_player_passes, a_refresh_drops_the_note_offs_of_notes_not_yet_sent)
{
    player_track t;
    t.mode = 0;
    t.clip(0).set_length(3840);
    t.add_note(0, 0, 60, 100, 100);
    t.grooves.out_delay = 50; // every event 480 ticks late
    block_runner run(t, 100, tick_rate);
    run.time.playing = true;
    run.block();
    t.player->refresh_locked();
    run.time.playing = false;
    for (int i = 0; i < 10; ++i)
        run.block();
    EXPECT_TRUE(run.events.empty());
}

TEST(clip_player_passes, the_playlist_follows_every_change_of_a_clip_length)
{
    temp_folder dir;
    // A file of two bars, one note in each, imported onto a one-bar clip on the playlist.
    event_map two_bars;
    two_bars.emplace(0, midi_event(0x90, 60, 100, 100));
    two_bars.emplace(3840, midi_event(0x90, 62, 100, 100));
    std::string bytes;
    ASSERT_TRUE(midi_file::encode(two_bars, L"Two", bytes));
    write_bytes(dir.dir / "two.mid", bytes);

    player_track t;
    t.mode = 1;
    t.clip(0).set_length(3840);
    t.add_note(0, 0, 60, 100, 100);
    t.list.add_part(0, 0);
    ASSERT_TRUE(t.clip(0).import_midi_file(dir.file("two.mid"), false));
    ASSERT_EQ(t.clip(0).length, 7680);

    // A plain length change, as the clip page writes it.
    t.clip(1).set_length(960);
    t.add_note(1, 1000, 64, 100, 10);
    t.list.add_part(7680, 1);
    t.clip(1).set_length(1920);

    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    while (run.frame_base < 7680 + 1920)
        run.block();
    EXPECT_EQ(frames_of(run.note_ons(), 60), (std::vector<int>{0}));
    EXPECT_EQ(frames_of(run.note_ons(), 62), (std::vector<int>{3840}));
    EXPECT_EQ(frames_of(run.note_ons(), 64), (std::vector<int>{7680 + 1000}));
}

TEST(clip_player_passes, a_part_of_a_huge_clip_plays_where_it_lies)
{
    player_track t;
    t.mode = 1;
    t.clip(0).set_length(2000000000);
    t.add_note(0, 1999999000, 60, 100, 10);
    t.list.add_part(0, 0);
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    run.time.song_position = 1999998000.0 / 960.0;
    while (run.frame_base < 2000)
        run.block();
    EXPECT_EQ(frames_of(run.note_ons(), 60), (std::vector<int>{1000}));
}

TEST(clip_player_passes, out_of_range_percentages_play_at_full_velocity)
{
    struct percent_case {
        const char* what;
        int drum_velocity;
        int part_velocity;
        int part_transpose;
        std::vector<event_row> expected;
    };
    const std::vector<percent_case> cases = {
        {"drum map", 30000000, 100, 0, {{0, 0x90, 60, 127}}},
        {"part velocity", 100, 30000000, 0, {{0, 0x90, 60, 127}}},
        {"both", 30000000, 30000000, 0, {{0, 0x90, 60, 127}}},
        {"transpose far up", 100, 100, 2147483647, {}},
        {"transpose far down", 100, 100, -2147483647, {}},
    };
    for (const auto& c : cases) {
        player_track t;
        t.mode = 1;
        t.clip(0).set_length(960);
        t.add_note(0, 0, 60, 100, 10);
        t.map.velocity[60] = c.drum_velocity;
        auto part = t.list.add_part(0, 0);
        part->second.velocity = c.part_velocity;
        part->second.transpose = c.part_transpose;
        block_runner run(t, 96, tick_rate);
        run.time.playing = true;
        run.block();
        EXPECT_EQ(run.note_ons(), c.expected) << c.what;
    }
}

TEST(clip_player_passes, a_change_of_tempo_and_block_size_holds_from_the_next_block)
{
    // Notes on every quarter, played by a switched-on clip and by a launched voice. One tick is
    // one frame at 120 beats per minute and two at 60: the change at frame 960 (tick 960) moves
    // the later quarters twice as far apart.
    for (const bool live : {false, true}) {
        player_track t;
        t.mode = 2;
        t.current = 5;
        t.clip(0).set_length(3840);
        for (int q = 0; q < 4; ++q)
            t.add_note(0, q * 960, 60 + q, 100, 10);
        t.clip(0).switched_on = !live;
        block_runner run(t, 96, tick_rate);
        run.time.playing = true;
        run.block([&](clip_player& p) {
            if (live)
                p.trigger(true, 0, 0, 60, 100);
        });
        while (run.frame_base < 960)
            run.block();
        run.time.tempo = 60.0;
        run.time.frames = 100;
        while (run.frame_base < 5000)
            run.block();
        std::vector<int> frames;
        for (const auto& r : run.note_ons())
            frames.push_back(std::get<0>(r));
        EXPECT_EQ(frames, (std::vector<int>{0, 960, 2880, 4800})) << (live ? "voice" : "clip mode");
    }
}
