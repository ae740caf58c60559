// The clip editor over a clip of 20,000 notes: a paint of the note area and the lane with the view
// at the clip's start and at its end, and one drag step over 500 selected notes (a move, a resize,
// a velocity and length drag), with the longest hold of the track's player lock during the step.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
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

// Times the holds of the track's player lock that a clip's edits make: the clip reaches its track
// through this link. The copy the player reads is published when the step's scope ends, inside
// release_publishing, which holds the lock for it once.
class timed_link : public track_link
{
  public:
    explicit timed_link(track_link& track_) : track(track_) {}

    lock& player_lock() override { return track.player_lock(); }
    void refresh_player() override { track.refresh_player(); }
    void set_clips_changed() override { track.set_clips_changed(); }
    void set_clips_changed_in_block() override { track.set_clips_changed_in_block(); }
    bool lock_clip_remote() const override { return track.lock_clip_remote(); }
    bool project_recording() const override { return track.project_recording(); }
    void update_song_length() override { track.update_song_length(); }
    void player_entered() override
    {
        if (depth++ == 0)
            entered = std::chrono::steady_clock::now();
        track.player_entered();
    }
    void player_changed(const void* what) override { track.player_changed(what); }
    void player_lock_leaving() override
    {
        track.player_lock_leaving();
        if (--depth == 0)
            held(entered);
    }
    void clip_recorded() override { track.clip_recorded(); }
    void hold_publishing() override { track.hold_publishing(); }
    void release_publishing() override
    {
        const auto a = std::chrono::steady_clock::now();
        track.release_publishing();
        held(a);
    }

    double longest_us = 0;

  private:
    void held(std::chrono::steady_clock::time_point since)
    {
        longest_us = std::max(
            longest_us,
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count());
    }

    track_link& track;
    int depth = 0;
    std::chrono::steady_clock::time_point entered;
};

// One step of a drag as the note area makes it: a move, a resize, or a velocity and length drag.
void BM_drag_step_of_500_notes(benchmark::State& state)
{
    editor e;
    pattern_imp& c = e.clip();
    int n = 0;
    for (auto& [tick, ev] : c.events)
        ev.selected = n++ % 40 == 0; // 500 selected, spread over the clip
    gui_pattern_roll& roll = *e.frame->roll;
    roll.take_snapshot();
    timed_link link(*c.track);
    c.track = &link;
    std::vector<double> step_holds;
    double longest_hold_us = 0;
    int step = 0;
    for (auto _ : state) {
        const int dt = (++step % 2) ? 240 : 0;
        link.longest_us = 0;
        switch (state.range(0)) {
        case 0:
            roll.move_snapshot(0, dt);
            break;
        case 1:
            roll.resize_snapshot(dt);
            break;
        default:
            roll.velocity_length_snapshot(dt / 24, dt);
            break;
        }
        longest_hold_us = std::max(longest_hold_us, link.longest_us);
        step_holds.push_back(link.longest_us);
    }
    c.track = &e.app.imp->project->current_track();
    // The longest hold includes the machine's scheduling; the median hold is the step's own.
    std::sort(step_holds.begin(), step_holds.end());
    state.counters["longest_lock_hold_us"] = longest_hold_us;
    state.counters["median_lock_hold_us"] = step_holds.empty() ? 0 : step_holds[step_holds.size() / 2];
    state.counters["moved"] = double(roll.drag_snapshot.size());
}
BENCHMARK(BM_drag_step_of_500_notes)
    ->ArgName("move_resize_velocity")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
