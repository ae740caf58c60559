#pragma once
// Creates plug-in instances for slots and releases them: the built-in components
// by their registry path ("\" and the class name), own-format libraries through
// their tessaro_main entry. It remembers the library of every instance, so that
// releasing the instance unloads it, always after the instance is deleted.
#include <map>
#include <memory>
#include <string>

namespace tessaro
{

class gear;
class host_interface;
class instance;
class plugin_interface;
class shared_library;

class plugin_loader
{
  public:
    // registry: the application's plug-in registry, used to find a library whose
    // stored path does not load; may be null.
    static std::unique_ptr<plugin_loader> create(instance* application, gear* registry);
    plugin_loader(instance* application, gear* registry);
    // Frees the map only: an instance still alive keeps its library loaded.
    ~plugin_loader();
    plugin_loader(const plugin_loader&) = delete;
    plugin_loader& operator=(const plugin_loader&) = delete;

    // GUI thread. A new instance for the slot host, or null. A library is loaded
    // only from inside the plug-in folders of the settings; a path elsewhere (from a
    // file made on another machine, say) is looked up by its file name in the
    // registry, and when found there name becomes the path that was loaded.
    plugin_interface* create_plugin(std::wstring& name, host_interface* host);
    // Deletes an instance created here and unloads its library; anything else is left alone.
    void release_plugin(plugin_interface* plugin);

    // The path lies inside one of the plug-in folders (kinds "Plugins" and "VST").
    bool in_plugin_folders(const std::wstring& path) const;
    // Why the last create_plugin gave null.
    const std::wstring& last_error() const { return error; }

  private:
    plugin_interface* create_builtin(const std::wstring& class_name, host_interface* host);
    plugin_interface* create_from_library(std::wstring& name, host_interface* host);
    std::unique_ptr<shared_library> open_library(const std::wstring& path);
    void post_changes();

    instance* application;
    gear* registry;
    // Null for the built-in components.
    std::map<plugin_interface*, std::unique_ptr<shared_library>> libraries;
    std::wstring error;
};

} // namespace tessaro
