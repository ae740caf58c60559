// Blocks that find an edit holding a track's player lock play from the copy of the clips and the
// playlist that the last edit left. Two identical projects run the same blocks under the same
// edits, made through the calls the pages make; in one, another thread holds every track's player
// lock during most blocks. Every track's input after its player ran and every clip range must
// match after every block: nothing comes late, nothing is lost.
#include "core/engine/track_process.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include "tests/player_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

using namespace tessaro;

namespace
{

constexpr int track_count = 5;
constexpr int frames = 64;

// Holds the player locks of a project's tracks on its own thread, as an edit does.
class edit_holding
{
  public:
    explicit edit_holding(test::player_project& p)
        : thread([this, &p] {
              for (int n = 0; n < track_count; ++n)
                  p.track(n).player_lock().enter();
              held = true;
              while (!release)
                  std::this_thread::yield();
              for (int n = 0; n < track_count; ++n)
                  p.track(n).player_lock().leave();
          })
    {
        while (!held)
            std::this_thread::yield();
    }
    ~edit_holding()
    {
        release = true;
        thread.join();
    }

  private:
    std::atomic<bool> held{false}, release{false};
    std::thread thread;
};

// One block, with the player locks held by an edit or not.
void block(test::player_project& q, bool under_edit)
{
    if (!under_edit) {
        q.block();
        return;
    }
    edit_holding hold(q);
    q.block();
}

// The comparisons' project, and a clip that the notes played in trigger.
void set_up(test::player_project& q)
{
    test::set_up_player_project(q);
    track_imp& e = q.track(4);
    test::fill_clip(e.clip(6), 960, 100, 62);
    e.clip(6).remote_mode = 2;
    e.clips_changed();
}

// What the pages do between blocks, by block number.
void edit(test::player_project& q, int i)
{
    project_imp& p = q.project();
    if (i == 300)
        q.track(0).clip(0).insert_event(90, midi_event(0x90, 80, 90, 40));
    if (i == 500) {
        q.track(1).clip(4).switched_on = true;
        q.track(1).clip_switches_written();
    }
    if (i == 700)
        q.track(2).playlist->add_part(4500, 2);
    if (i == 800)
        q.track(2).playlist->remove_part(q.track(2).playlist->parts.begin());
    if (i == 900)
        test::fill_clip(q.track(0).clip(0), 960, 60, 66);
    if (i == 1000)
        q.track(0).clip(0).set_length(700);
    if (i == 1100)
        q.track(1).swap_clips(3, 4);
    if (i == 1200)
        p.request_position(2.5);
    if (i == 1300) {
        p.set_loop(true);
        p.request_loop_start(1);
        p.set_loop_length(2);
    }
    if (i == 1400)
        p.request_tempo(97);
    if (i == 1500)
        q.track(3).clip(0).erase_events(q.track(3).clip(0).events.begin(),
                                        std::next(q.track(3).clip(0).events.begin(), 5));
    if (i == 1600)
        p.refresh_playback();
    // Notes played into the clip that notes play, held over edits.
    if (i >= 100 && i < 1700 && i % 90 == 0)
        q.track(4).queue_live_event(midi_event(0x90, 62 + i % 3, i % 180 == 0 ? 100 : 0));
}

} // namespace

TEST(clip_player_published, blocks_under_an_edit_play_what_the_last_edit_left_on_time)
{
    test::player_project held(track_count, frames), free(track_count, frames);
    set_up(held);
    set_up(free);
    // Every block of the held project reads the clips: none is left out as quiet.
    for (int n = 0; n < track_count; ++n)
        held.player(n).set_quiet_blocks(false);
    for (int i = 0; i < 1800; ++i) {
        edit(held, i);
        edit(free, i);
        block(held, i % 4 != 0);
        free.block();
        ASSERT_EQ(held.played(), free.played()) << "block " << i;
    }
    std::uint64_t from_copies = 0;
    for (int n = 0; n < track_count; ++n) {
        EXPECT_EQ(free.player(n).published_block_count(), 0u) << "track " << n;
        from_copies += held.player(n).published_block_count();
    }
    EXPECT_EQ(from_copies, std::uint64_t(1800 - 450) * track_count);
}

// While the project records, the recorder writes the recording track's clip under the lock: a
// block of that track under an edit is owed to the next one, which records its input where it was
// played (and not the owed blocks' own events). The other tracks play from the copy on time, also
// after edits made while recording. Once recording stops, blocks under an edit play the take from
// the copy.
TEST(clip_player_published, a_recording_track_waits_for_the_edit_instead)
{
    test::player_project held(track_count, frames), free(track_count, frames);
    for (auto* q : {&held, &free}) {
        set_up(*q);
        q->project().select_track(0);
        q->project().toggle_record();
    }
    const std::size_t before = free.track(0).clip(0).events.size();
    for (int i = 0; i < 400; ++i) {
        for (auto* q : {&held, &free}) {
            if (i % 40 == 0)
                q->track(0).queue_live_event(midi_event(0x90, 70 + i % 5, i % 80 == 0 ? 100 : 0));
            if (i == 150)
                test::fill_clip(q->track(3).clip(0), 1920, 75, 52);
            if (i == 250)
                q->track(2).playlist->add_part(2400, 1);
        }
        block(held, i % 2 != 0);
        free.block();
        for (int n = 1; n < track_count; ++n)
            ASSERT_EQ(held.track(n).engine.get()->track_input, free.track(n).engine.get()->track_input)
                << "block " << i << ", track " << n;
    }
    EXPECT_EQ(held.player(0).published_block_count(), 0u);
    for (int n = 1; n < track_count; ++n)
        EXPECT_EQ(held.player(n).published_block_count(), 200u) << "track " << n;
    const event_map recorded = free.track(0).clip(0).copy_events();
    EXPECT_EQ(held.track(0).clip(0).copy_events(), recorded);
    EXPECT_GT(recorded.size(), before);

    // An edit of the recording track copies what it changed, not the take, which the copy after
    // recording holds.
    track_imp& recorder = free.track(0);
    const auto current_copy = [&recorder] {
        return recorder.clips_published.acquire(recorder.clip_switch_writes.load());
    };
    recorder.clip(3).insert_event(100, midi_event(0x90, 40, 90, 20));
    EXPECT_EQ(current_copy(), nullptr);
    recorder.clips_published.release();
    free.project().toggle_record();
    const published_clips* after = current_copy();
    ASSERT_NE(after, nullptr);
    const auto count = [after](int clip) {
        const flat_events& e = after->clips[std::size_t(clip)]->events;
        return std::size_t(e.end() - e.begin());
    };
    EXPECT_EQ(count(0), recorded.size());
    EXPECT_EQ(count(3), recorder.clip(3).events.size());
    recorder.clips_published.release();
    // The held project takes the same edit and stops too.
    held.track(0).clip(3).insert_event(100, midi_event(0x90, 40, 90, 20));

    held.project().toggle_record();
    for (int i = 0; i < 300; ++i) {
        block(held, i % 2 != 0);
        free.block();
        // The block after the stop still plays what was owed before it. (The ranges of clips that
        // stopped playing keep what the owed blocks noted last.)
        for (int n = 0; n < track_count && i > 0; ++n)
            ASSERT_EQ(held.track(n).engine.get()->track_input, free.track(n).engine.get()->track_input)
                << "block " << i << ", track " << n;
    }
    EXPECT_GT(held.player(0).published_block_count(), 0u);
}

// An edit made of many calls (a drag step, a track reset, a track read from its file) copies the
// clips once, when it ends, and that copy holds all it changed; blocks under a held lock meanwhile
// play the copy made before it.
TEST(clip_player_published, an_edit_of_many_calls_publishes_once)
{
    test::player_project q(track_count, frames);
    set_up(q);
    track_imp& t = q.track(0);
    const auto serial = [&t] {
        const published_clips* p = t.clips_published.acquire(t.clip_switch_writes.load());
        const std::uint64_t s = p ? p->serial : 0;
        t.clips_published.release();
        return s;
    };
    const auto copied = [&t](int clip) {
        const published_clips* p = t.clips_published.acquire(t.clip_switch_writes.load());
        const flat_events& e = p->clips[std::size_t(clip)]->events;
        const event_map m(e.begin(), e.end());
        t.clips_published.release();
        return m;
    };
    q.block();
    // The block leaves a look at the clips' settings due, which the next edit's guard makes.
    const event_map before = t.clip(0).copy_events();
    const std::uint64_t first = serial();
    {
        publish_scope step(&t);
        t.clip(0).select_all(true);
        t.clip(0).delete_selected(true);
        for (int i = 0; i < 40; ++i)
            t.clip(0).insert_event(i * 24, midi_event(0x90, 50 + i % 7, 90, 20));
        EXPECT_EQ(serial(), first);
        EXPECT_EQ(copied(0), before);
        // A block under a held lock meanwhile plays the copy made before the edit.
        block(q, true);
        EXPECT_EQ(q.player(0).published_block_count(), 1u);
    }
    EXPECT_EQ(serial(), first + 1);
    EXPECT_EQ(copied(0), t.clip(0).copy_events());
    t.reset(false, false);
    EXPECT_EQ(serial(), first + 2);
    EXPECT_TRUE(copied(0).empty());
}

// The copies reuse the room of the copies given up: a copy the audio thread holds is never written
// while it reads it. A reader on its own thread takes copy after copy while every insertion into a
// clip of 2,000 events makes a new one; each copy it reads holds the clip as the insertions up to
// its own left it, in order.
TEST(clip_player_published, copies_read_while_the_edits_reuse_their_room_stay_whole)
{
    test::player_project q(1, frames);
    track_imp& t = q.track(0);
    pattern_imp& clip = t.clip(0);
    constexpr int count = 2000;
    {
        publish_scope once(&t);
        for (int i = 0; i < count; ++i)
            clip.insert_event(i * 10, midi_event(0x90, 40 + i % 40, 100, 5));
    }
    const published_clips* start = t.clips_published.acquire(t.clip_switch_writes.load());
    ASSERT_NE(start, nullptr);
    const std::uint64_t first = start->serial;
    t.clips_published.release();

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            if (const published_clips* p = t.clips_published.acquire(t.clip_switch_writes.load())) {
                const flat_events& e = p->clips[0]->events;
                const std::size_t n = std::size_t(e.end() - e.begin());
                const bool whole = n == count + (p->serial - first) &&
                                   std::is_sorted(e.begin(), e.end(), [](const auto& a, const auto& b) {
                                       return a.first < b.first;
                                   });
                torn += whole ? 0 : 1;
                ++reads;
            }
            t.clips_published.release();
        }
    });
    constexpr int insertions = 300;
    for (int i = 0; i < insertions; ++i)
        clip.insert_event(i * 61 + 5, midi_event(0x90, 90, 80, 3));
    while (reads < 50)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    const published_clips* last = t.clips_published.acquire(t.clip_switch_writes.load());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->serial, first + insertions);
    const flat_events& e = last->clips[0]->events;
    EXPECT_EQ(event_map(e.begin(), e.end()), clip.copy_events());
    t.clips_published.release();
}
