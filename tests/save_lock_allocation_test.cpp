// Saves and copies of clips and playlists ask the heap for nothing while they hold a track's
// player lock: the engine tries that lock every block, and an allocation can take as long as a
// block.
#include "project_test_support.h"

#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"

#include "tests/allocation_hook.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

// Tells, for the thread that asks, whether another thread could take the lock right now.
class lock_prober
{
  public:
    // The probing thread starts at construction and waits on cv until a lock is handed to it or
    // stop is set.
    lock_prober() : prober([this] { run(); }) {}
    ~lock_prober()
    {
        {
            std::lock_guard<std::mutex> g(m);
            stop = true;
        }
        cv.notify_all();
        prober.join();
    }

    // Hands the lock to the probing thread and blocks until it reports back. Another thread tries
    // the lock, so the answer is true whenever any thread holds it, the asking thread included.
    bool held_elsewhere(lock& l)
    {
        std::unique_lock<std::mutex> g(m);
        probed = &l;
        cv.notify_all();
        cv.wait(g, [this] { return probed == nullptr; });
        return !was_free;
    }

  private:
    void run()
    {
        std::unique_lock<std::mutex> g(m);
        for (;;) {
            cv.wait(g, [this] { return probed != nullptr || stop; });
            if (stop)
                return;
            // A successful try is released at once, so probing never keeps the lock from its
            // owner.
            was_free = probed->try_enter();
            if (was_free)
                probed->leave();
            probed = nullptr;
            cv.notify_all();
        }
    }

    // m guards probed, was_free and stop; probed reset to null signals that a probe finished.
    std::mutex m;
    std::condition_variable cv;
    lock* probed = nullptr;
    bool was_free = true;
    bool stop = false;
    std::thread prober;
};

// Allocations of the watching thread are checked against the watched lock.
thread_local bool watching = false;
lock_prober* prober = nullptr;
lock* watched = nullptr;
long allocations = 0;
long allocations_under_lock = 0;

// Installs the hook during static initialisation; the comma expression only gives the assignment a
// variable to run in.
const bool hooked = (
    tessaro::test::allocation_hook =
        [] {
            if (!watching)
                return;
            // Cleared during the probe, so any allocation the probe itself makes is neither
            // counted nor probed again.
            watching = false;
            ++allocations;
            if (prober->held_elsewhere(*watched))
                ++allocations_under_lock;
            watching = true;
        },
    true);

class save_lock_fixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Track 4 gets three clips of 60 note events and a playlist of 20 parts cycling through
        // them, so each save or copy has real data to handle.
        app = start(folder, std::make_shared<platform_record>());
        project = app->imp->project.get();
        track_imp& t = project->track_at(4);
        t.set_name(L"Watched");
        for (int c = 0; c < 3; ++c) {
            event_map events;
            for (int n = 0; n < 60; ++n)
                events.emplace(n * 60, midi_event(0x90, 40 + n % 40, 90, 50));
            t.clip(c).set_events(std::move(events));
        }
        for (int i = 0; i < 20; ++i)
            t.playlist->add_part(i * 1920, i % 3);
    }

    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

} // namespace

TEST_F(save_lock_fixture, saves_and_copies_allocate_nothing_while_holding_the_player_lock)
{
    track_imp& t = project->track_at(4);
    struct operation {
        const char* what;
        std::function<bool()> run;
    };
    const operation operations[] = {
        {"track file", [&] { return t.save_file(folder.file("t.tessaro_track")).written(); }},
        {"project file", [&] { return project->save_file(folder.file("p.tessaro_project")).written(); }},
        {"clip file", [&] { return t.clip(1).save_file(folder.file("c.tessaro_clip")).written(); }},
        {"MIDI file", [&] { return t.clip(2).export_midi_file(folder.file("c.mid")).written(); }},
        {"clip copy", [&] { return t.clip(0).copy_events().size() == 60; }},
        {"clip undo step",
         [&] {
             t.clip(0).push_undo();
             return t.clip(0).undo_steps.size() == 1;
         }},
    };
    lock_prober probe;
    prober = &probe;
    // Each operation runs on this thread with watching set, so every allocation it makes is probed
    // against track 4's player lock.
    watched = &t.player_lock();
    for (const operation& op : operations) {
        allocations = 0;
        allocations_under_lock = 0;
        watching = true;
        const bool ok = op.run();
        watching = false;
        EXPECT_TRUE(ok) << op.what;
        // At least 60 allocations shows the hook saw the work, so a zero count under the lock
        // can't come from an unhooked run.
        EXPECT_GE(allocations, 60) << op.what;
        EXPECT_EQ(allocations_under_lock, 0) << op.what;
    }
}
