// The playlist page over 64 lanes of 200 parts each: a paint of the page at zoom 3 and 64, and one
// drag step that moves 300 selected parts, with the longest hold of the track's player lock during
// the step.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/project/gui_playlist.h"
#include "gui/project/gui_playlist_imp.h"
#include "gui/project/gui_playlist_track.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/lock.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace tessaro;

namespace
{

// Each of the 64 lanes gets this many parts in the constructor, so the page shows 12,800 parts in
// all.
constexpr int parts_per_lane = 200;

// Builds the whole application off-screen: it loads the skin and its fonts, fills a project,
// creates the GUI painting into target, shows the page and runs one frame so every benchmark
// starts from a painted page.
struct playlist_view {
    instance app{L""};
    std::unique_ptr<gui_imp> gui;
    canvas target{size(996, 630)};
    gui_playlist_imp* page = nullptr;

    playlist_view()
    {
        load_skin(get_skin(), from_utf8(TESSARO_DATA_DIR), L"Default");
        make_skin_fonts(get_skin(), 0);
        app.imp->create_project();
        project_imp& p = *app.imp->project;
        for (int t = 0; t < 64; ++t) {
            track_imp& track = p.track_at(t);
            // Clip c gets 960 times 1 + c % 4: clips 0 and 4 get 960, clips 3 and 7 get 3840.
            for (int c = 0; c < 8; ++c)
                track.clip(c).set_length(960 * (1 + c % 4));
            // Parts are 1920 apart, and each lane is shifted by (t % 4) * 240, so track 5's third
            // part starts at 2 * 1920 + 240 = 4080.
            for (int i = 0; i < parts_per_lane; ++i)
                track.playlist->parts.emplace(i * 1920 + (t % 4) * 240, playpart(i % 8));
        }
        // Runs after every lane is filled, so the length it computes covers all 12,800 parts.
        p.update_song_length();
        gui = std::make_unique<gui_imp>(nullptr, &app);
        gui->main->set_size(996, 630);
        gui->main->imp().set_canvas(&target);
        gui->root->imp_root().audio_error_pending = false;
        gui->main->on_size();
        gui->root->imp_root().show_page(10);
        // Taken only after show_page, from the root's playlist widget.
        page = &gui->root->imp_root().playlist->imp_playlist();
        app.imp->post_change(23);
        gui->main->imp().run_frame();
    }
    // Members are destroyed in reverse order, which would free target before gui, so the GUI is
    // released first while its canvas still exists.
    ~playlist_view() { gui.reset(); }
    // Posts the same change and runs one frame, so edits to the model, such as zoom and scroll,
    // reach the page.
    void frame()
    {
        app.imp->post_change(23);
        gui->main->imp().run_frame();
    }
};

void BM_paint_playlist_page(benchmark::State& state)
{
    playlist_view v;
    v.app.imp->project->playlist_zoom = int(state.range(0));
    v.app.imp->project->playlist_scroll = 40;
    // One frame applies the new zoom and scroll before timing, so each timed pass is just a
    // repaint and a frame.
    v.frame();
    widget& page = *v.gui->root->imp_root().playlist;
    for (auto _ : state) {
        page.repaint();
        v.gui->main->imp().run_frame();
    }
    state.counters["lanes_shown"] = double(v.page->rows->rows().child_count());
}
BENCHMARK(BM_paint_playlist_page)->ArgName("zoom")->Arg(3)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_drag_step_moving_300_parts(benchmark::State& state)
{
    playlist_view v;
    track_imp& track = v.app.imp->project->track_at(0);
    auto& parts = track.playlist->parts;
    // These 200 parts sit at i * 1920 + 960, halfway between track 0's own parts at i * 1920, so
    // the lane holds 400 parts.
    for (int i = 0; i < 200; ++i)
        parts.emplace(i * 1920 + 960, playpart(1));
    int n = 0;
    for (auto& [start, part] : parts)
        part.selected = n++ < 300;
    gui_playlist_track lane(v.page, 0);
    lane.capture_selection();
    // A second thread takes the player lock as the engine does and records the longest wait.
    std::atomic<bool> stop{false};
    std::vector<long long> waits;
    // Capacity is 4,194,304 entries, and the thread stops recording once it is full, so push_back
    // never reallocates during the run.
    waits.reserve(1 << 22);
    std::thread engine([&] {
        while (!stop.load()) {
            const auto a = std::chrono::steady_clock::now();
            track.player_lock().enter();
            const auto b = std::chrono::steady_clock::now();
            track.player_lock().leave();
            if (waits.size() < waits.capacity())
                waits.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
            std::this_thread::yield();
        }
    });
    std::vector<double> holds;
    int step = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Odd steps pass 960 and even steps pass 0.
        lane.move_selection((++step % 2) ? 960 : 0);
        const auto t1 = std::chrono::steady_clock::now();
        // Times the whole move_selection call in microseconds, not only the time the lock was
        // held.
        holds.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    stop = true;
    // The waits are read only after join, so the two threads never touch the vector at once.
    engine.join();
    std::sort(holds.begin(), holds.end());
    state.counters["moved"] = double(lane.move_buffer.size());
    // The longest wait includes the machine's scheduling; the 99.9th percentile is the step's own.
    std::sort(waits.begin(), waits.end());
    // Waits are kept in nanoseconds, so dividing by 1000 gives microseconds.
    state.counters["longest_lock_wait_us"] = waits.empty() ? 0 : double(waits.back()) / 1000.0;
    state.counters["p999_lock_wait_us"] =
        waits.empty() ? 0 : double(waits[waits.size() * 999 / 1000]) / 1000.0;
    state.counters["median_step_us"] = holds.empty() ? 0 : holds[holds.size() / 2];
}
BENCHMARK(BM_drag_step_moving_300_parts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
