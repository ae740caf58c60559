// Blocks that come while an edit holds the player lock: they do not wait, their events come at the
// start of the next block that gets the lock, in order, none lost, and their input is recorded
// where it was played. A block waits only when four are owed already.
#include "clip_player_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

constexpr int block_frames = 100;

// Holds a lock on its own thread until released.
class edit_holding
{
  public:
    explicit edit_holding(lock& l)
        : thread([this, &l] {
              l.enter();
              held = true;
              while (!release)
                  std::this_thread::yield();
              l.leave();
              held = false;
          })
    {
        while (!held)
            std::this_thread::yield();
    }
    ~edit_holding() { stop(); }
    void stop()
    {
        release = true;
        if (thread.joinable())
            thread.join();
    }

  private:
    std::atomic<bool> held{false}, release{false};
    std::thread thread;
};

// Runs a call on its own thread and tells whether it sleeps (waits) before it ends.
class on_thread
{
  public:
    explicit on_thread(std::function<void()> call)
        : thread([this, call] {
              tid = pid_t(syscall(SYS_gettid));
              call();
              done = true;
          })
    {
    }
    ~on_thread()
    {
        if (thread.joinable())
            thread.join();
    }
    // Waits until the call has ended or stays asleep; true for asleep. A moment's sleep (an
    // allocator's lock) is not a wait: the thread must be found asleep many times in a row.
    bool waits()
    {
        for (int asleep = 0;;) {
            if (done)
                return false;
            const pid_t t = tid;
            asleep = t != 0 && state_of(t) == 'S' ? asleep + 1 : 0;
            if (asleep >= 200 && !done)
                return true;
            std::this_thread::yield();
        }
    }
    void join() { thread.join(); }

  private:
    static char state_of(pid_t t)
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(t) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    }
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread thread;
};

// A clip of a note every 50 ticks, playing from the song start.
void fill(player_track& t)
{
    t.mode = 0;
    t.current = 0;
    t.clip(0).set_length(3840);
    for (int i = 0; i < 20; ++i)
        t.add_note(0, 50 * i, 40 + i, 100, 20);
}

block_runner playing(player_track& t)
{
    block_runner run(t, block_frames, tick_rate);
    run.time.playing = true;
    return run;
}

} // namespace

TEST(clip_player_held_lock, blocks_under_an_edit_do_not_wait_and_their_events_come_next_in_order)
{
    player_track reference;
    fill(reference);
    block_runner expected = playing(reference);
    for (int i = 0; i < 8; ++i)
        expected.block();

    // Up to four blocks are owed; each number of them gives the same events, the owed ones at the
    // start of the block after the edit.
    for (const int held_blocks : {1, 2, 4}) {
        SCOPED_TRACE(held_blocks);
        player_track t;
        fill(t);
        block_runner run = playing(t);
        run.block();
        {
            edit_holding edit(t.player_lock());
            on_thread blocks([&] {
                for (int i = 0; i < held_blocks; ++i)
                    EXPECT_TRUE(run.block().empty());
            });
            EXPECT_FALSE(blocks.waits());
            edit.stop();
        }
        while (run.frame_base < 8 * block_frames)
            run.block();
        EXPECT_EQ(run.keys(), expected.keys());
        const int late_until = (1 + held_blocks) * block_frames;
        for (std::size_t i = 0; i < run.events.size(); ++i) {
            const int want = std::get<0>(expected.events[i]);
            const int got = std::get<0>(run.events[i]);
            if (want >= block_frames && want < late_until)
                EXPECT_EQ(got, late_until) << "event " << i;
            else
                EXPECT_EQ(got, want) << "event " << i;
        }
        EXPECT_EQ(run.note_offs().size(), expected.note_offs().size());
    }
}

TEST(clip_player_held_lock, a_launch_under_an_edit_starts_its_clip_late_but_starts_it)
{
    player_track t;
    t.clip(3).set_length(960);
    t.clip(3).remote_sync = 0; // starts where it is launched
    t.add_note(3, 0, 64, 100, 10);
    block_runner run(t, block_frames, tick_rate);
    run.block();
    {
        edit_holding edit(t.player_lock());
        on_thread launch(
            [&] { EXPECT_TRUE(run.block([](clip_player& p) { p.trigger(true, 30, 3, 60, 100); }).empty()); });
        EXPECT_FALSE(launch.waits());
        edit.stop();
    }
    const event_map next = run.block();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.begin()->first, 0);
    EXPECT_EQ(run.keys(), std::vector<int>{64});
}

TEST(clip_player_held_lock, a_fifth_block_under_one_edit_waits_for_it)
{
    player_track t;
    fill(t);
    block_runner run = playing(t);
    edit_holding edit(t.player_lock());
    for (int i = 0; i < 4; ++i)
        run.block();
    on_thread fifth([&run] { run.block(); });
    EXPECT_TRUE(fifth.waits());
    edit.stop();
    fifth.join();
    // The owed blocks and the fifth's own, all at its start or after.
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(std::get<0>(run.events.front()), 4 * block_frames);
}

TEST(clip_player_held_lock, notes_played_under_an_edit_are_recorded_where_they_were_played)
{
    // The third block's input: a note at tick 260, recorded where it would be without the edit.
    const auto record = [](bool edited) {
        player_track t;
        t.recording_on = true;
        t.current = 0;
        t.clip(0).set_length(3840);
        block_runner run = playing(t);
        run.block();
        run.block();
        {
            edit_holding edit(t.player_lock());
            if (!edited)
                edit.stop();
            on_thread played([&] {
                t.player->begin_block(run.time);
                event_map input;
                input.emplace(60, midi_event(0x90, 61, 90));
                input.emplace(70, midi_event(0x90, 61, 0));
                t.player->process_block(input);
            });
            EXPECT_FALSE(played.waits());
            edit.stop();
        }
        run.frame_base += block_frames;
        run.time.song_position += run.time.advance();
        run.block();
        std::vector<std::pair<int, int>> notes;
        for (const auto& [tick, e] : t.clip(0).events)
            if (e.is_note_on())
                notes.emplace_back(tick, e.data1());
        return notes;
    };
    const auto expected = record(false);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_GT(expected[0].first, 0);
    EXPECT_EQ(record(true), expected);
}
