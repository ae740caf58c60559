// The project page's Notes tab: the project notes formatted by their line markup, and the songlist
// from which a project opens with one click, with Browse and the tutorial songlist.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_project_info_imp;
class instance;

class gui_project_info : public flexbar
{
  public:
    explicit gui_project_info(instance* app);
    ~gui_project_info() override;

    // Change kinds 2 and 25 format the text again.
    void update(const change_kinds& kinds) override;

    gui_project_info_imp& imp_info() { return *imp_; }

  private:
    std::unique_ptr<gui_project_info_imp> imp_;
};

} // namespace tessaro
