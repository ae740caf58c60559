// The GUI tick of the application object, and the road by which other threads hand GUI work to
// the GUI thread.
#include "app/instance_imp.h"

#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst_editor.h"
#include "core/plugins/plugin_vst_environment.h"
#include "platform/audio_driver.h"
#include "platform/fiber.h"
#include "platform/audio_driver_imp.h"
#include "platform/globals.h"
#include "platform/midi_driver.h"
#include "platform/midi_driver_imp.h"

#include <boost/container/small_vector.hpp>

namespace tessaro
{

namespace
{

constexpr int slot_mixer_page = 3;
constexpr int cursor_arrow = 0;
constexpr int cursor_wait = 1;

} // namespace

bool instance_imp::in_gui_thread() const
{
    return std::this_thread::get_id() == gui_thread_;
}

void instance_imp::on_gui_thread(std::function<void()> job)
{
    if (!job)
        return;
    if (in_gui_thread()) {
        job();
        return;
    }
    std::lock_guard<std::mutex> hold(gui_jobs_lock_);
    gui_jobs_.push_back(std::move(job));
}

void instance_imp::run_gui_jobs()
{
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> hold(gui_jobs_lock_);
        jobs.swap(gui_jobs_);
    }
    for (auto& job : jobs)
        job();
}

void instance_imp::set_busy(bool busy)
{
    on_gui_thread([this, busy] {
        if (gui_hooks.set_busy)
            gui_hooks.set_busy(busy);
        else
            set_cursor_shape(busy ? cursor_wait : cursor_arrow);
    });
}

void instance_imp::on_tick()
{
    // A lost device is told before the gate: its box runs a loop of its own and must not keep
    // the worker waiting.
    report_device_loss();
    // The worker is loading or finishing the project: this tick is left out, jobs and all.
    fiber_lock_scope gate(worker_gate, std::try_to_lock);
    if (!gate.owns())
        return;
    run_gui_jobs();
    const bool visible = main_window_present() && main_window_visible();
    feedback.load_gui_song(
        visible, [this](int n) { return settings ? settings->imp->songs->get_entry(n) : std::wstring(); },
        [this](const std::wstring& path) { load_project(path); });
    show_meters();
    // A callback may remove itself or others: each key is looked up again before its call.
    boost::container::small_vector<uintptr_t, 16> keys;
    for (const auto& entry : timer_callbacks)
        keys.push_back(entry.first);
    for (uintptr_t key : keys) {
        const auto found = timer_callbacks.find(key);
        if (found != timer_callbacks.end() && *found->second) {
            const auto callback = found->second;
            (*callback)(key);
        }
    }
    if (project) {
        // While the window is hidden the worker finishes the recalls.
        if (!main_window_hidden() && recalls_to_finish.exchange(false, std::memory_order_acq_rel))
            project->finish_recalls();
        project->idle_plugins();
    }
    // Effects asked for editor idle time since the last tick.
    if (vst_environment && vst_environment->take_editor_idle_request())
        plugin_vst_editor::idle_all(vst_environment.get());
}

void instance_imp::report_device_loss()
{
    audio_driver* audio = platform ? platform->audio_device() : nullptr;
    midi_driver* midi = platform ? platform->midi_device() : nullptr;
    const bool audio_lost = audio && audio->imp().lost();
    const bool midi_lost = midi && midi->imp().ports_lost();
    // One report for a loss, however many devices it took; the next comes after they run again.
    const bool lost = audio_lost || midi_lost;
    const bool tell = lost && !loss_told_;
    loss_told_ = lost;
    if (!tell)
        return;
    std::wstring text;
    if (audio_lost && midi_lost)
        text = L"The JACK server went away: the audio stopped and its MIDI ports closed. Choose the driver "
               L"and the MIDI ports again in the options once the server runs again.";
    else if (audio_lost)
        text = L"The audio device went away and the audio stopped. Choose the driver again in the audio "
               L"options once it runs again.";
    else
        text = L"The JACK server went away with its MIDI ports. Choose them again in the MIDI options once "
               L"the server runs again.";
    write_log(audio_lost ? "The audio device went away.\n" : "The JACK MIDI ports went away.\n");
    if (gui_hooks.device_lost)
        gui_hooks.device_lost(text);
}

void instance_imp::make_editor_pages()
{
    if (!project)
        return;
    for (int t = 0; t < project_imp::track_count; ++t)
        for (int s = 0; s < track_imp::slot_count; ++s)
            project->track_at(t).slot(s).make_editor_page();
}

void instance_imp::show_meters()
{
    const peak_levels master = feedback.take_master_peak();
    if (gui_hooks.master_levels)
        gui_hooks.master_levels(master.left, master.right);
    for (int strip = 0; strip < engine_feedback::strip_count; ++strip) {
        meter* m = feedback.strip_meter(strip);
        if (!m)
            continue;
        const peak_levels levels = feedback.take_track_peak(strip);
        if (gui_hooks.meter_levels)
            gui_hooks.meter_levels(*m, levels.left, levels.right);
    }
    // The slot outputs show only on the slot mixer page; elsewhere their holds keep growing, and the
    // engine feeds them only while the page shows.
    feedback.show_slot_meters(main_page == slot_mixer_page);
    if (main_page == slot_mixer_page) {
        for (int slot = 0; slot < engine_feedback::slot_count; ++slot) {
            for (int output = 0; output < engine_feedback::outputs_per_slot; ++output) {
                meter* m = feedback.output_meter(slot, output);
                if (!m)
                    continue;
                const peak_levels levels = feedback.take_output_peak(slot, output);
                if (gui_hooks.meter_levels)
                    gui_hooks.meter_levels(*m, levels.left, levels.right);
            }
        }
    }
    if (cpu_meter_widget && gui_hooks.cpu_value) {
        const bool rendering = project && project->rendering;
        gui_hooks.cpu_value(*cpu_meter_widget, rendering ? 0.0f : feedback.cpu_load(),
                            rendering ? L"Rendering" : L"");
    }
}

} // namespace tessaro
