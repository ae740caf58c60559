// The global options page: defaults for new tracks and clips, the skin and font styles, and the
// on/off options. Every control writes straight into the settings.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_options_global_imp;
class instance;

class gui_options_global : public flexbar
{
  public:
    explicit gui_options_global(instance* app);
    ~gui_options_global() override;

    gui_options_global_imp& imp_global() { return *imp_; }

  private:
    std::unique_ptr<gui_options_global_imp> imp_;
};

} // namespace tessaro
