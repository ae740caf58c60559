/*
 * Fronts instance_imp: most members forward to it or to its GUI hooks, and the folder helpers
 * return its paths. The constructor taking a config runs the start-up in a fixed order: flags,
 * services, folders and log, worker, settings, librarian, project, skin, temp folder and plug-in
 * registry. Devices and, on a first run, the tutorial songlist come last. Loads that fail on an
 * existing file are recorded in two path sets, which shut_down consults: a file a newer version
 * wrote is left untouched, and an unreadable one is kept aside before being saved over.
 */
#include "app/instance.h"

#include "app/constants.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/transport_state.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "platform/archive.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "platform/utf.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>

namespace tessaro
{

namespace
{

std::wstring lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return s;
}

// The data sub-folders a run writes into: the archives, the log and the temporary files.
void make_folder(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(to_native_path(path)), ec);
}

} // namespace

instance::instance(const std::wstring& data_folder)
    : imp(std::make_unique<instance_imp>(this, data_folder, nullptr))
{
    // Only the services are created here; start_up does not run.
    imp->create_services();
}

instance::instance(instance_config config)
    : imp(std::make_unique<instance_imp>(this, config.data_folder, std::move(config.platform)))
{
    start_up(config);
}

instance::~instance()
{
    // shut_down runs only after start_up got as far as knowing the settings path.
    if (started)
        shut_down();
}

void instance::start_up(const instance_config& config)
{
    fx_build = false;
    settings_loaded = false;
    // The stem is compared lowercased, so any casing of "Tessaro FX" marks the FX build.
    fx_build = lower(config.program_stem) == L"tessaro fx";
    plugin_build = config.plugin_build;
    imp->new_project_passes_input = plugin_build && fx_build;
    imp->step("create instance");
    imp->create_services();
    // The standalone always keeps files; the plug-in keeps them only when its data folder already
    // exists. Without kept files no folders or log are made and shut_down saves nothing.
    keeps_files_ = !plugin_build || is_folder(config.data_folder);
    if (keeps_files_) {
        for (const std::wstring& folder :
             {get_config_folder(), get_logs_folder(), get_temp_folder(), get_userdata_folder()})
            make_folder(folder);
        // Plug-in and standalone runs log to different files.
        imp->open_log(config.plugin_build ? L"plugin_vst.log" : L"standalone.log",
                      config.plugin_build ? "VST" : "Standalone");
    }
    imp->start_worker();
    const std::wstring settings_file =
        config.plugin_build ? std::wstring(L"plugin_vst.ini") : get_constant(9);
    settings_path = get_config_folder() + path_separator() + settings_file;
    // Set once settings_path is known, so the destructor's shut_down has a path to save to.
    started = true;

    imp->step("load settings");
    bool newer = false;
    // newer is an out-parameter that each later load overwrites.
    settings_loaded = imp->settings->load(settings_path, &newer);
    // Settings a newer version wrote are no first run: the tutorials are not set up again.
    const bool first_run = !settings_loaded && !newer;
    if (!settings_loaded) {
        note_failed_load(settings_path, "Settings", newer);
        imp->settings->imp->set_defaults();
    }
    if (keeps_files_)
        imp->settings->imp->create_userdata_folders();
    imp->step("load librarian");
    if (!imp->manager->load(librarian_path(), &newer))
        note_failed_load(librarian_path(), "Librarian", newer);
    // Devices wait for finish_start_up only in the standalone, and only when the config asks for
    // them after the window.
    devices_due_ = config.devices_after_window && !config.plugin_build;
    imp->step("create project");
    imp->create_project(!devices_due_);
    imp->step("load skin");
    imp->platform->load_skin(imp->settings->imp->skin_name, imp->settings->imp->font_style);
    if (!plugin_build) {
        imp->step("clear temp folder");
        clear_temp_folder();
    }
    imp->step("load registry");
    if (!imp->gear->imp->load_file(registry_path(), &newer))
        note_failed_load(registry_path(), "Plug-in registry", newer);
    // When deferred, finish_start_up attaches the engine and opens them later.
    if (!config.plugin_build && !devices_due_)
        open_devices();
    if (first_run && keeps_files_) {
        imp->step("tutorial songlist");
        set_up_tutorials();
    }
}

void instance::open_devices()
{
    imp->step("open midi");
    imp->open_midi();
    imp->step("run audio");
    imp->run_audio();
}

void instance::finish_start_up()
{
    if (!devices_due_)
        return;
    // Cleared first, so a second call returns at once and devices open only once through here.
    devices_due_ = false;
    imp->step("attach engine");
    imp->attach_engine();
    open_devices();
}

void instance::set_up_tutorials()
{
    settings& s = *imp->settings;
    const std::wstring sep = path_separator();
    const std::wstring list =
        s.get_folder(settings::songlists_folder) + sep + L"Tutorials" + get_constant(24);
    songlist& songs = *s.imp->songs;
    bool newer = false;
    // A list a newer version wrote stays as it is.
    if (!songs.load(list, &newer) && newer)
        return;
    // The projects path ends with a separator so a file name can be appended directly.
    const std::wstring projects = s.get_folder(settings::projects_folder) + sep + L"Tutorials" + sep;
    for (int i = 0; i < songlist::entry_count; ++i) {
        const std::wstring entry = songs.get_entry(i);
        if (!entry.empty())
            songs.set_entry(i, projects + path_file_name(entry));
    }
    // The Tutorials folder under songlists may not exist yet, so it is made before saving.
    make_folder(path_folder(list));
    songs.save(list);
}

void instance::shut_down()
{
    // Without kept files, the configuration is not saved and the temporary folder is not cleared.
    if (!keeps_files_)
        return;
    imp->step("save settings");
    save_config(settings_path, "Settings", [this] { return imp->settings->save(settings_path); });
    imp->step("save librarian");
    save_config(librarian_path(), "Librarian", [this] { return imp->manager->save(librarian_path()); });
    imp->step("save registry");
    save_config(registry_path(), "Plug-in registry",
                [this] { return imp->gear->imp->save_file(registry_path()); });
    if (!plugin_build) {
        imp->step("clear temp folder");
        clear_temp_folder();
    }
    // The services go with imp when the destructor ends; imp stays reachable meanwhile, since the
    // slots release their plug-ins through it while the project is deleted.
}

std::wstring instance::librarian_path() const
{
    return get_config_folder() + path_separator() + get_constant(13);
}

std::wstring instance::registry_path() const
{
    return get_config_folder() + path_separator() + get_constant(14);
}

void instance::note_failed_load(const std::wstring& path, const char* what, bool newer)
{
    // A missing file is a first run; one that exists and cannot be read holds the user's data.
    if (!file_exists(path))
        return;
    if (newer) {
        // Saving over it at the end of the run would drop what the newer version keeps there.
        newer_files.insert(path);
        imp->write_log((std::string(what) + " file was written by a newer version of " +
                        to_utf8(get_constant(1)) + ": " + to_utf8(path) +
                        "\n  This run starts without it and leaves the file as it is.\n")
                           .c_str());
        return;
    }
    // Recorded so that save_config keeps the file aside under another name before writing a new
    // one.
    unreadable_files.insert(path);
    imp->write_log((std::string(what) + " file could not be read: " + to_utf8(path) +
                    "\n  It is kept aside before the file is saved again.\n")
                       .c_str());
}

void instance::save_config(const std::wstring& path, const char* what, const std::function<bool()>& save)
{
    // A file a newer version wrote is never saved over during this run.
    if (newer_files.count(path))
        return;
    if (unreadable_files.count(path)) {
        std::wstring aside;
        // If the file cannot be moved aside, the save is skipped and the path stays in the set.
        if (!keep_file_aside(path, aside)) {
            imp->write_log((std::string(what) + " file not saved: the unreadable file " + to_utf8(path) +
                            " could not be kept aside\n")
                               .c_str());
            return;
        }
        unreadable_files.erase(path);
        imp->write_log(
            (std::string(what) + " file that could not be read is kept as " + to_utf8(aside) + "\n").c_str());
    }
    // A failed save is only logged; nothing is retried.
    if (!save())
        imp->write_log((std::string(what) + " file could not be saved: " + to_utf8(path) + "\n").c_str());
}

void instance::write_log(const char* text)
{
    imp->write_log(text);
}

std::wstring instance::get_data_folder() const
{
    return imp->get_data_folder();
}
std::wstring instance::get_config_folder() const
{
    return imp->get_config_folder();
}
std::wstring instance::get_userdata_folder() const
{
    return imp->get_userdata_folder();
}
std::wstring instance::get_logs_folder() const
{
    return imp->get_logs_folder();
}
std::wstring instance::get_temp_folder() const
{
    return imp->get_temp_folder();
}

void instance::clear_temp_folder()
{
    const std::wstring folder = get_temp_folder();
    std::vector<fileinfo> list;
    list_folder(folder, list);
    for (const fileinfo& entry : list) {
        std::error_code ec;
        // Each entry is removed by itself with an error code. A failure, such as a non-empty
        // sub-folder, is skipped silently and the rest are still removed.
        std::filesystem::remove(std::filesystem::path(to_native_path(folder + path_separator() + entry.name)),
                                ec);
    }
}

void instance::show_page(int n)
{
    if (imp->gui_hooks.show_page)
        imp->gui_hooks.show_page(n);
}

int instance::get_page() const
{
    // Without a hook, page 0 is reported.
    return imp->gui_hooks.get_page ? imp->gui_hooks.get_page() : 0;
}

void instance::set_view_value(int slot, int value)
{
    if (imp->gui_hooks.set_view_value)
        imp->gui_hooks.set_view_value(slot, value);
}

void instance::set_keyboard_octave(int n)
{
    // Out-of-range values are clamped; 12 becomes 9.
    imp->keyboard_octave = std::clamp(n, 0, 9);
}

void instance::set_keyboard_velocity(int n)
{
    // Values are held to 0..13; -1 becomes 0.
    imp->keyboard_velocity = std::clamp(n, 0, 13);
}

void instance::load_project(const std::wstring& path)
{
    imp->load_project(path);
}
void instance::save_project(const std::wstring& path)
{
    imp->save_project(path);
}
void instance::reset_project()
{
    imp->reset_project();
}
void instance::load_track(const std::wstring& path, bool next)
{
    imp->load_track(path, next);
}
void instance::save_track(const std::wstring& path)
{
    imp->save_track(path);
}
void instance::reset_track()
{
    imp->reset_track();
}
void instance::load_clip(const std::wstring& path, bool next)
{
    imp->load_clip(path, next);
}
void instance::save_clip(const std::wstring& path)
{
    imp->save_clip(path);
}
void instance::reset_clip()
{
    imp->reset_clip();
}

void instance::add_timer_callback(uintptr_t key, std::function<void(uintptr_t)> callback)
{
    // The callback is stored under its key behind a shared pointer to a const function;
    // remove_timer_callback drops whatever is under that key.
    imp->timer_callbacks.emplace(key, std::make_shared<const std::function<void(uintptr_t)>>(std::move(callback)));
}

void instance::remove_timer_callback(uintptr_t key)
{
    imp->timer_callbacks.erase(key);
}

void instance::on_tick()
{
    imp->on_tick();
}

dialog* instance::get_dialog() const
{
    return imp->main_dialog;
}

void instance::add_cpu_load(float x)
{
    imp->feedback.add_cpu_load(x);
}

} // namespace tessaro
