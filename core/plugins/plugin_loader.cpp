/*
 * Turns a slot's plug-in name into an instance: a leading backslash selects a built-in component
 * by class name, and anything else is a library path that must lie inside the settings' plug-in
 * folders, with a registry lookup by name as a second try. Every instance created here is put into
 * libraries, keyed by its pointer and owning its library, or null for built-ins. release_plugin
 * deletes the instance first and unloads its library afterwards. Each create_plugin clears error,
 * sets it on failure, and posts change notices whether or not it succeeds.
 */
#include "core/plugins/plugin_loader.h"
#include "core/plugins/vst_page_maker.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/plugin_audio_gain.h"
#include "core/plugins/plugin_chorder.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_midi_thru.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "platform/shared_library.h"
#include "platform/utf.h"

#include <filesystem>

namespace tessaro
{

namespace
{

namespace fs = std::filesystem;

// Works on path text only. For example, file /p/a/x.so in folder /p/a gives "x.so", which is
// inside. /p/a/../b/x.so normalises to /p/b/x.so and gives "../b/x.so", which is outside.
bool lies_inside(const fs::path& file, const fs::path& folder)
{
    // Relative paths are refused, so a result never depends on the current directory.
    if (!file.is_absolute() || !folder.is_absolute())
        return false;
    // Lexical, so that ".." cannot climb out of a folder; links the user put into
    // a plug-in folder are taken as they are.
    const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    // The folder itself gives ".", and paths that cannot be related, such as ones on different
    // roots, give an empty path. Neither counts as inside.
    if (relative.empty() || relative == ".")
        return false;
    const fs::path first = *relative.begin();
    return first != ".." && !first.empty();
}

} // namespace

std::unique_ptr<plugin_loader> plugin_loader::create(instance* application, gear* registry)
{
    return std::make_unique<plugin_loader>(application, registry);
}

plugin_loader::plugin_loader(instance* application, gear* registry)
    : application(application), registry(registry)
{
}

plugin_loader::~plugin_loader()
{
    // Unloading here would pull the code from under instances that are still alive.
    for (auto& entry : libraries)
        static_cast<void>(entry.second.release());
}

plugin_interface* plugin_loader::create_plugin(std::wstring& name, host_interface* host)
{
    // Cleared first, so last_error describes this call only.
    error.clear();
    if (name.empty()) {
        error = L"no plug-in name";
        return nullptr;
    }
    // "\plugin_midi_thru" becomes the built-in class name "plugin_midi_thru". Any other name is
    // passed on as a library path.
    plugin_interface* plugin =
        name[0] == L'\\' ? create_builtin(name.substr(1), host) : create_from_library(name, host);
    // Runs after failures too.
    post_changes();
    return plugin;
}

plugin_interface* plugin_loader::create_builtin(const std::wstring& class_name, host_interface* host)
{
    std::unique_ptr<plugin_interface> plugin;
    // Exact, case-sensitive matches. An unknown name leaves plugin null.
    if (class_name == L"plugin_audio_gain")
        plugin = std::make_unique<plugin_audio_gain>(host, application);
    else if (class_name == L"plugin_audio_filter")
        plugin = std::make_unique<plugin_audio_filter>(host, application);
    else if (class_name == L"plugin_midi_thru")
        plugin = std::make_unique<plugin_midi_thru>(host, application);
    else if (class_name == L"plugin_chorder")
        plugin = std::make_unique<plugin_chorder>(host, application);
    if (!plugin) {
        error = L"no built-in component named " + class_name;
        return nullptr;
    }
    if (host)
        plugin->set_sample_rate(host->sample_rate());
    // The null-library entry is what lets release_plugin recognise a built-in and delete it.
    libraries.emplace(plugin.get(), nullptr);
    return plugin.release();
}

std::unique_ptr<shared_library> plugin_loader::open_library(const std::wstring& path)
{
    // Checked before opening, so no library outside the folders gets its code loaded.
    if (!in_plugin_folders(path)) {
        error = L"not inside a plug-in folder: " + path;
        return nullptr;
    }
    auto library = shared_library::open(path);
    if (!library)
        error = from_utf8(shared_library::last_error());
    return library;
}

plugin_interface* plugin_loader::create_from_library(std::wstring& name, host_interface* host)
{
    // Declared outside the guarded block: an exception thrown by the library may
    // need the library's code until the handler has finished with it.
    std::unique_ptr<shared_library> library;
    plugin_interface* plugin = nullptr;
    try {
        library = open_library(name);
        if (!library && registry) {
            // The registry is rescanned before the lookup whenever its changed flag is set.
            if (registry->imp->changed)
                registry->scan_plugins({});
            const std::wstring found = registry->find_plugin_path(name);
            // found != name skips reopening the path that has just failed. The caller's name is
            // rewritten only when the found path actually opened.
            if (!found.empty() && found != name) {
                library = open_library(found);
                if (library)
                    name = found;
            }
        }
        if (!library)
            return nullptr;

        // tessaro_main takes precedence, and a library that also exports VST 2 entry symbols is
        // still treated as own-format.
        if (auto entry = library->function<tessaro_main_function>(TESSARO_MAIN_NAME)) {
            plugin = entry(host);
            if (!plugin)
                error = L"tessaro_main created no instance";
        } else if (library->symbol("VSTPluginMain") || library->symbol("main")) {
            // A VST 2 library: the adapter finds and opens its effect. A failed
            // adapter is deleted here, while the library is still loaded.
            auto vst = std::make_unique<plugin_vst>(host, application);
            if (vst->imp->open(name, library.get()))
                plugin = vst.release();
            else
                error = L"the VST 2 plug-in could not be opened: " + name;
        } else {
            error = L"not a plug-in library: " + name;
        }
        // On any failure library is not moved into the map, so it unloads when the function
        // returns, after the plug-in attempt is over.
        if (plugin)
            libraries.emplace(plugin, std::move(library));
    } catch (...) {
        error = L"the plug-in failed while loading";
        // If the map already holds the plug-in, it stays there and is owned by the map. Otherwise
        // it is deleted here while library still keeps the code loaded.
        if (plugin && !libraries.count(plugin)) {
            try {
                delete plugin;
            } catch (...) {
            }
        }
        plugin = nullptr;
    }
    return plugin;
}

void plugin_loader::release_plugin(plugin_interface* plugin)
{
    // A parameter page nobody else deleted goes before the plug-in it shows.
    if (plugin)
        plugin_pages::release(plugin);
    // Pages are released for any non-null plug-in, but only instances found in the map are
    // deleted.
    const auto it = libraries.find(plugin);
    if (!plugin || it == libraries.end())
        return;
    // The library is moved out before erase so it survives until after delete. Resetting it first
    // would unload the code the destructor runs.
    std::unique_ptr<shared_library> library = std::move(it->second);
    libraries.erase(it);
    delete plugin;
    library.reset();
}

bool plugin_loader::in_plugin_folders(const std::wstring& path) const
{
    // Without settings no path qualifies, so every library path is refused.
    if (!application || !application->imp || !application->imp->settings)
        return false;
    const fs::path file(to_native_path(path));
    // Both folder kinds are searched, and folders with an empty path are skipped.
    for (int kind : {int(settings::plugins_folder), int(settings::vst_folder)})
        for (const settings::directory& folder : application->imp->settings->folder_list(kind))
            if (!folder.path.empty() && lies_inside(file, fs::path(to_native_path(folder.path))))
                return true;
    return false;
}

void plugin_loader::post_changes()
{
    if (!application || !application->imp)
        return;
    // The same fixed list of change kinds is posted after every create attempt.
    for (int kind : {1, 3, 4, 5, 6, 22, 23, 7})
        application->imp->post_change(kind);
}

} // namespace tessaro
