/*
 * Tests engine_feedback, which carries levels, meters, CPU load and song requests between the
 * audio thread, the GUI and a worker. Peak holds keep each channel's largest magnitude until a
 * take returns it and resets it to zero. Index pairs with no record are dropped on write and read
 * back as zero or null. Song requests are routed by visibility to a GUI slot or a worker slot.
 * Each slot is then loaded through caller-supplied entry and loader callbacks.
 */
#include "app/engine_feedback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace tessaro;

TEST(PeakHolds, KeepTheLargestMagnitudeUntilTaken)
{
    engine_feedback fb;
    fb.hold_master_peak(-0.8f, 0.1f);
    fb.hold_master_peak(0.3f, -0.4f);
    // Magnitudes are kept, so -0.8 beats 0.3 on the left, and -0.4 beats 0.1 on the right.
    peak_levels master = fb.take_master_peak();
    EXPECT_FLOAT_EQ(master.left, 0.8f);
    EXPECT_FLOAT_EQ(master.right, 0.4f);
    master = fb.take_master_peak();
    EXPECT_EQ(master.left, 0.0f);
    EXPECT_EQ(master.right, 0.0f);

    fb.hold_track_peak(7, 0.5f, -0.6f);
    fb.hold_track_peak(7, -0.2f, 0.1f);
    fb.hold_track_peak(8, 1.0f, 1.0f); // no such strip
    fb.hold_track_peak(-1, 1.0f, 1.0f);
    peak_levels strip = fb.take_track_peak(7);
    EXPECT_FLOAT_EQ(strip.left, 0.5f);
    EXPECT_FLOAT_EQ(strip.right, 0.6f);
    // Strip 0 stays at zero, which shows the hold for index -1 was not written to index 0.
    EXPECT_EQ(fb.take_track_peak(0).left, 0.0f);
    EXPECT_EQ(fb.take_track_peak(7).right, 0.0f);

    fb.hold_output_peak(7, 2, -0.9f, 0.25f);
    fb.hold_output_peak(7, 3, 1.0f, 1.0f); // no such output
    EXPECT_EQ(fb.take_output_peak(6, 2).left, 0.0f);
    peak_levels output = fb.take_output_peak(7, 2);
    EXPECT_FLOAT_EQ(output.left, 0.9f);
    EXPECT_FLOAT_EQ(output.right, 0.25f);
    EXPECT_EQ(fb.take_output_peak(7, 2).left, 0.0f);
}

TEST(PeakHolds, MetersAreRememberedPerRecord)
{
    engine_feedback fb;
    // The pointer is only compared, never followed, so any distinct non-null address serves as a
    // meter.
    auto* m = reinterpret_cast<meter*>(&fb);
    EXPECT_EQ(fb.strip_meter(3), nullptr);
    fb.set_strip_meter(3, m);
    fb.set_output_meter(2, 1, m);
    fb.set_strip_meter(8, m);
    EXPECT_EQ(fb.strip_meter(3), m);
    EXPECT_EQ(fb.strip_meter(8), nullptr);
    EXPECT_EQ(fb.output_meter(2, 1), m);
    // The output record is keyed by its pair in order: (2, 1) holds the meter, while (1, 2) does
    // not.
    EXPECT_EQ(fb.output_meter(1, 2), nullptr);
}

// Holds from the audio thread and takes from the GUI: no level is invented and the largest is seen.
TEST(PeakHolds, ConcurrentHoldsAndTakesStayBounded)
{
    engine_feedback fb;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 200000; ++i)
            fb.hold_master_peak(static_cast<float>(i % 100) / 100.0f, -0.5f);
        done = true;
    });
    float largest = 0.0f;
    while (!done.load()) {
        peak_levels p = fb.take_master_peak();
        largest = std::max(largest, p.left);
        EXPECT_LE(p.left, 0.99f);
        EXPECT_LE(p.right, 0.5f);
    }
    audio.join();
    // A final take after the join collects any hold left after the last take in the loop.
    largest = std::max(largest, fb.take_master_peak().left);
    EXPECT_FLOAT_EQ(largest, 0.99f);
}

TEST(CpuLoad, SmoothsTowardsTheBlockLoad)
{
    engine_feedback fb;
    EXPECT_EQ(fb.cpu_load(), 0.0f);
    fb.add_cpu_load(1.0f);
    // Each block moves the load a tenth of the way: 0 + 0.1 × (1 − 0) = 0.1, then 0.1 + 0.1 × 0.9
    // = 0.19.
    EXPECT_FLOAT_EQ(fb.cpu_load(), 0.1f);
    fb.add_cpu_load(1.0f);
    EXPECT_FLOAT_EQ(fb.cpu_load(), 0.19f);
    for (int i = 0; i < 200; ++i)
        fb.add_cpu_load(0.5f);
    // After 200 steps toward 0.5, the remaining gap has shrunk by 0.9^200, which is far below
    // 1e-4.
    EXPECT_NEAR(fb.cpu_load(), 0.5f, 1e-4f);
}

namespace
{

// A songlist and a loader that record what was loaded.
struct song_fixture {
    std::map<int, std::wstring> songlist{{0, L"/songs/first.tessaro_project"},
                                         {5, L"/songs/five.tessaro_project"}};
    std::vector<std::wstring> loaded;
    int wakes = 0;
    engine_feedback fb;
    // Counts the wakes, which the tests expect once for each request routed to the worker.
    std::function<void()> wake = [this] { ++wakes; };
    engine_feedback::song_entry entry = [this](int n) {
        auto it = songlist.find(n);
        // A number missing from the list yields an empty path, which the loads must skip.
        return it == songlist.end() ? std::wstring() : it->second;
    };
    engine_feedback::song_loader load = [this](const std::wstring& path) { loaded.push_back(path); };
};

} // namespace

TEST(SongRequests, Routing)
{
    const struct {
        const char* name;
        unsigned n;
        bool busy;
        bool visible;
        int gui;
        int worker;
        int wakes;
    } cases[] = {
        {"visible goes to the GUI", 5, false, true, 5, -1, 0},
        {"hidden goes to the worker", 5, false, false, -1, 5, 1},
        {"127 is the last entry", 127, false, false, -1, 127, 1},
        {"128 and above are ignored", 128, false, false, -1, -1, 0},
        {"huge numbers are ignored", 0xffffffffu, false, true, -1, -1, 0},
        {"rendering or indexing is ignored", 5, true, false, -1, -1, 0},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case keeps pending slots and wake counts from leaking between
        // cases.
        song_fixture f;
        f.fb.request_song(c.n, c.busy, c.visible, f.wake);
        EXPECT_EQ(f.fb.pending_gui_song(), c.gui) << c.name;
        EXPECT_EQ(f.fb.pending_worker_song(), c.worker) << c.name;
        EXPECT_EQ(f.wakes, c.wakes) << c.name;
    }
}

TEST(SongRequests, ANewRequestReplacesThePendingOne)
{
    song_fixture f;
    f.fb.request_song(3, false, false, f.wake);
    // Only one request is pending at a time, so a visible request clears the hidden one.
    f.fb.request_song(5, false, true, f.wake);
    EXPECT_EQ(f.fb.pending_worker_song(), -1);
    EXPECT_EQ(f.fb.pending_gui_song(), 5);
    f.fb.request_song(0, false, false, f.wake);
    EXPECT_EQ(f.fb.pending_gui_song(), -1);
    EXPECT_EQ(f.fb.pending_worker_song(), 0);
}

TEST(SongRequests, WorkerLoadsOnlyWhileTheWindowIsHidden)
{
    song_fixture f;
    f.fb.request_song(5, false, false, f.wake);
    // The first argument allows the load only when true, and until then the request stays queued.
    f.fb.load_pending_song(false, f.entry, f.load); // window visible or missing: stays pending
    EXPECT_TRUE(f.loaded.empty());
    EXPECT_EQ(f.fb.pending_worker_song(), 5);
    f.fb.load_pending_song(true, f.entry, f.load);
    ASSERT_EQ(f.loaded.size(), 1u);
    EXPECT_EQ(f.loaded[0], L"/songs/five.tessaro_project");
    EXPECT_EQ(f.fb.pending_worker_song(), -1);
    f.fb.load_pending_song(true, f.entry, f.load); // nothing pending
    EXPECT_EQ(f.loaded.size(), 1u);
}

TEST(SongRequests, EmptyEntryIsSkippedAndCleared)
{
    song_fixture f;
    f.fb.request_song(9, false, false, f.wake);
    // Song 9 is not in the list, so nothing is loaded, but the request is still consumed.
    f.fb.load_pending_song(true, f.entry, f.load);
    EXPECT_TRUE(f.loaded.empty());
    EXPECT_EQ(f.fb.pending_worker_song(), -1);

    f.fb.request_song(9, false, true, f.wake);
    f.fb.load_gui_song(true, f.entry, f.load);
    EXPECT_TRUE(f.loaded.empty());
    EXPECT_EQ(f.fb.pending_gui_song(), -1);
}

TEST(SongRequests, GuiLoadsOnlyWhileTheWindowIsVisible)
{
    song_fixture f;
    f.fb.request_song(0, false, true, f.wake);
    f.fb.load_gui_song(false, f.entry, f.load);
    EXPECT_EQ(f.fb.pending_gui_song(), 0);
    // The worker reads only its own slot, so the GUI's song 0 is left for load_gui_song.
    f.fb.load_pending_song(true, f.entry, f.load); // the worker does not take the GUI's entry
    EXPECT_TRUE(f.loaded.empty());
    f.fb.load_gui_song(true, f.entry, f.load);
    ASSERT_EQ(f.loaded.size(), 1u);
    EXPECT_EQ(f.loaded[0], L"/songs/first.tessaro_project");
    EXPECT_EQ(f.fb.pending_gui_song(), -1);
}

// A request that arrives while the worker loads is kept for the next run, not cleared with the old one.
TEST(SongRequests, RequestDuringALoadStaysPending)
{
    song_fixture f;
    f.fb.request_song(0, false, false, f.wake);
    f.load = [&](const std::wstring& path) {
        f.loaded.push_back(path);
        // This request is made from inside the loader, so the slot must be cleared before the
        // loader runs, or song 5 would be lost.
        f.fb.request_song(5, false, false, f.wake);
    };
    f.fb.load_pending_song(true, f.entry, f.load);
    EXPECT_EQ(f.fb.pending_worker_song(), 5);
    // Both hidden requests woke the worker, and each one counted once.
    EXPECT_EQ(f.wakes, 2);
}
