// The whole main window painted off-screen (996 x 630) with the default skin over a project of 64
// named tracks: a full layout and repaint per page, one GUI tick with every registered meter and
// the CPU meter moving, and the start-up from the skin load to the first painted frame with the
// resident memory after it.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/cpu_meter.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

using namespace tessaro;

namespace
{

void load_default_skin()
{
    load_skin(get_skin(), from_utf8(TESSARO_DATA_DIR), L"Default");
    make_skin_fonts(get_skin(), 0);
}

// Resident memory of this process in MB.
double resident_mb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

struct main_window {
    instance app{L""};
    std::unique_ptr<gui_imp> gui;
    canvas target{size(996, 630)};

    main_window()
    {
        app.imp->create_project();
        for (int n = 0; n < 64; ++n)
            app.imp->project->track_at(n).set_name(L"Track name " + std::to_wstring(n + 1));
        gui = std::make_unique<gui_imp>(nullptr, &app);
        gui->main->set_size(996, 630);
        gui->main->imp().set_canvas(&target);
        gui->root->imp_root().audio_error_pending = false;
        gui->main->on_size();
    }
    ~main_window() { gui.reset(); }

    dialog_imp& frame() { return gui->main->imp(); }
    void show(int page)
    {
        gui->root->imp_root().show_page(page);
        frame().run_frame();
    }
};

void flag_all(widget_imp& w)
{
    w.relayout();
    for (widget_imp* child : w.children())
        flag_all(*child);
}

int count_widgets(const widget_imp& w)
{
    int n = 1;
    for (const widget_imp* child : w.children())
        n += count_widgets(*child);
    return n;
}

void BM_full_repaint(benchmark::State& state)
{
    load_default_skin();
    main_window w;
    w.show(int(state.range(0)));
    widget_imp& root = w.gui->root->imp();
    for (auto _ : state) {
        root.repaint();
        w.frame().paint();
    }
    state.counters["widgets"] = count_widgets(root);
}
BENCHMARK(BM_full_repaint)
    ->ArgName("page")
    ->Arg(13)
    ->Arg(0)
    ->Arg(3)
    ->Arg(9)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond);

void BM_full_layout_and_repaint(benchmark::State& state)
{
    load_default_skin();
    main_window w;
    w.show(int(state.range(0)));
    widget_imp& root = w.gui->root->imp();
    for (auto _ : state) {
        flag_all(root);
        w.frame().layout();
        w.frame().paint();
    }
}
BENCHMARK(BM_full_layout_and_repaint)->ArgName("page")->Arg(13)->Arg(3)->Unit(benchmark::kMillisecond);

// One frame of the 40 ms timer: the tick hands new peaks to every registered meter and the load to
// the CPU meter, then the dialog delivers, lays out and paints what changed. The slot mixer page
// shows the slot outputs' meters as well.
void BM_gui_tick_with_moving_meters(benchmark::State& state)
{
    load_default_skin();
    main_window w;
    w.show(3);
    engine_feedback& fb = w.app.imp->feedback;
    int meters = w.app.imp->cpu_meter_widget ? 1 : 0;
    for (int s = 0; s < engine_feedback::strip_count; ++s)
        meters += fb.strip_meter(s) ? 1 : 0;
    for (int s = 0; s < engine_feedback::slot_count; ++s)
        for (int o = 0; o < engine_feedback::outputs_per_slot; ++o)
            meters += fb.output_meter(s, o) ? 1 : 0;
    int step = 0;
    for (auto _ : state) {
        const float level = float(step % 20) / 20.0f;
        fb.hold_master_peak(level, 1.0f - level);
        for (int s = 0; s < engine_feedback::strip_count; ++s)
            fb.hold_track_peak(s, level, 1.0f - level);
        for (int s = 0; s < engine_feedback::slot_count; ++s)
            for (int o = 0; o < engine_feedback::outputs_per_slot; ++o)
                fb.hold_output_peak(s, o, 1.0f - level, level);
        fb.add_cpu_load(level);
        // Every tick is the CPU text's 21st, so its label changes each time.
        if (w.gui->root->imp_root().cpu)
            w.gui->root->imp_root().cpu->ticks = 20;
        w.frame().run_frame();
        ++step;
    }
    state.counters["meters"] = meters;
}
BENCHMARK(BM_gui_tick_with_moving_meters)->Unit(benchmark::kMicrosecond);

// Start-up as the program runs it, without the window system and the devices: the skin, the
// application object with its project, the main window with every page, and its first frame.
void BM_startup_to_first_frame(benchmark::State& state)
{
    double rss = 0.0;
    for (auto _ : state) {
        load_default_skin();
        main_window w;
        w.frame().run_frame();
        benchmark::DoNotOptimize(w.target.width());
        rss = resident_mb();
    }
    state.counters["resident_MB"] = rss;
}
BENCHMARK(BM_startup_to_first_frame)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
