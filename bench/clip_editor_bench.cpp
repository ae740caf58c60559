// The clip editor over a clip of 20,000 notes: a paint of the note area and the lane with the view
// at the clip's start and at its end, one drag step over 500 selected notes (a move, a resize, a
// velocity and length drag), with the longest hold of the track's player lock during the step,
// the edit commands on 500 selected notes and on the whole clip (paste, quantise, the clip-wide
// commands, the footer's transforms, the lane's move), and 20,000 notes inserted one by one. The
// commands count the copies of the clip handed to the player and the page faults they take.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_foot.h"
#include "gui/edit/gui_pattern_head.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/utf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace tessaro;

namespace
{

constexpr int note_count = 20000;
constexpr int spacing = 96;

// The clip: 20,000 notes from first_tick on, and with controllers a controller 7 event every
// tenth note.
struct editor {
    instance app{L""};
    std::unique_ptr<gui_imp> gui;
    canvas target{size(996, 630)};
    gui_pattern_imp* frame = nullptr;

    explicit editor(int first_tick = 0, bool controllers = false)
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
        {
            // One copy for the player at the end, not one per note.
            publish_scope once(c.track);
            c.set_length(((first_tick + note_count * spacing) / 3840 + 1) * 3840);
            for (int i = 0; i < note_count; ++i) {
                c.insert_event(first_tick + i * spacing, midi_event(0x90, 36 + i % 48, 100, 180));
                if (controllers && i % 10 == 0)
                    c.insert_event(first_tick + i * spacing + 48, midi_event(0xB0, 7, i % 128));
            }
        }
        frame = &gui->root->imp_root().pattern->imp_pattern();
        app.imp->post_change(22);
        gui->main->imp().run_frame();
    }
    ~editor() { gui.reset(); }
    track_imp& track() { return app.imp->project->current_track(); }
    pattern_imp& clip() { return track().current_clip_ref(); }
    // Selects every 40th event: 500 of the notes, spread over the clip.
    void select_spread()
    {
        int n = 0;
        for (auto& [tick, ev] : clip().events)
            ev.selected = ev.is_note_on() && n++ % 40 == 0;
    }
};

long page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The number of the copy of the track's clips the player reads now.
std::uint64_t published_serial(track_imp& t)
{
    const published_clips* p = t.clips_published.acquire(t.clip_switch_writes.load());
    const std::uint64_t serial = p ? p->serial : 0;
    t.clips_published.release();
    return serial;
}

// Counts, per command, the copies handed to the player and the page faults.
struct command_counts {
    std::uint64_t publishes = 0;
    long faults = 0;
    std::uint64_t serial = 0;
    long faults_at = 0;
    void start(track_imp& t)
    {
        serial = published_serial(t);
        faults_at = page_faults();
    }
    void stop(track_imp& t)
    {
        faults += page_faults() - faults_at;
        publishes += published_serial(t) - serial;
    }
    void report(benchmark::State& state) const
    {
        state.counters["publishes"] =
            benchmark::Counter(double(publishes), benchmark::Counter::kAvgIterations);
        state.counters["page_faults"] =
            benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
    }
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

// A command of the edit menu, the toolbar or the footer on 500 selected notes or the whole clip,
// undone outside the timing after each run. The command's undo step is the clip's first.
enum edit_command {
    paste_500,
    quantize_500,
    quantize_length_500,
    delete_doubles,
    quantize_and_length_to_snap,
    remove_all_controllers,
    trim_left,
    mute_500,
    shuffle_time_500,
};

void BM_edit_command(benchmark::State& state, edit_command command)
{
    editor e(command == trim_left ? 3840 : 0, command == remove_all_controllers);
    pattern_imp& c = e.clip();
    gui_pattern_head& head = *e.frame->head;
    c.grid = 2; // quarter notes: quantise moves every note
    e.select_spread();
    head.copy();
    command_counts counts;
    for (auto _ : state) {
        counts.start(e.track());
        switch (command) {
        case paste_500:
            head.paste(); // in place: the copies land on the copied notes
            break;
        case quantize_500:
            head.edit_menu(13);
            break;
        case quantize_length_500:
            head.edit_menu(14);
            break;
        case delete_doubles:
            head.edit_menu(15);
            break;
        case quantize_and_length_to_snap:
            head.edit_menu(16);
            break;
        case remove_all_controllers:
            head.edit_menu(17);
            break;
        case trim_left:
            head.edit_menu(18);
            break;
        case mute_500:
            head.toggle_mute();
            break;
        case shuffle_time_500:
            e.frame->foot->shuffle(clip_transform::shuffle_time);
            break;
        }
        counts.stop(e.track());
        state.PauseTiming();
        c.undo();
        // The next run starts a history of its own, as after a save: it drops no redo step.
        c.undo_steps.clear();
        c.undo_index = 0;
        e.select_spread();
        state.ResumeTiming();
    }
    counts.report(state);
    state.counters["events"] = double(c.events.size());
}
BENCHMARK_CAPTURE(BM_edit_command, paste_500, paste_500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, quantize_500, quantize_500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, quantize_length_500, quantize_length_500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, delete_doubles, delete_doubles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, quantize_and_length_to_snap, quantize_and_length_to_snap)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, remove_all_controllers, remove_all_controllers)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, trim_left, trim_left)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, mute_500, mute_500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_edit_command, shuffle_time_500, shuffle_time_500)->Unit(benchmark::kMillisecond);

// One step of a footer drag over 500 selected notes (Extend, Cycle, Length, Value), or of a move
// of their velocities on the lane: the step puts the selected events back from the snapshot.
void BM_transform_step_of_500_notes(benchmark::State& state)
{
    editor e;
    e.select_spread();
    const int kind = int(state.range(0));
    gui_pattern_foot& foot = *e.frame->foot;
    gui_pattern_para& lane = *e.frame->para;
    if (kind < 4) {
        foot.pressed(gui_pattern_foot::transform_kind(kind));
    } else {
        e.clip().lane = 0;
        lane.take_lane_snapshot();
    }
    command_counts counts;
    int step = 0;
    for (auto _ : state) {
        const bool out = ++step % 2 != 0;
        counts.start(e.track());
        if (kind < 4)
            foot.draggers[kind]->set_value(kind == gui_pattern_foot::cycle ? (out ? 240 : 0)
                                                                           : (out ? 150 : 100));
        else
            lane.move_lane_snapshot(out ? -10 : 0, 0);
        counts.stop(e.track());
    }
    counts.report(state);
}
BENCHMARK(BM_transform_step_of_500_notes)
    ->ArgName("extend_cycle_length_value_lane")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

// 20,000 notes inserted into an empty clip one by one, each call on its own: every one hands the
// player a copy of the clip.
void BM_insert_20000_notes_one_by_one(benchmark::State& state)
{
    editor e;
    pattern_imp& c = e.clip();
    command_counts counts;
    for (auto _ : state) {
        state.PauseTiming();
        c.clear_events();
        state.ResumeTiming();
        counts.start(e.track());
        for (int i = 0; i < note_count; ++i)
            c.insert_event(i * spacing, midi_event(0x90, 36 + i % 48, 100, 180));
        counts.stop(e.track());
    }
    counts.report(state);
}
BENCHMARK(BM_insert_20000_notes_one_by_one)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
