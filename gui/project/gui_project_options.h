// The project page's Surface tab: the MIDI channel and the notes of the eight transport functions a
// controller plays, stored with the project.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_project_options_imp;
class instance;

class gui_project_options : public flexbar
{
  public:
    explicit gui_project_options(instance* app);
    ~gui_project_options() override;

    // Change kinds 2 and 25 refresh the rows.
    void update(const change_kinds& kinds) override;

    gui_project_options_imp& imp_options() { return *imp_; }

  private:
    std::unique_ptr<gui_project_options_imp> imp_;
};

} // namespace tessaro
