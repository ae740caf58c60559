// The remote page (page 8): the current slot's programs, the remote settings of the current
// track's clips, the track's track states and the project's global states, one tab each.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class gui_remote_imp;

class gui_remote : public flexbar
{
  public:
    explicit gui_remote(instance* app);
    ~gui_remote() override;

    // Refreshes on change kinds 21, 5, 6 and 7.
    void update(const change_kinds& kinds) override;

    instance* app() const;
    gui_remote_imp& imp_remote() { return *imp_; }

  private:
    std::unique_ptr<gui_remote_imp> imp_;
};

} // namespace tessaro
