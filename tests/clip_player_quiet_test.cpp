// Blocks in which nothing is due are played without the player lock and without looking at a
// clip. Every case runs two identical tracks block by block, one with those quiet blocks and
// one playing every block in full, and compares every event with its frame and every clip's
// range after each block.
#include "clip_player_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// A track that counts its edits the way the real track does: every time an editor leaves the
// player lock, and every write of a clip's on-flag.
class counting_track : public player_track
{
  public:
    // Bumped when an editor leaves the player lock and on every write of a clip's on-flag. It is
    // the only counter here, so the quiet track can notice edits only through it and through the
    // other fields folded into play_view.
    std::atomic<unsigned> edits{0};

    // Each clip's on-flag adds to edits when written, so the cases that set switched_on directly
    // (from the before hooks, without the lock) still move the count.
    counting_track()
    {
        for (auto& c : clips)
            c->switched_on.count_writes_in(&edits);
    }
    // The plain player_track in the last test does not override this, and its player never has a
    // quiet block.
    bool counts_edits() const override { return true; }
    // Folds the edit count together with the current clip, mode, clip_on and recording_on, so a
    // change to any of them can show in the view the player compares between blocks.
    std::uint64_t play_view() const override
    {
        return pack_view(edits.load(), current, mode, clip_on, recording_on);
    }
    // Counts once per lock exit, so an edit made under the lock raises the count after its changes
    // are in place.
    void player_lock_leaving() override { edits.fetch_add(1); }
};

// One scenario, run on both tracks in the same order. Null before or trigger hooks are skipped by
// the test loop.
struct quiet_case {
    const char* name;
    // Blocks run for each track; each block's events and ranges are compared.
    int blocks;
    // Sets up the clips, groove and playlist, once for each track.
    std::function<void(counting_track&, block_time&)> setup;
    // Before block i: edits and transport changes (jumps, tempo, stop and start).
    std::function<void(counting_track&, block_time&, int)> before;
    // Between begin_block and process_block of block i: notes and launches.
    std::function<void(clip_player&, int)> trigger;
    // The fewest blocks the quiet track must have skipped.
    int min_quiet;
};

// Puts a note at tick 7 and then every step ticks up to length, with the key moving by tick % 12.
// For example, length 1920 and step 211 give ten notes, at 7, 218, ... 1906; the first two have
// keys 67 and 62.
void notes_every(counting_track& t, int clip, int length, int step, int key = 60, int note_length = 30)
{
    t.clip(clip).set_length(length);
    for (int tick = 7; tick < length; tick += step)
        t.add_note(clip, tick, key + tick % 12, 100, note_length);
}

std::vector<quiet_case> cases()
{
    std::vector<quiet_case> c;
    // The loop start of 0.5 and length of 2.25 put both loop ends off whole positions, so the wrap
    // lands mid-block and mid-clip.
    c.push_back({"current clip across loop wraps", 4000,
                 [](counting_track& t, block_time& time) {
                     notes_every(t, 0, 1920, 211);
                     t.mode = 2;
                     time.loop_on = true;
                     time.loop_start = 0.5;
                     time.loop_length = 2.25;
                 },
                 nullptr, nullptr, 3000});
    // Every timing groove is on at once, so many notes are left scheduled past the block that
    // starts them.
    c.push_back({"swing, humanise and delays", 4000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 0, 3840, 120, 48, 200);
                     t.mode = 2;
                     t.grooves.swing_quantize = 4;
                     t.grooves.swing_delay = 40;
                     t.grooves.human_delay = 30;
                     t.grooves.human_length = 20;
                     t.grooves.out_delay = 15;
                     t.add_note(0, 3830, 70, 100, 400); // past the clip end
                 },
                 nullptr, nullptr, 2000});
    c.push_back({"arpeggiator held keys and launches", 5000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 1, 1920, 160);
                     t.clip(1).remote_mode = 3;
                     t.clip(1).remote_sync = 0;
                     t.grooves.arp_octaves = 2;
                     t.grooves.arp_snap = 5;
                     t.mode = 1;
                 },
                 [](counting_track& t, block_time&, int i) {
                     // Edits just ahead of the voice (launched at block 5, 2.56 ticks a block):
                     // an insert, and the removal of the event its cursor points to.
                     pattern_imp& clip = t.clip(1);
                     // Tracks the launched voice's position in the 1920-tick clip. At block 1000,
                     // (995 × 2.56) mod 1920 is 627.2, so the insert lands on tick 633.
                     const int at = int(std::fmod((i - 5) * 2.56, 1920.0));
                     if (i == 1000 || i == 2600)
                         clip.insert_event(at + 6, midi_event(0x90, 75, 80, 30));
                     if (i == 1800 || i == 3500) {
                         // First event at or after at + 3. The end check skips the erase when
                         // nothing lies ahead in the clip.
                         const auto next = clip.events.lower_bound(at + 3);
                         if (next != clip.events.end())
                             clip.erase_events(next, std::next(next));
                     }
                 },
                 [](clip_player& p, int i) {
                     if (i == 5)
                         p.trigger(true, 17, 1, 60, 100);
                     // The release at i % 700 == 650 uses (i - 350) % 5, which is the key played
                     // 350 blocks earlier. At 650 that is 64, the key played at 300.
                     if (i % 700 == 300)
                         p.trigger(false, 40, 1, 64 + i % 5, 90);
                     if (i % 700 == 650)
                         p.trigger(false, 3, 1, 64 + (i - 350) % 5, 0);
                 },
                 3000});
    // Clip 2 starts switched on. The before hook then switches clips on and off, moves the current
    // clip, toggles clip_on and finally sets mode to -1, each mid-run.
    c.push_back({"CLIP mode switches and the current clip", 5000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 0, 1000, 333);
                     notes_every(t, 2, 700, 150);
                     notes_every(t, 5, 2600, 611);
                     t.clip(2).switched_on = true;
                     t.mode = 0;
                 },
                 [](counting_track& t, block_time&, int i) {
                     if (i == 1200)
                         t.clip(5).switched_on = true;
                     if (i == 2500)
                         t.clip(2).switched_on = false;
                     if (i == 3000)
                         t.current = 5;
                     if (i == 3600)
                         t.clip_on = false;
                     if (i == 4100)
                         t.clip_on = true;
                     if (i == 4400)
                         t.mode = -1;
                 },
                 nullptr, 3000});
    // Parts are added and removed while playing; each change must show up at the same block on
    // both tracks.
    c.push_back({"playlist parts, added and removed while playing", 5000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 3, 1500, 250);
                     notes_every(t, 4, 500, 90);
                     t.list.add_part(100, 3);
                     t.list.add_part(1700, 4);
                     t.list.add_part(2000, 3);
                     t.mode = 1;
                 },
                 [](counting_track& t, block_time&, int i) {
                     if (i == 1500)
                         t.list.add_part(5000, 4);
                     if (i == 2500)
                         t.list.remove_part(t.list.parts.begin());
                 },
                 nullptr, 3000});
    c.push_back({"the current clip between its playlist parts and CLIP mode", 6000,
                 [](counting_track& t, block_time& time) {
                     // Blocks that do not start on quarter notes; parts that end one tick
                     // into a quarter note.
                     time.frames = 61;
                     time.tempo = 150.0;
                     notes_every(t, 0, 961, 301);
                     notes_every(t, 3, 1333, 404);
                     // Lays ten parts of clip 0, one every 1920 ticks from 0 to 17280. The part of
                     // clip 3 at 2885 follows.
                     for (int start = 0; start < 18000; start += 1920)
                         t.list.add_part(start, 0);
                     t.list.add_part(2885, 3);
                     t.mode = 0;
                     t.clip_on = true;
                 },
                 nullptr, nullptr, 4000});
    c.push_back({"clip edits while playing", 5000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 0, 3840, 400);
                     t.mode = 2;
                 },
                 [](counting_track& t, block_time&, int i) {
                     pattern_imp& clip = t.clip(0);
                     // Inserted just ahead of the play position, where nothing was due.
                     if (i % 500 == 100)
                         clip.insert_event((i * 5 / 2 + 40) % 3840, midi_event(0x90, 72, 90, 50));
                     // Erasing from the front removes the events the clip's first notes come from
                     // while the voice plays elsewhere.
                     if (i == 2100)
                         clip.erase_events(clip.events.begin(), std::next(clip.events.begin(), 3));
                     // Shortening to 2880 cuts off the last quarter of the clip, so notes past the
                     // new end must stop being played.
                     if (i == 3300)
                         clip.set_length(2880);
                     // Quantizing starts moves events within the clip while it plays.
                     if (i == 4000)
                         clip.quantize_starts();
                     // Commands that swap in a rewritten copy of the events.
                     if (i == 4400) {
                         clip.select_all(true);
                         clip.grid = 3;
                         clip.quantize_selected_notes();
                     }
                     if (i == 4700)
                         clip.delete_doubles();
                 },
                 nullptr, 3000});
    c.push_back({"tempo and block length changes", 5000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 0, 1920, 97);
                     t.mode = 2;
                 },
                 [](counting_track&, block_time& time, int i) {
                     // Both changes take effect at the next begin_block. For example, block 450
                     // sets the tempo to 155 (450 % 77 is 65), and block 650 sets 87 frames (37 +
                     // 50).
                     if (i % 900 == 450)
                         time.tempo = 90.0 + i % 77;
                     if (i % 1300 == 650)
                         time.frames = 37 + i % 100;
                 },
                 nullptr, 3000});
    c.push_back({"transport jumps, stops and starts with a live voice", 5000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 0, 1920, 173);
                     notes_every(t, 6, 960, 240);
                     t.clip(6).remote_mode = 1;
                     t.clip(6).remote_sync = 1;
                     t.mode = 2;
                 },
                 [](counting_track&, block_time& time, int i) {
                     // Jumps the song position between blocks. At block 300 it moves to 1.0 + 6 ×
                     // 0.37 = 3.22.
                     if (i % 1100 == 300)
                         time.song_position = 1.0 + (i % 7) * 0.37;
                     if (i == 2000)
                         time.playing = false;
                     if (i == 2700)
                         time.playing = true;
                 },
                 [](clip_player& p, int i) {
                     // This voice is played at block 10 and released at block 4000, so it lives
                     // through the jumps and the stop and start.
                     if (i == 10)
                         p.trigger(false, 5, 6, 62, 100);
                     if (i == 4000)
                         p.trigger(false, 5, 6, 62, 0);
                 },
                 3000});
    c.push_back({"poly voices with Hold while stopped", 4000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 7, 1440, 200);
                     t.clip(7).remote_mode = 1;
                     t.clip(7).remote_sync = 0;
                     t.clip(7).remote_hold = true;
                     t.clip_on = false;
                 },
                 [](counting_track&, block_time& time, int i) {
                     // With the transport stopped from the first block, only the clip position
                     // moves (see the else branch in the test loop).
                     if (i == 0)
                         time.playing = false;
                 },
                 [](clip_player& p, int i) {
                     if (i % 600 == 20)
                         p.trigger(false, i % 64, 7, 60 + i % 3, 100);
                     // Releases the key played 70 blocks earlier. At block 90, (90 - 70) % 3 is 2,
                     // matching key 62 from block 20.
                     if (i % 600 == 90)
                         p.trigger(false, 1, 7, 60 + (i - 70) % 3, 0);
                 },
                 2000});
    c.push_back({"synced notes while stopped", 3000,
                 [](counting_track& t, block_time&) {
                     notes_every(t, 4, 960, 130);
                     t.clip(4).remote_mode = 1;
                     t.clip(4).remote_sync = 1;
                     t.clip_on = false;
                 },
                 [](counting_track&, block_time& time, int i) {
                     if (i == 0)
                         time.playing = false;
                 },
                 [](clip_player& p, int i) {
                     // A voice in phase with the clip position, started in the middle of a run
                     // of quiet blocks.
                     if (i == 10)
                         p.trigger(false, 3, 4, 60, 100);
                     // The release at i % 450 == 400 ends the same key 62. The note from block 10
                     // is never released, so a voice sounds all the way through.
                     if (i % 450 == 200)
                         p.trigger(false, 21, 4, 62, 100);
                     if (i % 450 == 400)
                         p.trigger(false, 9, 4, 62, 0);
                 },
                 1500});
    return c;
}

// Lists only clips with a non-zero range, as "clip:from..to", so a mismatch prints as readable
// text.
std::string range_text(const clip_player& p)
{
    std::string s;
    for (int c = 0; c < clip_player::clip_count; ++c) {
        const auto [from, to] = p.clip_range(c);
        if (from != 0 || to != 0)
            s += std::to_string(c) + ":" + std::to_string(from) + ".." + std::to_string(to) + " ";
    }
    return s;
}

} // namespace

TEST(clip_player_quiet, quiet_blocks_play_what_full_blocks_play)
{
    for (const quiet_case& k : cases()) {
        SCOPED_TRACE(k.name);
        counting_track quiet_track, full_track;
        // The reference plays every block in full. The other track keeps the default, which allows
        // quiet blocks.
        full_track.player->set_quiet_blocks(false);
        block_time times[2];
        counting_track* tracks[2] = {&quiet_track, &full_track};
        for (int n = 0; n < 2; ++n) {
            times[n].frames = 64;
            times[n].sample_rate = 48000.0;
            times[n].tempo = 120.0;
            times[n].playing = true;
            k.setup(*tracks[n], times[n]);
            // Setup writes straight into the clips and transport, so both players take a full
            // refresh before the first block.
            tracks[n]->player->refresh_locked();
        }
        for (int i = 0; i < k.blocks; ++i) {
            event_map out[2];
            for (int n = 0; n < 2; ++n) {
                counting_track& t = *tracks[n];
                block_time& time = times[n];
                if (k.before)
                    k.before(t, time, i);
                t.player->begin_block(time);
                if (k.trigger)
                    k.trigger(*t.player, i);
                t.player->process_block(out[n]);
                // While stopped, song_position stays put and the clip position moves by advance()
                // instead, which is what stopped voices play against.
                if (time.playing) {
                    bool wrapped = false;
                    time.song_position = time.next_song_position(wrapped);
                } else {
                    time.clip_position += time.advance();
                }
            }
            // Compared after both tracks ran block i, so the first block that differs stops the
            // case.
            ASSERT_EQ(rows(out[0]), rows(out[1])) << "block " << i;
            ASSERT_EQ(range_text(*quiet_track.player), range_text(*full_track.player)) << "block " << i;
        }
        EXPECT_EQ(full_track.player->quiet_block_count(), 0u);
        // Without this, a player that never took a quiet block would pass the comparison above.
        EXPECT_GE(quiet_track.player->quiet_block_count(), std::uint64_t(k.min_quiet));
    }
}

// A source that does not count its edits (edits straight into the clip's map) is played in full.
TEST(clip_player_quiet, a_source_without_an_edit_count_plays_every_block_in_full)
{
    player_track t;
    t.clip(0).set_length(1920);
    t.mode = 2;
    block_runner run(t, 64);
    run.time.playing = true;
    for (int i = 0; i < 300; ++i)
        run.block();
    // Added straight into the clip's map, so no edit count moves. Only a player that looks at the
    // clip in every block can pick it up.
    t.add_note(0, 800, 64, 100, 10);
    for (int i = 0; i < 300; ++i)
        run.block();
    EXPECT_EQ(t.player->quiet_block_count(), 0u);
    // The note added mid-run is still played, and it is the only key, so nothing was lost.
    EXPECT_EQ(run.keys(), std::vector<int>{64});
}
