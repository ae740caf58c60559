#pragma once
// The holder of the plug-in registry, owned by the application object.
#include "platform/file_system.h"

#include <memory>
#include <string>

namespace tessaro
{

class instance;
class gear_imp;

class gear
{
  public:
    explicit gear(instance* application);
    ~gear();
    gear(const gear&) = delete;
    gear& operator=(const gear&) = delete;

    // Rescans the plug-in folders, reporting the paths it visits.
    void scan_plugins(const scan_progress& progress);
    // The registered full path of the file name of name, or "" when unknown.
    std::wstring find_plugin_path(const std::wstring& name) const;
    // The folder settings changed: the next search rescans first.
    void set_changed();

    std::unique_ptr<gear_imp> imp;
};

} // namespace tessaro
