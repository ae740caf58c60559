// The folder settings page: for each of the 13 folder kinds a list of named folders and the
// chosen default, picked from a tree of drives and folders. Every edit, the default included, is
// made on a working copy that takes effect with "Apply" and is dropped with "Cancel".
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_settings_dir_imp;
class instance;

class gui_settings_dir : public flexbar
{
  public:
    explicit gui_settings_dir(instance* app);
    ~gui_settings_dir() override;

    gui_settings_dir_imp& imp_dir() { return *imp_; }

  private:
    std::unique_ptr<gui_settings_dir_imp> imp_;
};

} // namespace tessaro
