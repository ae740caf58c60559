// The WAV render of 64 bars of the engine benchmark's heavy project to PCM 24 at 48 kHz, the
// master and 16 track files, with the main window off-screen taking the GUI frames the run drives
// (one per 32 blocks, as the render page does). Reports the real-time factor (seconds of audio
// rendered per second) and the share of the run spent in those frames (goal: under 2 %).
#include "heavy_project.h"

#include "app/settings.h"
#include "core/engine/render.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "platform/canvas.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tessaro;

namespace
{

void render_bench_run(benchmark::State& state)
{
    load_skin(get_skin(), from_utf8(TESSARO_DATA_DIR), L"Default");
    make_skin_fonts(get_skin(), 0);
    bench::heavy_project project(256);
    instance& app = *project.app;
    project_imp& p = *app.imp->project;
    // Tracks 15 to 62 send into track 63: 16 tracks reach the master and get a file each.
    for (int t = 15; t < 63; ++t) {
        p.track_at(t).send_targets[0] = 63;
        p.track_at(t).send_thru = false;
    }
    p.clip_switch = true;
    p.rebuild_track_order_locked();
    canvas target{size(996, 630)};
    auto gui = std::make_unique<gui_imp>(nullptr, &app);
    gui->main->set_size(996, 630);
    gui->main->imp().set_canvas(&target);
    gui->root->imp_root().audio_error_pending = false;
    gui->main->on_size();
    gui->root->imp_root().show_page(11);
    dialog_imp& frame = gui->main->imp();
    frame.run_frame();

    render_options o;
    o.format = 3;
    o.sample_rate = 48000;
    o.bars = 64;
    o.to_tracks = true;
    o.block_frames = 256;
    o.destination = from_utf8((project.folder / "render").string());
    double frames_seconds = 0.0, run_seconds = 0.0, audio_seconds = 0.0;
    int files = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const render_result r = render::run(app, o, [&](float percent) {
            const auto f = std::chrono::steady_clock::now();
            (void)percent;
            frame.run_frame();
            frames_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - f).count();
        });
        run_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (r.status != render_status::finished)
            state.SkipWithError("the render failed");
        audio_seconds += double(r.total_frames) / o.sample_rate;
        files = 0;
        for (int t = 0; t < project_imp::track_count; ++t)
            files += p.track_at(t).outputs_to_master();
    }
    state.counters["realtime_factor"] = audio_seconds / run_seconds;
    state.counters["frames_percent"] = 100.0 * frames_seconds / run_seconds;
    state.counters["track_files"] = files;
    gui.reset();
}

} // namespace

BENCHMARK(render_bench_run)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
