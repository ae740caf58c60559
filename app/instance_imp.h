// The application object's services and the data folders.
#pragma once

#include "app/change_kinds.h"
#include "app/manager.h"
#include "app/settings.h"

#include <memory>
#include <string>

namespace tessaro
{

class instance;

class instance_imp
{
  public:
    instance_imp(instance* owner, std::wstring data_folder);
    ~instance_imp();
    instance_imp(const instance_imp&) = delete;
    // Creates the settings and the librarian. They reach the folders through owner->imp while
    // they are built, so the instance calls this once its imp is in place.
    void create_services();
    instance_imp& operator=(const instance_imp&) = delete;

    instance* owner;
    std::wstring build_date;
    // Stands for the main window until it exists: changes are posted only while it is set.
    bool gui_present = false;
    std::unique_ptr<tessaro::settings> settings;
    std::unique_ptr<tessaro::manager> manager;
    // Pending change kinds for the main window; any thread posts.
    change_set changes;

    // Posts the kind with its group; nothing without a main window.
    void post_change(int kind);

    std::wstring get_data_folder() const;
    std::wstring get_config_folder() const;
    std::wstring get_userdata_folder() const;
    std::wstring get_logs_folder() const;
    std::wstring get_temp_folder() const;

  private:
    std::wstring data_folder_;
};

} // namespace tessaro
