// The programs page of the left column: the stored programs of the current track's selected slot,
// one row each, with store, lock, recall, the program menu, swaps by drag, program files dropped
// from the browser, and the slot-wide page menu.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_plugin_programs_imp;
class instance;

class gui_plugin_programs : public flexbar
{
  public:
    explicit gui_plugin_programs(instance* app);
    ~gui_plugin_programs() override;

    void update(const change_kinds& kinds) override;

    instance* app() const;
    gui_plugin_programs_imp& imp_programs() { return *imp_; }

  private:
    std::unique_ptr<gui_plugin_programs_imp> imp_;
};

} // namespace tessaro
