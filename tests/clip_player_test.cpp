// The clip player: tick ranges of blocks and loops, playlist and CLIP-mode passes,
// live voices (Poly, Legato, Hold, Arp), groove and drum map.
#include "clip_player_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace tessaro;
using namespace tessaro::test;

namespace
{


// Gives clip 0 the length in ticks, sets clip mode 0 and turns the clip switch on, so the current
// clip (0 by default) plays with the transport.
void play_current(player_track& t, int length)
{
    t.clip(0).set_length(length);
    t.mode = 0;
    t.clip_on = true;
}

// Counts the rows whose data1 equals key; on note_ons() this is how many times that key started.
int count_key(const std::vector<event_row>& rows, int key)
{
    return int(
        std::count_if(rows.begin(), rows.end(), [key](const event_row& r) { return std::get<2>(r) == key; }));
}

} // namespace

// Keys are tick % 128 over ticks 0..959. Since 960 = 7 × 128 + 64, keys 0..63 must start eight
// times and keys 64..127 seven times, whatever the block size.
TEST(clip_player_ticks, every_tick_plays_once_whatever_the_block_length)
{
    struct block_case {
        double rate;
        int frames;
    };
    // 512 frames at 44.1 kHz used to skip tick 88; 16 frames are shorter than one tick.
    for (const block_case c : {block_case{44100.0, 512}, block_case{44100.0, 16}, block_case{48000.0, 64},
                               block_case{96000.0, 333}}) {
        player_track t;
        // A 3840-tick clip does not wrap within the single beat that is played, so each tick is
        // reached at most once.
        play_current(t, 3840);
        for (int tick = 0; tick < 960; ++tick)
            t.add_note(0, tick, tick % 128, 100, 1);
        block_runner run(t, c.frames, c.rate);
        run.time.playing = true;
        // The last whole block may run past beat 1.0, but there are no notes after tick 959, so
        // overshooting adds no events.
        while (run.time.song_position < 1.0)
            run.block();
        std::map<int, int> seen;
        for (const auto& e : run.note_ons())
            ++seen[std::get<2>(e)];
        for (int key = 0; key < 128; ++key)
            EXPECT_EQ(seen[key], key < 960 % 128 ? 8 : 7)
                << "rate " << c.rate << " frames " << c.frames << " key " << key;
        // The total of 960 shows that no tick was skipped and none was played twice across block
        // edges.
        EXPECT_EQ(run.note_ons().size(), 960u) << c.frames;
    }
}

// At tick_rate one frame is one tick. The note at tick 150 falls at frame 50 of the second
// 100-frame block, and the runner adds frame_base 100. A length of 10 puts the note off at start +
// 9.
TEST(clip_player_ticks, event_frames_follow_the_tick_position)
{
    player_track t;
    play_current(t, 3840);
    t.add_note(0, 0, 60, 100, 10);
    t.add_note(0, 150, 61, 100, 10);
    block_runner run(t, 100, tick_rate);
    run.time.playing = true;
    for (int i = 0; i < 3; ++i)
        run.block();
    const std::vector<event_row> expected{
        {0, 0x90, 60, 100}, {9, 0x90, 60, 0}, {150, 0x90, 61, 100}, {159, 0x90, 61, 0}};
    EXPECT_EQ(run.events, expected);
}

// The loop is one beat and the clip is 960 ticks, so both wrap together. Thirty 100-frame blocks
// give 3000 frames, which hold passes starting at 0, 960, 1920 and 2880, each with notes at +0 and
// +10.
TEST(clip_player_loop, passes_after_the_wrap_land_on_their_tick)
{
    player_track t;
    play_current(t, 960);
    t.add_note(0, 0, 60, 100, 5);
    t.add_note(0, 10, 62, 100, 5);
    block_runner run(t, 100, tick_rate);
    run.time.playing = true;
    run.time.loop_on = true;
    run.time.loop_start = 0.0;
    run.time.loop_length = 1.0;
    for (int i = 0; i < 30; ++i)
        run.block();
    std::vector<int> frames;
    for (const auto& e : run.note_ons())
        frames.push_back(std::get<0>(e));
    EXPECT_EQ(frames, (std::vector<int>{0, 10, 960, 970, 1920, 1930, 2880, 2890}));
}

TEST(clip_player_loop, notes_over_the_loop_end_are_cut_and_delays_come_after_the_wrap)
{
    player_track t;
    play_current(t, 3840);
    // Crosses the loop end: ends at tick 3838.
    t.add_note(0, 3800, 60, 100, 480);
    // Forty-five blocks of 96 frames give 4320 frames, which runs past the wrap at 3840.
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    run.time.loop_on = true;
    run.time.loop_length = 4.0;
    for (int i = 0; i < 45; ++i)
        run.block();
    ASSERT_GE(run.note_offs().size(), 1u);
    EXPECT_EQ(std::get<0>(run.note_offs()[0]), 3838);

    // A note delayed past the loop end is heard after the wrap, not lost.
    player_track d;
    play_current(d, 960);
    // With out_delay 10 (96 ticks), the note at tick 950 sounds at 1046 = 960 + 86, after the
    // wrap. The next pass gives 2006. A third would fall at 2966, beyond the 2880 frames of thirty
    // blocks, so only two note-ons are expected.
    d.add_note(0, 950, 64, 100, 5);
    d.grooves.out_delay = 10; // 96 ticks
    block_runner loop(d, 96, tick_rate);
    loop.time.playing = true;
    loop.time.loop_on = true;
    loop.time.loop_length = 1.0;
    for (int i = 0; i < 30; ++i)
        loop.block();
    std::vector<int> frames;
    for (const auto& e : loop.note_ons())
        frames.push_back(std::get<0>(e));
    EXPECT_EQ(frames, (std::vector<int>{960 + 86, 1920 + 86}));
    // Each delayed note-on must still get its own note off.
    EXPECT_EQ(loop.note_offs().size(), frames.size());
}

TEST(clip_player_clip_mode, every_pass_plays_whatever_the_clip_length)
{
    // Frame_base ends at 24 × 128 = 3072. For length 240, key 60 starts at 0, 240 … 2880, which is
    // 13 starts. Key 61 at 239 + 240k is heard for k = 0..11, so 3072 / 240 = 12 whole passes. A
    // length of 1 adds only key 60, because both notes would sit on tick 0.
    for (const int length : {1000, 240, 1}) {
        player_track t;
        play_current(t, length);
        t.add_note(0, 0, 60, 100, 1);
        if (length > 1)
            t.add_note(0, length - 1, 61, 100, 1);
        block_runner run(t, 128, tick_rate);
        run.time.playing = true;
        // Song_position × 960 is the tick count used throughout these tests, where one beat is a
        // 960-tick clip or loop.
        while (run.time.song_position * 960 < 3000)
            run.block();
        std::vector<int> starts;
        for (const auto& e : run.note_ons())
            if (std::get<2>(e) == 60)
                starts.push_back(std::get<0>(e));
        std::vector<int> expected;
        for (int f = 0; f < int(run.frame_base); f += length)
            expected.push_back(f);
        EXPECT_EQ(starts, expected) << length;
        if (length > 1) {
            const int whole_passes = int(run.frame_base / length);
            EXPECT_EQ(count_key(run.note_ons(), 61), whole_passes) << length;
        }
    }
}

TEST(clip_player_clip_mode, automatic_mode_skips_remote_clips_and_switched_clips_replace_the_current)
{
    player_track t;
    // Mode -1 is the mode the test's comments call Automatic. Clip 1 is a switched-on Poly remote
    // clip, clip 2 a plain switched-on clip, and clip 0 the unswitched current clip.
    t.mode = -1;
    t.add_note(0, 0, 60, 100, 10);
    t.add_note(1, 0, 61, 100, 10);
    t.add_note(2, 0, 62, 100, 10);
    t.clip(1).switched_on = true;
    t.clip(1).remote_mode = 1; // Poly: not played in Automatic
    t.clip(2).switched_on = true;
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    run.block();
    // Some clip is switched on, so the unswitched current clip 0 stays silent.
    EXPECT_EQ(run.keys(), (std::vector<int>{62}));

    t.mode = 0;
    t.recording_on = true;
    // The position goes back to tick 0 so the same notes fall in the next block, and the events
    // are cleared so keys() reflects only that block.
    run.time.song_position = 0.0;
    run.events.clear();
    run.block();
    // Standard mode plays the Poly clip; recording adds the current clip.
    EXPECT_EQ(run.keys(), (std::vector<int>{60, 61, 62}));
}

TEST(clip_player_playlist, parts_play_their_tails_and_short_clips)
{
    player_track t;
    t.mode = 1;
    t.clip(0).set_length(3840);
    t.add_note(0, 0, 60, 100, 5);
    t.add_note(0, 3839, 61, 100, 1);
    t.clip(1).set_length(1000);
    t.add_note(1, 990, 62, 100, 5);
    t.clip(2).set_length(240);
    t.add_note(2, 0, 63, 100, 5);
    // The expected frames show add_part taking (start tick, clip index). Clip 1 at tick 0 gives
    // 990. Clip 0 at 1920 gives 1920 and 1920 + 3839 = 5759. Clip 2 at 6000 gives 6000.
    t.list.add_part(1920, 0);
    t.list.add_part(0, 1);
    t.list.add_part(6000, 2);
    t.list.add_part(6000, 2);
    block_runner run(t, 100, tick_rate);
    run.time.playing = true;
    while (run.frame_base < 7000)
        run.block();
    const std::vector<event_row> ons = run.note_ons();
    // The 240-tick clip 2 sounds once in the frames from 6000 to 7000, not once every 240 ticks.
    const std::vector<event_row> expected{{990, 0x90, 62, 100},
                                          {1920, 0x90, 60, 100},
                                          {5759, 0x90, 61, 100},
                                          {6000, 0x90, 63, 100}};
    // The second part of clip 3 at the same start adds nothing.
    EXPECT_EQ(ons, expected);
}

TEST(clip_player_voices, poly_legato_and_hold)
{
    struct step {
        int velocity; // 0: note off
        int key;
    };
    struct voice_case {
        const char* name;
        int mode;
        bool hold;
        std::vector<std::vector<step>> blocks;
        std::vector<int> keys;
    };
    // The transport is stopped, so each 96-frame block moves clip_position by one note of the
    // clip. In the legato case, E at block 1 turns the clip's key 60 at tick 96 into 64, and
    // releasing E returns the tick-192 note to 60. Poly with hold plays all four notes once and
    // stays silent in the sixth block.
    const std::vector<voice_case> cases{
        {"legato C then E, release E, release C",
         2,
         false,
         {{{100, 60}}, {{100, 64}}, {{0, 64}}, {{0, 60}}, {}},
         {60, 64, 60}},
        {"poly without hold stops at the note off", 1, false, {{{100, 60}}, {{0, 60}}, {}, {}, {}}, {60}},
        {"poly with hold plays to the clip end",
         1,
         true,
         {{{100, 60}}, {{0, 60}}, {}, {}, {}, {}},
         {60, 60, 60, 60}},
        {"legato transposes by the trigger key", 2, false, {{{100, 67}}, {}, {{0, 67}}}, {67, 67}},
    };
    for (const auto& c : cases) {
        player_track t;
        pattern_imp& clip = t.clip(5);
        clip.set_length(384);
        clip.remote_mode = c.mode;
        clip.remote_hold = c.hold;
        clip.remote_sens = 0;
        for (int tick : {0, 96, 192, 288})
            t.add_note(5, tick, 60, 100, 10);
        block_runner run(t, 96, tick_rate);
        for (const auto& b : c.blocks)
            run.block([&](clip_player& p) {
                for (const step& s : b)
                    p.trigger(false, 0, 5, s.key, s.velocity);
            });
        // Equal numbers of note-offs and note-ons, and no live clips, show that every voice ended
        // without hanging notes.
        EXPECT_EQ(run.keys(), c.keys) << c.name;
        EXPECT_EQ(run.note_offs().size(), run.note_ons().size()) << c.name;
        EXPECT_EQ(t.player->live_clips(), 0) << c.name;
    }
}

TEST(clip_player_voices, a_stopping_voice_ends_its_notes_after_the_ones_it_started)
{
    player_track t;
    pattern_imp& clip = t.clip(0);
    clip.set_length(960);
    clip.remote_mode = 1;
    clip.remote_sync = 0;
    t.add_note(0, 0, 60, 100, 100);
    t.add_note(0, 50, 62, 100, 100);
    block_runner run(t, 96, tick_rate);
    // Release at frame 60 in the same block cuts both sounding notes there, and their offs follow
    // the order in which the notes started.
    run.block([](clip_player& p) {
        p.trigger(false, 0, 0, 60, 100);
        p.trigger(false, 60, 0, 60, 0);
    });
    const std::vector<event_row> expected{
        {0, 0x90, 60, 100}, {50, 0x90, 62, 100}, {60, 0x90, 60, 0}, {60, 0x90, 62, 0}};
    EXPECT_EQ(run.events, expected);
}

TEST(clip_player_voices, an_unsynced_voice_keeps_events_past_the_clip_end)
{
    player_track t;
    pattern_imp& clip = t.clip(0);
    clip.set_length(96);
    clip.remote_mode = 1;
    clip.remote_sync = 0;
    t.add_note(0, 0, 60, 100, 1);
    t.add_note(0, 95, 61, 100, 1);
    block_runner run(t, 96, tick_rate);
    // The unsynced voice restarts its 96-tick clip every 96 frames counted from frame 50. That
    // gives 50, 145, then 146, 241 and so on. Tick 95 of each pass lands in a later block than the
    // pass start.
    run.block([](clip_player& p) { p.trigger(false, 50, 0, 60, 100); });
    for (int i = 0; i < 3; ++i)
        run.block();
    std::vector<int> frames;
    for (const auto& e : run.note_ons())
        frames.push_back(std::get<0>(e));
    EXPECT_EQ(frames, (std::vector<int>{50, 145, 146, 241, 242, 337, 338}));
}

TEST(clip_player_voices, launch_plays_an_off_clip_and_notes_do_not)
{
    player_track t;
    t.clip(3).set_length(96);
    t.add_note(3, 0, 60, 100, 1);
    block_runner run(t, 96, tick_rate);
    // Clip 3 is not switched on, so a played note (launch false) produces nothing.
    run.block([](clip_player& p) { p.trigger(false, 0, 3, 60, 100); });
    EXPECT_TRUE(run.keys().empty());
    // The launch plays tick 0 here, and the next 96-frame block, being exactly one clip length,
    // plays it again.
    run.block([](clip_player& p) { p.trigger(true, 0, 3, 60, 100); });
    run.block();
    EXPECT_EQ(run.keys(), (std::vector<int>{60, 60}));
    // Out-of-range clips and keys are not acted on.
    run.block([](clip_player& p) {
        p.trigger(true, 0, 128, 60, 100);
        p.trigger(true, 0, -1, 60, 100);
    });
}

namespace
{

// An Arp clip of eight notes of key 60, one per 16th cell, played by held keys.
std::vector<int> arpeggio(player_track& t, const std::vector<int>& held, int blocks = 1)
{
    pattern_imp& clip = t.clip(0);
    clip.set_length(1920);
    clip.remote_mode = 3;
    for (int i = 0; i < 8; ++i)
        t.add_note(0, i * 240, 60, 100, 10);
    // One 1920-frame block covers all eight 240-tick cells. Subtracting 60 turns each note-on into
    // its offset from key 60.
    block_runner run(t, 1920, tick_rate);
    run.block([&](clip_player& p) {
        for (int k : held)
            p.trigger(false, 0, 0, k, 100);
    });
    for (int i = 1; i < blocks; ++i)
        run.block();
    std::vector<int> out;
    for (const auto& e : run.note_ons())
        out.push_back(std::get<2>(e) - 60);
    return out;
}

} // namespace

TEST(clip_player_arp, modes_and_padding)
{
    struct arp_case {
        const char* name;
        int mode, octaves, steps, padding;
        bool reverse, octaves_first;
        std::vector<int> held;
        std::vector<int> played;
    };
    // In the first case, held keys 60 and 64 over two octaves of 12 semitones give 0, 4, 12, 16,
    // repeated over the eight cells. Steps 3 means four steps, and padding picks what fills the
    // steps that have no held key.
    const std::vector<arp_case> cases{
        {"up, 2 octaves of 12", 1, 2, 0, 0, false, false, {60, 64}, {0, 4, 12, 16, 0, 4, 12, 16}},
        {"up, octaves before keys", 1, 2, 0, 0, false, true, {60, 64}, {0, 12, 4, 16, 0, 12, 4, 16}},
        {"down", 2, 2, 0, 0, false, false, {60, 64}, {4, 0, -8, -12, 4, 0, -8, -12}},
        {"up reversed", 1, 1, 0, 0, true, false, {60, 64, 67}, {7, 4, 0, 7, 4, 0, 7, 4}},
        {"up/down", 3, 1, 0, 0, false, false, {60, 64, 67}, {0, 4, 7, 7, 4, 0, 0, 4}},
        {"down/up", 4, 1, 0, 0, false, false, {60, 64}, {4, 0, 0, 4, 4, 0, 0, 4}},
        {"as played", 0, 1, 0, 0, false, false, {67, 60}, {7, 0, 7, 0, 7, 0, 7, 0}},
        {"4 steps, 2 keys, pause", 1, 1, 3, 0, false, false, {60, 64}, {0, 4, 0, 4}},
        {"4 steps, repeat first", 0, 1, 3, 1, false, false, {60, 64}, {0, 4, 0, 0, 0, 4, 0, 0}},
        {"4 steps, repeat last", 0, 1, 3, 2, false, false, {60, 64}, {0, 4, 4, 4, 0, 4, 4, 4}},
        {"4 steps, cycle", 0, 1, 3, 4, false, false, {60, 64}, {0, 4, 4, 0, 0, 4, 4, 0}},
        {"2 steps drop the oldest", 0, 1, 1, 0, false, false, {60, 62, 64}, {2, 4, 2, 4, 2, 4, 2, 4}},
    };
    for (const auto& c : cases) {
        player_track t;
        t.grooves.arp_mode = c.mode;
        t.grooves.arp_octaves = c.octaves;
        t.grooves.arp_semitones = 12;
        t.grooves.arp_steps = c.steps;
        t.grooves.arp_padding = c.padding;
        t.grooves.arp_reverse = c.reverse;
        t.grooves.arp_octaves_first = c.octaves_first;
        EXPECT_EQ(arpeggio(t, c.held), c.played) << c.name;
    }
}

TEST(clip_player_arp, legato_padding_lengthens_and_velocity_sens_mixes)
{
    player_track t;
    // Padding 5 holds the single note over the three unused steps. Its 10-tick length becomes 4 ×
    // 10, ending at frame 39.
    t.grooves.arp_steps = 3; // 4 steps
    t.grooves.arp_padding = 5;
    t.grooves.arp_octaves = 1;
    t.grooves.arp_velocity_sens = 50;
    pattern_imp& clip = t.clip(0);
    clip.set_length(1920);
    clip.remote_mode = 3;
    clip.remote_sens = 0;
    t.add_note(0, 0, 60, 100, 10);
    block_runner run(t, 960, tick_rate);
    run.block([](clip_player& p) { p.trigger(false, 0, 0, 60, 20); });
    ASSERT_EQ(run.note_ons().size(), 1u);
    // Velocity sens 50 mixes the clip velocity 100 with the trigger velocity 20.
    EXPECT_EQ(std::get<3>(run.note_ons()[0]), 60); // (100 + 20) / 2
    ASSERT_EQ(run.note_offs().size(), 1u);
    EXPECT_EQ(std::get<0>(run.note_offs()[0]), 39); // three pads: 10 x 4 - 1
}

TEST(clip_player_arp, play_like_clip_switched_on_mid_run_stays_in_range)
{
    player_track t;
    t.grooves.arp_octaves = 1;
    pattern_imp& clip = t.clip(0);
    clip.set_length(960);
    clip.remote_mode = 3;
    clip.remote_sync = 0;
    // At first the clip has only a note at tick 720, which is cell 3 of the 240-tick cells.
    t.add_note(0, 720, 60, 100, 10);
    block_runner run(t, 960, tick_rate);
    run.block([](clip_player& p) {
        p.trigger(false, 0, 0, 60, 100);
        p.trigger(false, 0, 0, 64, 100);
    });
    // The step counter now stands at cell 3; back at cell 3 of the next pass it moves by 0,
    // and a note at cell 0 moves it by -3.
    t.add_note(0, 0, 60, 100, 10);
    t.grooves.arp_like_clip = true;
    for (int i = 0; i < 4; ++i)
        run.block();
    for (int key : run.keys())
        EXPECT_TRUE(key == 60 || key == 64) << key;
    // The first block plays one note (tick 720). Each of the four later blocks plays two (ticks 0
    // and 720), giving 9.
    EXPECT_EQ(run.keys().size(), 9u);
}

TEST(clip_player_groove, swing_humanise_accents_and_drum_map)
{
    player_track t;
    play_current(t, 3840);
    for (int i = 0; i < 4; ++i)
        t.add_note(0, i * 240, 60 + i, 100, 100);
    // Swing acts on the second and fourth notes (ticks 240 and 720). Delay 50 of a 240-tick cell
    // is +120. Velocity 100 becomes 50, and length 100 becomes 50, so the off comes at +49.
    t.grooves.swing_quantize = 3; // 240 ticks
    t.grooves.swing_first = 2;
    t.grooves.swing_interval = 2;
    t.grooves.swing_delay = 50;
    t.grooves.swing_velocity = 50;
    t.grooves.swing_length = 50;
    block_runner run(t, 1920, tick_rate);
    run.time.playing = true;
    run.block();
    const std::vector<event_row> expected{
        {0, 0x90, 60, 100},   {99, 0x90, 60, 0},  {240 + 120, 0x90, 61, 50}, {240 + 120 + 49, 0x90, 61, 0},
        {480, 0x90, 62, 100}, {579, 0x90, 62, 0}, {720 + 120, 0x90, 63, 50}, {720 + 120 + 49, 0x90, 63, 0}};
    std::vector<event_row> sorted = run.events;
    // Stable sorting by frame alone keeps the player's order among events on the same frame.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const event_row& a, const event_row& b) { return std::get<0>(a) < std::get<0>(b); });
    EXPECT_EQ(sorted, expected);

    // Muted notes do not sound; accents, drum-map velocity, mute, output key and channel apply.
    player_track d;
    play_current(d, 3840);
    d.add_note(0, 0, 36, 100, 10, midi_event::flag_muted);
    d.add_note(0, 10, 38, 100, 10, midi_event::flag_accented);
    d.add_note(0, 20, 40, 100, 10);
    d.add_note(0, 30, 42, 100, 10);
    d.grooves.accent_velocity = 120;
    d.grooves.accent_transpose = 1; // 38 -> 39
    d.map.velocity[38] = 50;
    d.map.key_out[39] = 200; // clamped to 127
    d.map.channel[127] = 9;
    d.map.mute[40] = true;
    d.grooves.out_velocity = 200;
    block_runner drums(d, 96, tick_rate);
    drums.time.playing = true;
    drums.block();
    // Accented key 38 plays with velocity 120 and becomes key 39. Key_out maps 39 to 200, which is
    // clamped to 127, and channel[127] = 9 gives status 0x99. Key 36 is silenced by its flag and
    // key 40 by the map. Key 42 reaches 127 through out_velocity 200.
    const std::vector<event_row> played{{10, 0x99, 127, 120}, {30, 0x90, 42, 127}};
    EXPECT_EQ(drums.note_ons(), played);
}

TEST(clip_player_groove, seeded_humanise_repeats_and_stays_in_range)
{
    const auto run_once = [](std::uint32_t seed) {
        player_track t;
        play_current(t, 3840);
        for (int i = 0; i < 16; ++i)
            t.add_note(0, i * 240, 60, 64, 100);
        t.grooves.human_delay = 50;
        t.grooves.human_velocity = 10;
        t.grooves.human_length = 100;
        t.player->seed(seed);
        block_runner run(t, 3840, tick_rate);
        run.time.playing = true;
        run.block();
        run.block();
        return run.events;
    };
    const auto a = run_once(7);
    EXPECT_EQ(a, run_once(7));
    EXPECT_NE(a, run_once(8));
    std::multimap<int, event_row> by_start;
    int n = 0;
    for (const auto& e : a) {
        // Note offs (velocity 0) are skipped. The n-th note-on is then compared with its
        // unhumanised start at 240 × n, which holds only while each delay is shorter than the
        // 240-tick spacing.
        if (std::get<3>(e) == 0)
            continue;
        const int offset = std::get<0>(e) - 240 * n++;
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, 58); // (r % 50) x 120 / 100
        // Human_velocity 10 keeps velocity 64 within 54..74.
        EXPECT_GE(std::get<3>(e), 54);
        EXPECT_LE(std::get<3>(e), 74);
    }
    EXPECT_EQ(n, 32);
}

TEST(clip_player_groove, divisors_and_indexes_from_files_are_guarded)
{
    player_track t;
    play_current(t, 960);
    t.clip(0).length = 0; // as a damaged file could leave it
    t.add_note(0, 0, 60, 100, 10);
    t.grooves.swing_quantize = 40;
    t.grooves.swing_interval = 0;
    t.grooves.human_delay = 0;
    t.grooves.human_length = 0;
    t.grooves.human_velocity = -3;
    t.grooves.arp_snap = 99;
    t.grooves.arp_mode = 42;
    t.grooves.arp_octaves = 0;
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    for (int i = 0; i < 4; ++i)
        run.block();
    // Even with a zero-length clip and these groove values, clip 0 still yields note-ons.
    EXPECT_FALSE(run.note_ons().empty());

    t.clip(1).set_length(960);
    t.clip(1).remote_mode = 3;
    t.add_note(1, 0, 60, 100, 10);
    t.grooves.swing_interval = -5;
    // This Arp block runs with a negative swing interval alongside the other values set above.
    run.block([](clip_player& p) { p.trigger(false, 0, 1, 60, 100); });
    run.block();
}

TEST(clip_player_refresh, a_jump_flushes_note_offs_and_drops_what_can_no_longer_play)
{
    player_track t;
    play_current(t, 3840);
    t.add_note(0, 0, 60, 100, 500);
    block_runner run(t, 96, tick_rate);
    run.time.playing = true;
    run.block();
    // Jump back to the start: the pending note off is sent at once and nothing hangs.
    run.time.song_position = 2.0;
    run.block();
    ASSERT_EQ(run.note_offs().size(), 1u);
    EXPECT_EQ(std::get<0>(run.note_offs()[0]), 96);

    // A refresh keeps pending note offs and drops the rest.
    t.grooves.out_delay = 50;
    run.time.song_position = 0.0;
    run.block();
    t.player->refresh_locked();
    run.time.song_position = 0.1;
    for (int i = 0; i < 20; ++i)
        run.block();
    EXPECT_EQ(run.note_ons().size(), 1u);
}
