// One strip of the rack: a track's name, on, mute and solo, its level or sends panel. The track bar
// tells each strip which track to show; everything the strip shows comes from its refresh.
#pragma once

#include "gui/toolkit/file_drop_target.h"
#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_track_imp;
class instance;

class gui_track : public flexbar, public file_drop_target
{
  public:
    explicit gui_track(instance* app);
    ~gui_track() override;

    // Track and slot files dropped from another program load into the strip's track.
    bool take_files(const std::vector<std::wstring>& paths) override;

    gui_track_imp& imp_track() { return *imp_; }

  private:
    std::unique_ptr<gui_track_imp> imp_;
};

} // namespace tessaro
