// The application object: one per run, it owns every long-lived service.
#pragma once

#include <memory>
#include <string>

namespace tessaro
{

class instance_imp;

class instance
{
  public:
    // Builds the services over the given data folder without loading anything and
    // without windows or drivers.
    explicit instance(const std::wstring& data_folder);
    ~instance();
    instance(const instance&) = delete;
    instance& operator=(const instance&) = delete;

    std::unique_ptr<instance_imp> imp;
    // The module is the effect build.
    bool fx_build = false;
    // The settings archive was read at start-up; false means a first run.
    bool settings_loaded = false;
};

} // namespace tessaro
