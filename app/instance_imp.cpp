/*
 * Carries out the application object's services: it builds them in a fixed order, tears them down
 * in the reverse order with the drivers first, and runs the file commands against the project. A
 * worker thread does background jobs (a requested songlist song, finishing recalls) under
 * worker_gate while the main window is hidden or the build is the plug-in. The GUI tick does those
 * jobs itself while the window shows. Atomic flags carry requests from the audio thread to the
 * worker, which is woken after each one. Long commands are wrapped in set_busy, and every failure
 * goes through report_failed_load or report_failed_save.
 */
#include "app/instance_imp.h"

#include "app/constants.h"
#include "app/instance.h"
#include "app/main_plugin.h"
#include "app/manager.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/engine/project_process.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "core/plugins/gear.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/plugin_vst_environment.h"
#include "platform/archive.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/worker_thread.h"

#include <chrono>
#include <thread>

namespace tessaro
{

// A null platform is replaced by a default instance_platform, so platform is never null afterwards
// and the inline forwarders can call through it without checking.
instance_imp::instance_imp(instance* owner, std::wstring data_folder,
                           std::unique_ptr<instance_platform> platform)
    : owner(owner), build_date(from_utf8(__DATE__)),
      platform(platform ? std::move(platform) : std::make_unique<instance_platform>()),
      data_folder_(std::move(data_folder))
{
}

void instance_imp::create_services()
{
    step("create settings");
    settings = std::make_unique<tessaro::settings>(owner);
    step("create librarian");
    manager = std::make_unique<tessaro::manager>(owner);
    step("create registry");
    gear = std::make_unique<tessaro::gear>(owner);
    step("create loader");
    // The loader is handed the registry's pointer, so gear must exist before this line and is
    // deleted after the loader in the destructor.
    loader = plugin_loader::create(owner, gear.get());
    step("create midi driver");
    platform->create_midi_driver(*owner);
    step("create audio driver");
    platform->create_audio_driver(*owner);
    transport = std::make_unique<transport_state>();
    vst_environment = std::make_unique<plugin_vst_environment>();
    // The VST environment keeps a raw pointer to the transport record; the destructor resets
    // vst_environment before transport so that pointer never dangles.
    vst_environment->transport = transport.get();
}

void instance_imp::start_worker()
{
    // The job captures this, which is why the destructor stops and deletes the worker before any
    // service it touches.
    worker = std::make_unique<worker_thread>([this] { run_worker_jobs(); });
}

void instance_imp::create_project(bool with_engine)
{
    project_imp::create(owner, project);
    // Without the engine, the project must get attach_engine() before any block runs.
    if (with_engine)
        project_process::attach(*project);
    project->create_snapshots();
    project->reset(true);
    project->apply_settings_to_tracks();
    route_new_project();
}

void instance_imp::attach_engine()
{
    // Returns without acting when there is no project or an engine runtime already exists, so a
    // second call does nothing.
    if (!project || project->engine.runtime())
        return;
    // Held so no worker job runs on the project while the engine is attached.
    lock_scope gate(worker_gate);
    project_process::attach(*project);
    // The note tables the project's reset built went nowhere without the engine.
    for (int t = 0; t < project_imp::track_count; ++t)
        project->track_at(t).update_note_table();
}

void instance_imp::route_new_project()
{
    // Only the effect build sets new_project_passes_input; every other project keeps the routing
    // that reset gave it.
    if (!project || !new_project_passes_input)
        return;
    // The track's input port and the rebuilt track order change together under the project's lock.
    lock_scope hold(*project->project_lock);
    project->track_at(0).audio_input_port = 0;
    project->rebuild_track_order();
}

instance_imp::~instance_imp()
{
    // The worker goes first: its job may load a song into the project that is deleted below.
    if (worker) {
        step("stop worker");
        worker->stop();
        worker.reset();
    }
    // The drivers go before everything they call into, so no callback reaches a deleted project.
    step("delete audio driver");
    platform->delete_audio_driver();
    step("delete midi driver");
    platform->delete_midi_driver();
    step("delete project");
    project.reset();
    vst_environment.reset();
    transport.reset();
    step("delete loader");
    loader.reset();
    step("delete registry");
    gear.reset();
    step("delete librarian");
    manager.reset();
    step("delete settings");
    settings.reset();
    timer_callbacks.clear();
    if (log_file)
        std::fclose(log_file);
}

void instance_imp::open_log(const std::wstring& file_name, const char* build_name)
{
    const std::wstring path = get_logs_folder() + path_separator() + file_name;
    log_file = std::fopen(to_native_path(path).c_str(), "w");
    // With no log file the banner is skipped, and later write_log calls have no file to write to.
    if (!log_file)
        return;
    write_log("Vandelmoor Tessaro ");
    write_log(build_name);
    write_log(format_string(" (build: %s)\n\n", to_utf8(build_date).c_str()).c_str());
}

void instance_imp::request_song(unsigned n)
{
    const bool busy = project && (project->rendering || project->indexing);
    // The plug-in's worker loads the song whether the editor shows or not: a load on the host's
    // thread would hold its idle call for as long as the load takes.
    const bool visible = !owner->is_plugin_build() && main_window_present() && main_window_visible();
    // engine_feedback decides whether the song goes to the GUI tick or the worker; the callback
    // only wakes the worker when it gets the request.
    feedback.request_song(n, busy, visible, [this] {
        if (worker)
            worker->wake();
    });
}

void instance_imp::request_finish_recalls()
{
    // The release store pairs with the acquire load and the exchange in run_worker_jobs, so the
    // worker sees what the block left.
    recalls_to_finish.store(true, std::memory_order_release);
    if (worker)
        worker->wake();
}

void instance_imp::run_worker_jobs()
{
    // The gate is taken only for work: while the worker holds it the window waits with its frames
    // and input. The plug-in's own job (the host's session) is its own to judge; the standalone
    // program has none.
    if (owner->is_plugin_build()) {
        lock_scope hold(worker_gate);
        // Returning here also skips the song and recall jobs below; worker_jobs_left records that
        // they were left.
        if (leaves_jobs_for_a_dialog())
            return;
        if (main_plugin)
            main_plugin->worker_job();
    }
    // While the window shows, the tick does both jobs.
    if (!main_window_hidden())
        return;
    // This check runs without the gate, so an idle wake-up never blocks the GUI thread's attempts
    // on worker_gate.
    if (feedback.pending_worker_song() < 0 && !recalls_to_finish.load(std::memory_order_acquire))
        return;
    lock_scope hold(worker_gate);
    if (leaves_jobs_for_a_dialog())
        return;
    load_pending_song();
    // The flag is cleared only while a project exists, so a request made before there is one stays
    // pending.
    if (project && recalls_to_finish.exchange(false, std::memory_order_acq_rel))
        project->finish_recalls();
}

bool instance_imp::leaves_jobs_for_a_dialog()
{
    if (!dialogs_waiting.load(std::memory_order_acquire))
        return false;
    worker_jobs_left.store(true, std::memory_order_release);
    return true;
}

void instance_imp::load_pending_song()
{
    // Without settings the entry is an empty path, and load_project then fails on it and reports
    // the failure.
    feedback.load_pending_song(
        main_window_hidden(),
        [this](int n) { return settings ? settings->imp->songs->get_entry(n) : std::wstring(); },
        [this](const std::wstring& path) { load_project(path); });
}

// ---- file commands ----

void instance_imp::load_project(const std::wstring& path)
{
    if (!project)
        return;
    set_busy(true);
    // A file that is missing, unreadable or not a whole project leaves the running project
    // playing as it is.
    std::string bytes;
    bool newer = false;
    // The bytes are checked as a project before anything is touched, so a bad file never stops
    // playback.
    if (!read_whole_file(path, bytes) || !project_imp::reads_as_project(bytes, &newer)) {
        set_busy(false);
        report_failed_load(L"Project", path, refused_as_newer(newer));
        return;
    }
    // A gesture on any page holds what it took from the old project: it ends before the load.
    if (in_gui_thread() && gui_hooks.end_gestures)
        gui_hooks.end_gestures();
    const bool loaded = load_project_bytes(path, bytes);
    set_busy(false);
    if (!loaded) {
        report_failed_load(L"Project", path);
        return;
    }
    // The page switch goes through on_gui_thread because this load may run on the worker.
    if (!project->notes.empty())
        on_gui_thread([this] {
            if (gui_hooks.show_project_page)
                gui_hooks.show_project_page();
        });
}

bool instance_imp::load_project_bytes(const std::wstring& path, const std::string& bytes, bool session)
{
    if (!project)
        return false;
    // Playback stops and the master levels drop to zero before the archive replaces the project,
    // with a 100 ms pause on each side of the load.
    project->refresh_playback();
    project->set_master_left(0.0f);
    project->set_master_right(0.0f);
    project->set_playing(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool loaded = project->load_file(path, bytes, true, session);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    project->update_song_length();
    return loaded;
}

bool instance_imp::save_project(const std::wstring& path)
{
    if (!project)
        return false;
    set_busy(true);
    const write_result result = project->save_file(path);
    set_busy(false);
    // Returns true only when report_failed_save finds the file written.
    return report_failed_save(L"project", result);
}

void instance_imp::reset_project()
{
    if (!project)
        return;
    project->reset(true);
    route_new_project();
    project->update_song_length();
}

void instance_imp::load_track(const std::wstring& path, bool next)
{
    if (!project)
        return;
    // With next and Ctrl up, the selection changes before the load, so the file goes into
    // whichever track is current afterwards.
    if (next && !ctrl_held())
        project->select_track_or_empty(-1);
    bool newer = false;
    const bool loaded = project->current_track().load_file(path, &newer);
    // The song length is refreshed even when the load failed.
    project->update_song_length();
    if (!loaded)
        report_failed_load(L"Track", path, refused_as_newer(newer));
}

bool instance_imp::save_track(const std::wstring& path)
{
    if (!project)
        return false;
    set_busy(true);
    const write_result result = project->current_track().save_file(path);
    set_busy(false);
    return report_failed_save(L"track", result);
}

void instance_imp::reset_track()
{
    if (!project)
        return;
    project->current_track().reset(false, true);
    project->update_song_length();
}

void instance_imp::load_clip(const std::wstring& path, bool next)
{
    if (!project)
        return;
    track_imp& t = project->current_track();
    if (next && !ctrl_held())
        t.select_clip(-1);
    // The same load that pages and drops use on a clip they name, so failures are reported the
    // same way.
    load_clip_into(t.current_clip_ref(), path);
}

bool instance_imp::load_clip_into(pattern_imp& clip, const std::wstring& path)
{
    bool newer = false;
    if (clip.load_file(path, &newer))
        return true;
    report_failed_load(L"Clip", path, refused_as_newer(newer));
    return false;
}

bool instance_imp::save_clip(const std::wstring& path)
{
    if (!project)
        return false;
    set_busy(true);
    const write_result result = project->current_track().current_clip_ref().save_file(path);
    set_busy(false);
    return report_failed_save(L"clip", result);
}

void instance_imp::reset_clip()
{
    // Reset reports nothing and needs no busy cursor.
    if (project)
        project->current_track().current_clip_ref().reset();
}

} // namespace tessaro
