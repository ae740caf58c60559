// The clip player reads the arrays the clips publish after each edit. Every case runs two
// identical projects block by block on an audio thread, one reading the published arrays and one
// reading the clips' maps, while the editing thread changes the clips between blocks the way the
// pages, undo, loads and the recorder do. Every track's input after its player ran and every clip
// range must match after every block, and the audio thread must allocate nothing.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform.h"
#include "app/settings_imp.h"
#include "core/engine/track_process.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include "tests/allocation_hook.h"
#include "tests/clip_player_test_support.h"
#include "tests/player_project.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tessaro;

namespace
{

constexpr int publish_tracks = 3;
constexpr int publish_frames = 64;

// Allocations made on a thread while it runs a block.
thread_local bool publish_in_block = false;
std::atomic<long> publish_block_allocations{0};
// The comma expression installs the hook during static initialization and yields true, so counting
// is in place before any test runs. Because publish_in_block is thread_local, only the thread
// inside block() has its allocations counted; edits made on the editing thread between blocks are
// not.
const bool publish_hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (publish_in_block)
                ++publish_block_allocations;
        },
    true);

// Wraps a player project so that each player either reads the arrays its clips publish or reads
// the clips' maps; the test builds one of each and feeds both the same setup and edits.
struct publish_project : test::player_project {
    // Only the flag given to set_published_reads differs between the two projects, so any
    // difference in what they play comes from which source the players read.
    explicit publish_project(bool published) : player_project(publish_tracks, publish_frames)
    {
        for (int n = 0; n < publish_tracks; ++n)
            player(n).set_published_reads(published);
    }

    // The flag is set and cleared on whichever thread calls block(), which here is the audio
    // thread, so the count covers exactly the engine's work for one block.
    void block()
    {
        publish_in_block = true;
        player_project::block();
        publish_in_block = false;
    }

    // Events the players put into the tracks' inputs in the last block.
    std::size_t events()
    {
        // The sum covers every track's input after its player ran; the main test adds it up over
        // all blocks to show that the clips kept playing.
        std::size_t n = 0;
        for (int t = 0; t < publish_tracks; ++t)
            n += track(t).engine.get()->track_input.size();
        return n;
    }
};

// Runs blocks on its own thread, one at a time when asked: the editing thread works between them.
class publish_audio_thread
{
  public:
    // runner is the last member declared, so the projects, mutex, condition variable and counters
    // are all constructed before the thread starts run().
    explicit publish_audio_thread(std::vector<publish_project*> projects_)
        : projects(std::move(projects_)), runner([this] { run(); })
    {
    }
    // stop is set under the lock, so run() sees it on its next wake. A block that is already
    // running finishes before run() returns and join() completes.
    ~publish_audio_thread()
    {
        {
            std::lock_guard<std::mutex> g(m);
            stop = true;
        }
        cv.notify_all();
        runner.join();
    }
    // One block of every project; returns when they ran.
    void block()
    {
        std::unique_lock<std::mutex> g(m);
        // asked and done count requested and finished blocks. Waiting until they are equal makes
        // each call run exactly one block and return only after it ends, so edits never overlap a
        // block.
        ++asked;
        cv.notify_all();
        cv.wait(g, [this] { return done == asked; });
    }

  private:
    // The lock is held only while waiting and counting and is dropped while the projects run.
    // Projects run in vector order, so the published project always runs before the maps project
    // within a block.
    void run()
    {
        std::unique_lock<std::mutex> g(m);
        for (;;) {
            cv.wait(g, [this] { return stop || done < asked; });
            if (stop)
                return;
            g.unlock();
            for (publish_project* p : projects)
                p->block();
            g.lock();
            ++done;
            cv.notify_all();
        }
    }

    std::vector<publish_project*> projects;
    std::mutex m;
    std::condition_variable cv;
    long asked = 0, done = 0;
    bool stop = false;
    std::thread runner;
};

// Puts events from tick 5 every step ticks below length, varying the key by tick % 7 and passing
// step / 2 as the fourth argument. For example, length 960 with step 40 gives ticks 5, 45, ...,
// 925, which is 24 events.
void publish_fill(pattern_imp& clip, int length, int step, int key)
{
    clip.set_length(length);
    event_map events;
    for (int tick = 5; tick < length; tick += step)
        events.emplace(tick, midi_event(0x90, key + tick % 7, 100, step / 2));
    clip.set_events(std::move(events));
}

// The first event at or after tick, as a page finds the event it edits.
event_map::iterator publish_event_at(pattern_imp& clip, int tick)
{
    // Returns end() when no event lies at or after tick, so every caller checks for end() before
    // erasing or editing.
    return clip.events.lower_bound(tick);
}

// setup runs once on each project before playback, and edit runs on the editing thread before
// every block with the block index. Both projects get identical calls, so their output must match
// block by block.
struct publish_case {
    const char* name;
    int blocks;
    std::function<void(publish_project&)> setup;
    // Between blocks, on the editing thread: block number.
    std::function<void(publish_project&, int)> edit;
};

std::vector<publish_case> publish_cases()
{
    std::vector<publish_case> c;
    // About 2.6 ticks a block: the clips below turn every few hundred blocks.
    c.push_back({"events inserted, deleted, moved and changed in place while the clip plays", 900,
                 [](publish_project& q) {
                     track_imp& t = q.track(0);
                     publish_fill(t.clip(0), 960, 40, 48);
                     t.clip_mode = 2;
                     publish_fill(q.track(1).clip(2), 700, 90, 60);
                     q.track(1).clip(2).switched_on = true;
                     q.track(1).clip_mode = 0;
                 },
                 [](publish_project& q, int i) {
                     pattern_imp& clip = q.track(0).clip(0);
                     // These conditions also hold at i == 0, so the first block already gets an
                     // insert, an erase, a move and an in-place change. For i == 37 the insert
                     // lands at tick (481 + 20) % 960 = 501.
                     if (i % 37 == 0)
                         clip.insert_event((i * 13 + 20) % 960, midi_event(0x90, 70 + i % 9, 90, 25));
                     if (i % 53 == 0) {
                         // For i == 53 the search starts at tick 371; in the filled clip the first
                         // event there is at 405, unless an inserted event lies between.
                         const auto at = publish_event_at(clip, (i * 7) % 960);
                         if (at != clip.events.end())
                             clip.erase_events(at, std::next(at));
                     }
                     if (i % 61 == 0) {
                         // A drag in the piano roll: the node moves under the player lock.
                         player_guard g(&q.track(0));
                         const auto at = clip.events.lower_bound((i * 11) % 960);
                         if (at != clip.events.end()) {
                             auto node = clip.events.extract(at);
                             // The key wraps within the clip length: an event at 950 moves to (950
                             // + 17) % 960 = 7, behind the play position, rather than past the
                             // end.
                             node.key() = (node.key() + 17) % 960;
                             clip.events.insert(std::move(node));
                         }
                     }
                     if (i % 29 == 0) {
                         // The parameter lane and the event list change events where they are.
                         player_guard g(&q.track(0));
                         const auto at = clip.events.lower_bound((i * 5) % 960);
                         if (at != clip.events.end()) {
                             // The mask keeps data1 within 0 to 127, so 127 wraps to 0. The XOR
                             // flips the muted flag each time the same event is hit.
                             at->second.set_data((at->second.data1() + 1) & 0x7F, 60 + i % 40);
                             at->second.length = 10 + i % 30;
                             at->second.flags ^= midi_event::flag_muted;
                         }
                     }
                     // Track 1's clip plays empty from block 400 until block 640, when it is
                     // refilled with length 500 and step 60, which gives 9 events from tick 5 to
                     // 485.
                     if (i == 400)
                         q.track(1).clip(2).clear_events();
                     if (i == 640)
                         publish_fill(q.track(1).clip(2), 500, 60, 64);
                 }});
    c.push_back({"length changes, clip switches, the current clip and the playlist", 900,
                 [](publish_project& q) {
                     track_imp& t = q.track(0);
                     publish_fill(t.clip(0), 960, 70, 50);
                     publish_fill(t.clip(1), 480, 30, 62);
                     publish_fill(t.clip(2), 1200, 110, 40);
                     t.clip_mode = 0;
                     t.clip(1).switched_on = true;
                     track_imp& u = q.track(1);
                     publish_fill(u.clip(3), 600, 50, 55);
                     u.clip_mode = 1;
                     // Two parts of clip 3 at ticks 0 and 900, so the later length change at block
                     // 600 affects both parts.
                     u.playlist->add_part(0, 3);
                     u.playlist->add_part(900, 3);
                 },
                 [](publish_project& q, int i) {
                     track_imp& t = q.track(0);
                     if (i == 150)
                         t.clip(1).set_length(300);
                     if (i == 260)
                         t.clip(2).switched_on = true;
                     if (i == 330)
                         t.clip(1).switched_on = false;
                     if (i == 420)
                         t.current_clip = 2;
                     // The swap comes after current_clip was set to 2 at block 420, so it moves
                     // the current clip's contents while the clip is playing.
                     if (i == 500)
                         t.swap_clips(0, 2);
                     if (i == 560)
                         t.clip(0).set_length(700);
                     if (i == 600)
                         q.track(1).clip(3).set_length(333);
                     if (i == 700)
                         q.track(1).playlist->add_part(1900, 3);
                     if (i == 780)
                         q.project().request_position(0.25);
                 }});
    c.push_back({"voices launched and played by notes while their clips are edited", 900,
                 [](publish_project& q) {
                     track_imp& t = q.track(0);
                     publish_fill(t.clip(0), 960, 45, 52);
                     t.clip(0).remote_mode = 1;
                     t.clip(0).remote_sync = 0;
                     t.clip_mode = 1;
                     t.pending_launch = 0;
                     t.pending_velocity = 100;
                     track_imp& u = q.track(1);
                     publish_fill(u.clip(0), 960, 80, 48);
                     u.clip(0).remote_mode = 3;
                     u.clip(0).remote_sync = 0;
                     u.groove->arp_octaves = 2;
                     u.groove->arp_snap = 5;
                     u.clip_mode = 1;
                     u.pending_launch = 0;
                     u.pending_velocity = 100;
                 },
                 [](publish_project& q, int i) {
                     pattern_imp& a = q.track(0).clip(0);
                     pattern_imp& b = q.track(1).clip(0);
                     if (i % 31 == 0)
                         a.insert_event((i * 19) % 960, midi_event(0x90, 60 + i % 12, 100, 20));
                     if (i % 47 == 0) {
                         const auto at = publish_event_at(b, (i * 23) % 960);
                         if (at != b.events.end())
                             b.erase_events(at, std::next(at));
                     }
                     if (i == 300)
                         a.set_length(720);
                     // A second launch on track 0 at block 520, at a lower velocity, after its
                     // clip was shortened at block 300.
                     if (i == 520) {
                         q.track(0).pending_launch = 0;
                         q.track(0).pending_velocity = 90;
                     }
                     if (i == 610)
                         b.set_length(500);
                 }});
    c.push_back({"undo, redo, copies, imports and loads", 900,
                 [](publish_project& q) {
                     track_imp& t = q.track(0);
                     publish_fill(t.clip(0), 960, 60, 50);
                     publish_fill(t.clip(4), 960, 25, 66);
                     t.clip_mode = 2;
                 },
                 [](publish_project& q, int i) {
                     track_imp& t = q.track(0);
                     pattern_imp& clip = t.clip(0);
                     if (i == 100) {
                         // Undo states are pushed on both sides of the insert, so the undo at
                         // block 200 and the redo at block 330 each change the clip's events.
                         clip.push_undo();
                         clip.insert_event(400, midi_event(0x90, 90, 100, 50));
                         clip.push_undo();
                     }
                     if (i == 200)
                         clip.undo();
                     if (i == 330)
                         clip.redo();
                     if (i == 420)
                         clip.copy_from(t.clip(4));
                     if (i == 560) {
                         // An import builds the events aside and sets them whole.
                         event_map imported;
                         for (int tick = 0; tick < 960; tick += 33)
                             imported.emplace(tick, midi_event(0x90, 40 + tick % 30, 80, 20));
                         clip.set_events(std::move(imported));
                     }
                     if (i == 700) {
                         // Loading the saved file replaces clip 0 with clip 4's events through the
                         // file path rather than through set_events.
                         const std::wstring file = q.folder.file("publish.tessaro_clip");
                         ASSERT_TRUE(t.clip(4).save_file(file));
                         ASSERT_TRUE(clip.load_file(file));
                     }
                 }});
    c.push_back({"notes and controllers recorded into the playing clip, then edited", 1000,
                 [](publish_project& q) {
                     track_imp& t = q.track(2);
                     publish_fill(t.clip(1), 960, 120, 50);
                     t.current_clip = 1;
                     t.clip_mode = 2;
                     q.project().select_track(2);
                 },
                 [](publish_project& q, int i) {
                     track_imp& t = q.track(2);
                     // Recording starts at block 100 and stops at 600; the live events queued
                     // below fall only between the two toggles.
                     if (i == 100 || i == 600)
                         q.project().toggle_record();
                     // Notes of a few blocks each: every note off empties the held notes.
                     if (i > 100 && i < 600 && i % 17 == 0)
                         t.queue_live_event(midi_event(0x90, 60 + i / 34 % 11, i % 34 == 0 ? 100 : 0));
                     // A controller 1 event every 23 blocks, with value i % 128, so recorded
                     // controllers land alongside the notes.
                     if (i > 100 && i < 600 && i % 23 == 0)
                         t.queue_live_event(midi_event(0xB0, 1, i % 128));
                     if (i > 100 && i < 600 && i % 50 == 0)
                         q.project().idle_plugins();
                     if (i == 350)
                         t.clip(1).insert_event(300, midi_event(0x90, 75, 100, 40));
                     if (i == 650)
                         EXPECT_GT(t.clip(1).events.size(), 20u); // 8 before, and what was recorded
                     if (i == 650)
                         EXPECT_GT(t.clip(1).events.size(), 20u); // 8 before, and what was recorded
                     if (i == 700) {
                         // After recording stops, the first event at or after tick 200 is erased;
                         // in the filled clip that is tick 245, unless a recorded event lies
                         // before it.
                         const auto at = publish_event_at(t.clip(1), 200);
                         if (at != t.clip(1).events.end())
                             t.clip(1).erase_events(at, std::next(at));
                     }
                 }});
    return c;
}

// A track whose clips publish when an editor leaves the player lock, unless told to wait.
class publishing_track : public test::player_track
{
  public:
    // Each clip's switched_on writes also bump edits, and play_view packs edits into the view, so
    // any counted edit changes what the player sees.
    std::atomic<unsigned> edits{0};
    bool publish_on_leave = true;

    publishing_track()
    {
        for (auto& c : clips)
            c->switched_on.count_writes_in(&edits);
    }
    bool counts_edits() const override { return true; }
    bool publishes_clip_events() const override { return true; }
    std::uint64_t play_view() const override
    {
        return pack_view(edits.load(), current, mode, clip_on, recording_on);
    }
    // The count is raised before the lock is left, and player_lock_left publishes the arrays
    // afterwards, so the player can see a new count while the old array is still in place.
    void player_lock_leaving() override { edits.fetch_add(1); }
    void player_lock_left() override
    {
        if (publish_on_leave)
            for (auto& c : clips)
                c->publish_events();
    }
};

} // namespace

// An editor's count reaches the player before the array does: a block in between reads the old
// array. The new one must still be played once it comes, not passed over by quiet blocks.
TEST(clip_events_publish, an_array_published_after_a_block_saw_the_edit_is_played)
{
    publishing_track published, maps;
    maps.player->set_published_reads(false);
    // Two runners with 64-frame blocks: a reads published arrays and b reads the clip's maps.
    test::block_runner a(published, 64), b(maps, 64);
    for (test::block_runner* r : {&a, &b}) {
        publishing_track& t = static_cast<publishing_track&>(r->track);
        t.mode = 2;
        t.clip(0).set_length(1920);
        event_map events;
        for (int tick = 0; tick < 1920; tick += 480)
            events.emplace(tick, midi_event(0x90, 60, 100, 30));
        t.clip(0).set_events(std::move(events));
        r->time.playing = true;
        for (int i = 0; i < 100; ++i)
            r->block();
    }
    // The test needs a long run of quiet blocks before the edit so there are quiet blocks after it
    // that could pass over the late array.
    ASSERT_GT(published.player->quiet_block_count(), 50u);
    // About tick 256 now: a note at 300 is ahead of the play position.
    published.publish_on_leave = false;
    for (publishing_track* t : {&published, &maps}) {
        player_guard g(t);
        // The event is added straight into the map under the guard; with publishing off, only the
        // edit count moves for the published track.
        t->clip(0).events.emplace(300, midi_event(0x90, 72, 100, 30));
    }
    // This block sees the new count with the old array.
    a.block();
    b.block();
    // The array is published only after that block has run.
    published.clip(0).publish_events();
    for (int i = 0; i < 300; ++i) {
        a.block();
        b.block();
    }
    EXPECT_EQ(a.events, b.events);
    const std::vector<int> keys = a.keys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), 72), keys.end());
}

TEST(clip_events_publish, the_published_arrays_play_what_the_clips_hold)
{
    for (const publish_case& pc : publish_cases()) {
        SCOPED_TRACE(pc.name);
        // Both projects are built fresh for each case, so no edits carry over between cases.
        publish_project published(true), maps(false);
        pc.setup(published);
        pc.setup(maps);
        for (publish_project* q : {&published, &maps}) {
            q->project().request_tempo(120);
            q->project().set_playing(true);
            // Both projects get the same tempo, play state and track order before the audio thread
            // starts.
            q->project().rebuild_track_order_locked();
        }
        // audio is declared after the projects, so its destructor joins the thread before the
        // projects are destroyed.
        publish_audio_thread audio({&published, &maps});
        // The first blocks fill the engine's pools.
        for (int i = 0; i < 8; ++i)
            audio.block();
        // The counter is reset after the warm-up blocks, so only blocks under edits must allocate
        // nothing.
        publish_block_allocations = 0;
        std::size_t notes = 0;
        for (int i = 0; i < pc.blocks; ++i) {
            // Both projects receive the same edit before the same block, on this thread, while the
            // audio thread is waiting.
            pc.edit(published, i);
            pc.edit(maps, i);
            audio.block();
            const std::string a = published.played(), b = maps.played();
            ASSERT_EQ(a, b) << "block " << i;
            // Only the published project is counted; its events already equal the maps project's
            // by the check above.
            notes += published.events();
        }
        EXPECT_EQ(publish_block_allocations.load(), 0);
        // The clips played all along.
        EXPECT_GT(notes, std::size_t(pc.blocks / 10));
    }
}
