// One strip of the rack: a track's name, on, mute and solo, its level or sends panel. The track bar
// tells each strip which track to show; everything the strip shows comes from its refresh.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_track_imp;
class instance;

class gui_track : public flexbar
{
  public:
    explicit gui_track(instance* app);
    ~gui_track() override;

    gui_track_imp& imp_track() { return *imp_; }

  private:
    std::unique_ptr<gui_track_imp> imp_;
};

} // namespace tessaro
