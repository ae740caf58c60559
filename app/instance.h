// The application object: one per run, it owns every long-lived service.
#pragma once

#include "app/instance_platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tessaro
{

class dialog;
class instance_imp;

// How a run starts: where its data lives, which build it is, and its devices.
struct instance_config {
    std::wstring data_folder;
    // The plug-in build: no devices, "plugin_vst.ini", "plugin_vst.log", "VST" in the banner.
    bool plugin_build = false;
    // The program's own file stem; "Tessaro FX" (any case) is the effect build.
    std::wstring program_stem = L"Tessaro";
    // Null gives the headless stand-ins.
    std::unique_ptr<instance_platform> platform;
    // The block engine, MIDI and audio wait for finish_start_up(), so that the window can be built
    // and shown first (the standalone program).
    bool devices_after_window = false;
};

class instance
{
  public:
    // The services over the given data folder, without loading anything, without devices and
    // without a start-up or shutdown; imp->create_project() adds the project. For tools and tests.
    explicit instance(const std::wstring& data_folder);
    // The start-up, in order: settings, librarian, project, skin, temporary folder, plug-in registry,
    // MIDI, audio and, on a first run, the tutorial songlist.
    explicit instance(instance_config config);
    // After a start-up, the shutdown: settings, librarian and registry are saved (a file that
    // failed to load is first copied aside with ".bad"; a failed save is written to the log), the
    // temporary folder emptied, then the services are deleted with the drivers before the project.
    ~instance();
    instance(const instance&) = delete;
    instance& operator=(const instance&) = delete;

    std::unique_ptr<instance_imp> imp;
    // The module is the effect build.
    bool fx_build = false;
    // The settings archive was read at start-up; false means a first run.
    bool settings_loaded = false;
    // The plug-in build: the host takes the place of the audio and MIDI devices.
    bool is_plugin_build() const { return plugin_build; }
    // The run keeps its files in the data folder (settings, librarian, registry, log, the user's
    // folders). A plug-in whose data folder does not exist makes none: it runs on the built-in
    // defaults and writes nothing.
    bool keeps_files() const { return keeps_files_; }

    // Writes the text as it is and flushes; nothing without a log.
    void write_log(const char* text);
    std::wstring get_data_folder() const;
    std::wstring get_config_folder() const;
    std::wstring get_userdata_folder() const;
    std::wstring get_logs_folder() const;
    std::wstring get_temp_folder() const;
    void clear_temp_folder();

    // The main window's page switch and view slots; nothing without a main window.
    void show_page(int n);
    int get_page() const;
    void set_view_value(int slot, int value);

    void set_keyboard_octave(int n);
    void set_keyboard_velocity(int n);

    // Command forwarders bound by the pages.
    void load_project(const std::wstring& path);
    void save_project(const std::wstring& path);
    void reset_project();
    void load_track(const std::wstring& path, bool next);
    void save_track(const std::wstring& path);
    void reset_track();
    void load_clip(const std::wstring& path, bool next);
    void save_clip(const std::wstring& path);
    void reset_clip();
    // Per-tick callbacks, keyed by their owner's address; a key already present keeps its first
    // callback. Owners remove theirs before they die.
    void add_timer_callback(uintptr_t key, std::function<void(uintptr_t)> callback);
    void remove_timer_callback(uintptr_t key);
    void on_tick();
    void add_cpu_load(float x);
    // The main window's dialog, or null without a GUI.
    dialog* get_dialog() const;
    // After a start-up with devices_after_window: attaches the block engine to the project, opens
    // MIDI and runs the audio. Nothing otherwise, nor a second time.
    void finish_start_up();
    // The start-up has left the engine and the devices for finish_start_up().
    bool devices_pending() const { return devices_due_; }

  private:
    void start_up(const instance_config& config);
    void set_up_tutorials();
    void open_devices();
    void shut_down();
    std::wstring librarian_path() const;
    std::wstring registry_path() const;
    // A file that exists and failed to load is never written over: it is copied aside first. One a
    // newer version of the program wrote (newer) is left as it is, and said so once in the log.
    void note_failed_load(const std::wstring& path, const char* what, bool newer);
    // Saves through save(); a file that failed to load is kept aside first, and one a newer
    // version wrote is not saved at all. Failures go to the log.
    void save_config(const std::wstring& path, const char* what, const std::function<bool()>& save);
    bool started = false;
    // The plug-in build shares its Temp folder with other running instances: it empties nothing.
    bool plugin_build = false;
    bool keeps_files_ = true;
    bool devices_due_ = false;
    std::wstring settings_path;
    std::set<std::wstring> unreadable_files;
    std::set<std::wstring> newer_files;
};

} // namespace tessaro
