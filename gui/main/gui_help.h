// The help page (page 2): an empty page whose head in the menu bar is hidden.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_help : public flexbar
{
  public:
    explicit gui_help(instance* app);
    ~gui_help() override;

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
