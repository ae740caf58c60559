// The project page's Render tab: the WAV render settings and the run that drives the engine from
// the GUI thread with the drivers stopped, showing its progress on the "Start" button.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_project_render_imp;
class instance;

class gui_project_render : public flexbar
{
  public:
    explicit gui_project_render(instance* app);
    ~gui_project_render() override;

    // Change kinds 2, 25 and 26 refresh the rows.
    void update(const change_kinds& kinds) override;

    gui_project_render_imp& imp_render() { return *imp_; }

  private:
    std::unique_ptr<gui_project_render_imp> imp_;
};

} // namespace tessaro
