// The clip player's live voices come from fixed pools: playing notes allocates nothing, and a
// note past the pool takes the oldest voice, whose notes end where the new one starts.
#include "clip_player_test_support.h"
#include "core/engine/event_pool.h"
#include "core/model/groove.h"

#include "tests/allocation_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

thread_local bool counting = false;
std::atomic<long> allocations{0};
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (counting)
                ++allocations;
        },
    true);

constexpr int block_frames = 96;

} // namespace

TEST(clip_player_pool, notes_launches_and_the_arpeggiator_play_without_allocating)
{
    player_track t;
    // Clip 0 plays a voice per note, clip 1 follows held keys, clip 2 arpeggiates them over three
    // octaves, clip 3 is launched.
    const int modes[] = {1, 2, 3, 0};
    for (int c = 0; c < 4; ++c) {
        pattern_imp& clip = t.clip(c);
        clip.set_length(384);
        clip.remote_mode = modes[c];
        clip.remote_sync = 0;
        for (int tick = 0; tick < 384; tick += 48)
            t.add_note(c, tick, 60, 100, 40);
    }
    t.grooves.arp_octaves = 3;
    t.grooves.arp_mode = 3;
    t.grooves.arp_snap = 6;
    block_time time;
    time.frames = block_frames;
    time.sample_rate = tick_rate;
    time.tempo = 120.0;
    time.playing = true;
    event_map out;
    long note_ons = 0, note_offs = 0;
    // A chord of four notes into each clip every 8 blocks, released 5 blocks later; a launch
    // every 16 blocks, stopped 8 blocks later.
    const auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            t.player->begin_block(time);
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 4; ++k) {
                    const int key = 48 + (b / 8 + k * 4) % 36;
                    if (b % 8 == 0)
                        t.player->trigger(false, 10 * k, c, key, 100);
                    else if (b % 8 == 5)
                        t.player->trigger(false, 10 * k, c, 48 + ((b - 5) / 8 + k * 4) % 36, 0);
                }
            if (b % 16 == 0)
                t.player->trigger(true, 0, 3, 60, 100);
            else if (b % 16 == 8)
                t.player->trigger(true, 0, 3, 60, 0);
            t.player->process_block(out);
            for (const auto& [frame, e] : out)
                (e.is_note_off() ? note_offs : note_ons) += 1;
            event_pool::local().recycle(out);
            bool wrapped = false;
            time.song_position = time.next_song_position(wrapped);
        }
    };
    // The first blocks fill the engine's event pool.
    run(64);
    const long before = allocations;
    const long ons_before = note_ons;
    counting = true;
    run(512);
    counting = false;
    EXPECT_EQ(allocations - before, 0);
    EXPECT_GT(note_ons - ons_before, 1000);
}

TEST(clip_player_pool, a_note_past_the_pool_takes_the_oldest_voice_and_ends_its_note)
{
    constexpr int capacity = clip_player::voice_capacity;
    constexpr int notes = capacity + 8;
    struct pool_case {
        const char* name;
        // The clip note i triggers.
        int (*clip)(int i);
    };
    // Many clips: a voice past the pool takes the only voice of another clip, whose trigger goes.
    const pool_case cases[] = {{"voices of one clip", [](int) { return 0; }},
                               {"voices of every clip", [](int i) { return i < 128 ? i : (i - 127) % 128; }}};
    for (const pool_case& c : cases) {
        player_track t;
        for (int n = 0; n < 128; ++n) {
            pattern_imp& clip = t.clip(n);
            clip.set_length(20000);
            clip.remote_mode = 1;
            clip.remote_sync = 0;
            clip.remote_root_key = 64;
            t.add_note(n, 0, 64, 100, 19000);
        }
        block_runner run(t, block_frames, tick_rate);
        // Note i (key i % 128, which the clip plays as that key) starts in block i; all are
        // released after the last.
        for (int i = 0; i < notes; ++i)
            run.block([&](clip_player& p) { p.trigger(false, 0, c.clip(i), i % 128, 100); });
        run.block([&](clip_player& p) {
            for (int i = 0; i < notes; ++i)
                p.trigger(false, 0, c.clip(i), i % 128, 0);
        });
        run.block();

        // The most keys sounding at once, and the note-ons and note-offs of each key.
        std::map<int, int> sounding, ons, offs;
        int now = 0, most = 0, started = 0;
        for (const auto& [frame, status, key, velocity] : run.events) {
            if ((status & 0xF0) != 0x90)
                continue;
            if (velocity > 0) {
                ++ons[key];
                ++started;
                if (sounding[key]++ == 0)
                    most = std::max(most, ++now);
            } else {
                ++offs[key];
                if (--sounding[key] == 0)
                    --now;
            }
        }
        EXPECT_EQ(started, notes) << c.name;
        EXPECT_EQ(most, capacity) << c.name;
        // Never a hanging note: every note that started ended.
        EXPECT_EQ(ons, offs) << c.name;
        // Note i past the pool ends note i - capacity at its own frame, before it starts.
        for (int i = capacity; i < notes; ++i) {
            const int frame = i * block_frames;
            const auto off = std::find(run.events.begin(), run.events.end(),
                                       event_row{frame, 0x90, (i - capacity) % 128, 0});
            const auto on =
                std::find(run.events.begin(), run.events.end(), event_row{frame, 0x90, i % 128, 100});
            EXPECT_TRUE(off != run.events.end() && on != run.events.end() && off < on)
                << c.name << " note " << i;
        }
        EXPECT_EQ(t.player->live_clips(), 0) << c.name;
    }
}

// What a refresh drops (delayed notes not yet played) goes back to the engine's pool at the next
// block instead of being freed by the editing thread, so the pool does not run dry.
TEST(clip_player_pool, a_refresh_gives_what_it_drops_back_to_the_pool)
{
    player_track t;
    t.clip(0).set_length(384);
    for (int tick = 0; tick < 384; tick += 24)
        t.add_note(0, tick, 60 + tick / 24, 100, 200);
    t.mode = 2;
    // Half a quarter late: every block leaves notes scheduled that a refresh drops.
    t.grooves.out_delay = 50;
    block_time time;
    time.frames = block_frames;
    time.sample_rate = tick_rate;
    time.tempo = 120.0;
    time.playing = true;
    event_map out;
    event_pool& pool = event_pool::local();
    std::vector<std::size_t> spares;
    for (int cycle = 0; cycle < 6; ++cycle) {
        for (int b = 0; b < 4; ++b) {
            t.player->begin_block(time);
            t.player->process_block(out);
            pool.recycle(out);
            bool wrapped = false;
            time.song_position = time.next_song_position(wrapped);
        }
        spares.push_back(pool.spare());
        t.player->refresh_locked();
    }
    for (std::size_t c = 2; c < spares.size(); ++c)
        EXPECT_EQ(spares[c], spares[1]) << "cycle " << c;
}
