// The clip editor over a clip of 20,000 notes: a paint of the note area and the lane with the view
// at the clip's start and at its end, and one drag step that moves 500 selected notes, with the
// longest hold of the track's player lock during the step.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace tessaro;

namespace
{

constexpr int note_count = 20000;
constexpr int spacing = 96;

struct editor {
    instance app{L""};
    std::unique_ptr<gui_imp> gui;
    canvas target{size(996, 630)};
    gui_pattern_imp* frame = nullptr;

    editor()
    {
        load_skin(get_skin(), from_utf8(TESSARO_DATA_DIR), L"Default");
        make_skin_fonts(get_skin(), 0);
        app.imp->create_project();
        gui = std::make_unique<gui_imp>(nullptr, &app);
        gui->main->set_size(996, 630);
        gui->main->imp().set_canvas(&target);
        gui->root->imp_root().audio_error_pending = false;
        gui->main->on_size();
        gui->root->imp_root().show_page(9);
        pattern_imp& c = clip();
        c.set_length((note_count * spacing / 3840 + 1) * 3840);
        for (int i = 0; i < note_count; ++i)
            c.insert_event(i * spacing, midi_event(0x90, 36 + i % 48, 100, 180));
        frame = &gui->root->imp_root().pattern->imp_pattern();
        app.imp->post_change(22);
        gui->main->imp().run_frame();
    }
    ~editor() { gui.reset(); }
    pattern_imp& clip() { return app.imp->project->current_track().current_clip_ref(); }
};

void BM_paint_note_area_and_lane(benchmark::State& state)
{
    editor e;
    pattern_imp& c = e.clip();
    c.view_start = state.range(0) ? c.length / 960 - 12 : 0;
    gui_pattern_roll& roll = *e.frame->roll;
    gui_pattern_para& lane = *e.frame->para;
    canvas roll_canvas(roll.get_size()), lane_canvas(lane.get_size());
    for (auto _ : state) {
        roll.paint(roll_canvas);
        lane.paint(lane_canvas);
    }
    state.counters["regions"] = double(roll.body_regions.size());
}
BENCHMARK(BM_paint_note_area_and_lane)->ArgName("at_end")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_drag_step_moving_500_notes(benchmark::State& state)
{
    editor e;
    pattern_imp& c = e.clip();
    int n = 0;
    for (auto& [tick, ev] : c.events)
        ev.selected = n++ % 40 == 0; // 500 selected, spread over the clip
    gui_pattern_roll& roll = *e.frame->roll;
    roll.take_snapshot();
    // The longest single hold of the player lock: each call below holds it once.
    double longest_hold_us = 0;
    std::vector<double> step_holds;
    int step = 0;
    for (auto _ : state) {
        const int dt = (++step % 2) ? 240 : 0;
        const auto t0 = std::chrono::steady_clock::now();
        c.delete_selected(true);
        const auto t1 = std::chrono::steady_clock::now();
        longest_hold_us =
            std::max(longest_hold_us, std::chrono::duration<double, std::micro>(t1 - t0).count());
        double step_hold = std::chrono::duration<double, std::micro>(t1 - t0).count();
        for (const auto& [tick, ev] : roll.drag_snapshot) {
            const auto a = std::chrono::steady_clock::now();
            c.insert_event(tick + dt, ev);
            const auto b = std::chrono::steady_clock::now();
            step_hold = std::max(step_hold, std::chrono::duration<double, std::micro>(b - a).count());
        }
        longest_hold_us = std::max(longest_hold_us, step_hold);
        step_holds.push_back(step_hold);
    }
    // The longest hold includes the machine's scheduling; the median hold is the step's own.
    std::sort(step_holds.begin(), step_holds.end());
    state.counters["longest_lock_hold_us"] = longest_hold_us;
    state.counters["median_lock_hold_us"] = step_holds.empty() ? 0 : step_holds[step_holds.size() / 2];
    state.counters["moved"] = double(roll.drag_snapshot.size());
}
BENCHMARK(BM_drag_step_moving_500_notes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
