// Quiet blocks in a whole project: two identical projects run the same blocks, one with the
// players' quiet blocks and one playing every block in full, while the clips, the playlist,
// the clip switches, the current clip, the groove, the recording and the transport are
// changed through the model as the pages change them. Every track's input after its player
// ran and every clip range must match after every block.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "app/settings_imp.h"
#include "core/engine/track_process.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "platform/utf.h"
#include "tests/stress_run.h"

#include "tests/player_project.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tessaro;

namespace
{

constexpr int quiet_track_count = 6;
constexpr int quiet_frames = 64;

struct quiet_project : test::player_project {
    explicit quiet_project(bool quiet) : player_project(quiet_track_count, quiet_frames)
    {
        for (int n = 0; n < quiet_track_count; ++n)
            player(n).set_quiet_blocks(quiet);
    }

    std::uint64_t quiet_blocks()
    {
        std::uint64_t n = 0;
        for (int t = 0; t < quiet_track_count; ++t)
            n += player(t).quiet_block_count();
        return n;
    }
};

// What the pages do between blocks, by block number.
void edit(quiet_project& q, int i)
{
    project_imp& p = q.project();
    // Just ahead of the play position (tick 51 of the pass), where nothing was due: an edit
    // that does not refresh the player.
    if (i == 700)
        q.track(0).clip(0).insert_event(90, midi_event(0x90, 80, 90, 40));
    if (i == 1100)
        q.track(1).clip(4).switched_on = true;
    if (i == 1500)
        q.track(2).playlist->add_part(4500, 2);
    if (i == 1900)
        q.track(4).current_clip = 0;
    if (i == 2000)
        test::fill_clip(q.track(4).clip(0), 480, 100, 66);
    if (i == 2300)
        q.track(1).groove->out_delay = 10;
    if (i == 2500)
        p.request_position(3.5);
    if (i == 2800)
        p.clip_switch = !p.clip_switch;
    if (i == 3000)
        p.request_tempo(97);
    if (i == 3300) {
        p.set_loop(true);
        p.request_loop_start(1);
        p.set_loop_length(2);
    }
    if (i == 3700)
        q.track(0).clip(0).set_length(1500);
    if (i == 4100)
        p.set_playing(false);
    if (i == 4300)
        p.set_playing(true);
    if (i == 4600) {
        p.select_track(4);
        p.toggle_record();
    }
    // Notes played in while recording are recorded into the current clip.
    if (i >= 4600 && i < 4800 && i % 40 == 0)
        q.track(4).queue_live_event(midi_event(0x90, 70 + i % 5, i % 80 == 0 ? 100 : 0));
    if (i == 4800)
        p.toggle_record();
}

} // namespace

TEST(clip_player_quiet_project, a_project_plays_the_same_with_and_without_quiet_blocks)
{
    quiet_project quiet(true), full(false);
    test::set_up_player_project(quiet);
    test::set_up_player_project(full);
    for (int i = 0; i < 5200; ++i) {
        edit(quiet, i);
        edit(full, i);
        quiet.block();
        full.block();
        ASSERT_EQ(quiet.played(), full.played()) << "block " << i;
    }
    EXPECT_EQ(full.quiet_blocks(), 0u);
    // Most track blocks have nothing due.
    EXPECT_GT(quiet.quiet_blocks(), std::uint64_t(5200 * 4));
}

// Meant for the sanitizer builds: blocks run on one thread, mostly quiet, while another edits
// what they play and reads the clip ranges as the clip editor does. TESSARO_STRESS_SECONDS sets
// the length (1 s).
TEST(clip_player_quiet_project, edits_from_another_thread_meet_quiet_blocks)
{
    quiet_project q(true);
    test::set_up_player_project(q);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, notes{0};
    std::thread audio([&] {
        while (!stop) {
            q.block();
            for (int n = 0; n < quiet_track_count; ++n)
                for (const auto& [frame, e] : q.track(n).engine.get()->track_input)
                    notes += e.is_note_on() ? 1 : 0;
            ++blocks;
        }
    });
    long ranges = 0;
    const test::stress_run run([&] { return blocks > 100 && notes > 0 && ranges > 0; });
    for (int i = 0; run.more(); ++i) {
        track_imp& a = q.track(0);
        pattern_imp& clip = a.clip(0);
        const auto at = clip.insert_event((i * 37) % 1920, midi_event(0x90, 50 + i % 20, 90, 30));
        if (i % 3 == 0)
            clip.erase_events(at, std::next(at));
        q.track(1).clip(4).switched_on = i % 2 == 0;
        q.track(4).current_clip = i % 4 == 0 ? 0 : 5;
        if (i % 50 == 0)
            q.track(2).playlist->add_part((i * 97) % 20000, 1 + i % 2);
        if (i % 70 == 0)
            q.project().refresh_playback();
        for (int n = 0; n < quiet_track_count; ++n) {
            const auto [from, to] = q.track(n).engine.get()->player.clip_range(q.track(n).current_clip);
            ranges += to >= from ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(notes.load(), 0);
    EXPECT_GT(ranges, 0);
    EXPECT_GT(q.quiet_blocks(), 0u);
}
