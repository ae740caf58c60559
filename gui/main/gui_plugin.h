// One slot strip of the slot bar: the slot menu and editor buttons and the name label, which shows
// the slot's plug-in, its current program or its error, and takes dropped files and strips.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class gui_plugin_imp;

class gui_plugin : public flexbar
{
  public:
    explicit gui_plugin(instance* app);
    ~gui_plugin() override;

    gui_plugin_imp& imp_plugin() { return *imp_; }

  private:
    std::unique_ptr<gui_plugin_imp> imp_;
};

} // namespace tessaro
