// The slot bar at the top of the left column: a header with the current track's on switch, menu,
// name and selection arrows, and the strips of its eight slots.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class gui_pluginbar_imp;

class gui_pluginbar : public flexbar
{
  public:
    explicit gui_pluginbar(instance* app);
    ~gui_pluginbar() override;

    // Refreshes the strips and the header when the track, slot, program or states changed.
    void update(const change_kinds& kinds) override;

    instance* app() const { return app_; }
    gui_pluginbar_imp& imp_bar() { return *imp_; }

  private:
    instance* app_;
    std::unique_ptr<gui_pluginbar_imp> imp_;
};

} // namespace tessaro
