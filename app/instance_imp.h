// The application object's services, the data folders and the log.
#pragma once

#include "app/change_kinds.h"
#include "app/engine_feedback.h"
#include "app/instance_platform.h"
#include "app/manager.h"
#include "app/settings.h"
#include "platform/lock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaro
{

class instance;
class gear;
class plugin_loader;
class project_imp;
class track_imp;
class plugin_imp;
class program_imp;
class pattern_imp;
class worker_thread;
struct transport_state;
struct write_result;
class plugin_vst_environment;
class main_plugin;
class meter;
class cpu_meter;
class dialog;

// What the GUI tick hands to the main window's widgets; installed by the main window when it is
// built (GUI thread). Empty hooks are skipped; the holds are read and reset all the same.
struct gui_tick_hooks {
    // The master strip's levels.
    std::function<void(float left, float right)> master_levels;
    // A track or slot-output meter's levels.
    std::function<void(meter& m, float left, float right)> meter_levels;
    // The CPU meter: its value and status text ("Rendering" or empty).
    std::function<void(cpu_meter& m, float value, const std::wstring& status)> cpu_value;
    // Busy (wait cursor) and not busy (arrow) around long commands; the default sets the cursor.
    std::function<void(bool busy)> set_busy;
    // The main window shows the project page (a loaded project with notes).
    std::function<void()> show_project_page;
    // The main window's page switch and view slots (Pages reach the main window only through these).
    std::function<void(int page)> show_page;
    std::function<void(int slot, int value)> set_view_value;
    std::function<int()> get_page;
    // View slot 0 of the main window: the file kind of the file commands.
    std::function<int()> file_kind;
    // Draws the main window at once (before a long command runs).
    std::function<void()> redraw;
    // Ends the press and drag under way in the main window, as a release away from it would (a
    // project is loaded under the gesture).
    std::function<void()> end_gestures;
    // A running audio device or open MIDI ports went away (a JACK server ended); the text says
    // which and how to start them again. Once per loss.
    std::function<void(const std::wstring& text)> device_lost;
};

// Option bits of the settings read by the core.
enum core_options : int {
    option_store_program = 0,
    option_restore_editor = 2,
    option_rewind_on_stop = 4,
    option_start_on_first_note = 6,
    option_sync_master = 10,
    option_transport_slave = 11,
    option_auto_lock = 14,
};

class instance_imp
{
  public:
    instance_imp(instance* owner, std::wstring data_folder, std::unique_ptr<instance_platform> platform);
    // Deletes the services in the shutdown order: the worker, the audio driver, the MIDI driver,
    // the project, the transport record, the loader, the registry, the librarian, the settings.
    ~instance_imp();
    instance_imp(const instance_imp&) = delete;
    instance_imp& operator=(const instance_imp&) = delete;

    // Creates the settings, librarian, registry, loader and drivers, then the transport record.
    // The settings reach the folders through owner->imp while they are built, so the instance
    // calls this once its imp is in place.
    void create_services();
    // Opens the log (emptying an old one) and writes the banner; build_name is "Standalone" or "VST".
    void open_log(const std::wstring& file_name, const char* build_name);
    void start_worker();
    // The project, with the block engine attached unless with_engine is false (then
    // attach_engine() does it before any block runs).
    void create_project(bool with_engine = true);
    void attach_engine();

    instance* owner;
    std::wstring build_date;
    std::FILE* log_file = nullptr;
    std::unique_ptr<instance_platform> platform;
    std::unique_ptr<tessaro::settings> settings;
    std::unique_ptr<tessaro::manager> manager;
    std::unique_ptr<tessaro::gear> gear;
    std::unique_ptr<plugin_loader> loader;
    std::unique_ptr<project_imp> project;
    std::unique_ptr<transport_state> transport;
    // What hosted VST 2 effects read beyond their slot: this transport, editor idle requests.
    std::unique_ptr<plugin_vst_environment> vst_environment;
    engine_feedback feedback;
    // Called every tick in ascending key order; keyed by the owner's address. Shared, so that a
    // tick holds a callback that removes itself without copying it.
    std::map<uintptr_t, std::shared_ptr<const std::function<void(uintptr_t)>>> timer_callbacks;
    gui_tick_hooks gui_hooks;
    // The main window's dialog, set by the main window's binder; null without a GUI.
    dialog* main_dialog = nullptr;
    // The CPU meter registered by the main window, or null.
    cpu_meter* cpu_meter_widget = nullptr;
    // The page the main window shows (page 3 is the slot mixer); -1 without a main window.
    int main_page = -1;
    int keyboard_octave = 4;
    // Step 10 plays velocity 100.
    int keyboard_velocity = 10;
    std::unique_ptr<worker_thread> worker;
    // Held by the worker for the whole of its job (a song load replaces the project under it).
    // The GUI thread only tries it, around each tick, frame and event of the main window, and
    // leaves out what it cannot take: no idle call and no page walk touches the project meanwhile.
    // In the plug-in build the host's getChunk writes the project under it, and the editor's first
    // call builds the main window under it; both wait for it.
    lock worker_gate;
    std::atomic<bool> recalls_to_finish{false};
    // Set by the plug-in's editor while a command may wait for a dialog's answer without holding
    // the gate (the host's thread is free meanwhile): the project must not change under the
    // command, so the worker leaves its jobs (and says so) until the editor wakes it after the
    // last answer. Read under the gate.
    std::atomic<bool> dialogs_waiting{false};
    std::atomic<bool> worker_jobs_left{false};
    // Pending change kinds for the main window; any thread posts.
    change_set changes;
    // The plug-in object of the plug-in build (none in the standalone program); nothing in the
    // engine calls through it. The worker runs its job under the worker gate, whether or not the
    // window shows; it is cleared under the gate.
    tessaro::main_plugin* main_plugin = nullptr;
    // Stands for the main window in the headless build: changes are posted only while it is set.
    // Read by the audio thread (posting changes) and the worker while a plug-in editor comes and goes.
    std::atomic<bool> gui_present{false};
    // The plug-in's effect build: a new project passes the host's first input pair to its first
    // output pair (track 1 takes input pair 1), so that inserting the effect silences nothing.
    bool new_project_passes_input = false;

    // Posts the kind with its group; nothing without a main window.
    void post_change(int kind);
    bool option(int bit) const;
    bool ctrl_held() const { return platform->ctrl_held(); }
    bool main_window_present() const { return gui_present || platform->main_window_present(); }
    bool main_window_visible() const { return platform->main_window_visible(); }
    // A main window exists and is not shown (a closed plug-in editor): the worker does the GUI
    // tick's loading work then.
    bool main_window_hidden() const { return main_window_present() && !main_window_visible(); }
    // The window every message box and dialog of the program belongs to: the main window, which
    // in the plug-in build lives in the host's frame; 0 while there is none.
    uintptr_t box_owner() const { return platform->main_window_id(); }
    void write_log(const char* text);
    void step(const char* name) { platform->step(name); }

    // The audio and MIDI devices.
    double audio_sample_rate() const { return platform->sample_rate(); }
    int audio_block_size() const { return platform->block_size(); }
    int audio_buffer(bool input, int channel) const { return platform->audio_buffer(input, channel); }
    void open_midi() { platform->open_midi(); }
    void close_midi() { platform->close_midi(); }
    bool run_audio() { return platform->run_audio(); }
    void stop_audio() { platform->stop_audio(); }
    bool audio_running() const { return platform->audio_running(); }

    // Audio thread: a program change or song select asks for songlist entry n.
    void request_song(unsigned n);
    // Any thread, the audio thread too: a block left work for finish_recalls (a note table to
    // build, groove texts to copy). The GUI tick does it while the main window shows, the worker
    // while it is hidden (the plug-in with its editor closed has no tick).
    void request_finish_recalls();
    // The worker thread's job.
    void load_pending_song();
    void run_worker_jobs();
    // Worker, under the gate: true (and noted) while a dialog's command waits.
    bool leaves_jobs_for_a_dialog();

    // GUI thread: in-app editor pages that slots loaded on the worker wait for.
    void make_editor_pages();
    // GUI thread, every 40 ms: GUI jobs left by other threads, the songlist entry left for the GUI,
    // meters, CPU load, per-tick callbacks and plug-in idle time.
    void on_tick();
    // Runs the job on the GUI thread: at once when called there, else at the start of the next
    // tick. Any thread.
    void on_gui_thread(std::function<void()> job);
    bool in_gui_thread() const;
    // Busy shows the wait cursor; on the GUI thread, whichever thread asks.
    void set_busy(bool busy);

    // File commands.
    void load_project(const std::wstring& path);
    // A project's archive bytes read in place of the running project; path (may be empty) becomes
    // the project's file. Reports nothing; false leaves the running project as it was (or, when
    // even that could not be read back, a new one). A session (the plug-in host's) keeps its host
    // sync and does not start playing by itself.
    bool load_project_bytes(const std::wstring& path, const std::string& bytes, bool session = false);
    bool save_project(const std::wstring& path);
    void reset_project();
    void load_track(const std::wstring& path, bool next);
    bool save_track(const std::wstring& path);
    void reset_track();
    void load_clip(const std::wstring& path, bool next);
    bool save_clip(const std::wstring& path);
    void reset_clip();
    // The selected slot of the current track; next picks the first empty slot unless Ctrl is held.
    void load_slot(const std::wstring& path, bool next);
    bool save_slot(const std::wstring& path);
    void reset_slot();
    // The selected slot's current program; a loaded program is recalled at once.
    void load_program(const std::wstring& path);
    bool save_program(const std::wstring& path);
    void reset_program();
    // A plug-in by name or library path into the selected slot (next as for slots); a failure
    // is shown in a message box.
    bool load_plugin(const std::wstring& name, bool next);
    // A songlist file in place of the run's songlist (a tutorial list gets its projects' folder);
    // a file that does not load is reported, and the songlist keeps its file.
    bool load_songlist(const std::wstring& path);
    // A MIDI file into the current clip (merged while Shift is held), and the clip as a MIDI file.
    void import_midi(const std::wstring& path, bool next);
    bool export_midi(const std::wstring& path);
    // The loads of the commands above into the object a page or a drop names, which need not be
    // the selected one (a slot of track t, a program, a clip): a file that does not load leaves the
    // object as it was and is reported as the commands report it. True when it loaded.
    bool load_slot_into(track_imp& t, plugin_imp& slot, const std::wstring& path);
    bool load_program_into(program_imp& program, const std::wstring& path);
    bool load_clip_into(pattern_imp& clip, const std::wstring& path);
    bool import_midi_into(pattern_imp& clip, const std::wstring& path, bool merge);
    // A plug-in that could not be created into a slot, said in a message box that names it.
    void report_failed_plugin(const std::wstring& name);
    // Whether Save makes sense for the selected object of file kind 0 to 4.
    bool can_save(int kind);
    // The extension of the selected slot's program files (the one saving appends), without the dot.
    std::wstring program_extension();
    // The file menu on the file kind the main window shows: 0 open, 1 save, 2 save as, 3 reset.
    void file_menu(int command);
    // Opens the chosen folder of the shown file kind in the file manager; one that cannot be
    // opened is reported in a message box.
    void explore_folder();
    // Logs a load that failed with the file and why; on the GUI thread also says so in a message
    // box, with the wait cursor gone. kind is "Project", "Track", "Slot", "Program", "Clip",
    // "Songlist" or "MIDI"; why, when empty, is found from the file.
    void report_failed_load(const wchar_t* kind, const std::wstring& path, const std::wstring& why = {});
    // Why a file was not read, when it was refused as written by a newer version of the program
    // (newer); empty otherwise, which leaves the reason to be found from the file.
    static std::wstring refused_as_newer(bool newer);
    // A page's own text of a failed load, with that reason as a paragraph of its own when newer.
    static std::wstring with_newer_reason(const std::wstring& text, bool newer);
    // Every save ends here: a file that was not written is logged with its path and the system's
    // reason, and said in a message box owned by the main window (on the GUI thread; in a host the
    // box does not wait), followed by note when given. noun names the file ("project", "clip").
    // Returns whether the file was written.
    bool report_failed_save(const wchar_t* noun, const write_result& result, const std::wstring& note = {});

    std::wstring get_data_folder() const;
    std::wstring get_config_folder() const;
    std::wstring get_userdata_folder() const;
    std::wstring get_logs_folder() const;
    std::wstring get_temp_folder() const;

  private:
    void route_new_project();
    void run_gui_jobs();
    void show_meters();
    void report_device_loss();

    std::wstring data_folder_;
    // The thread that built the instance runs the GUI.
    std::thread::id gui_thread_ = std::this_thread::get_id();
    std::mutex gui_jobs_lock_;
    std::vector<std::function<void()>> gui_jobs_;
    // A device loss has been told; cleared once nothing is lost any more (GUI thread).
    bool loss_told_ = false;
};

} // namespace tessaro
