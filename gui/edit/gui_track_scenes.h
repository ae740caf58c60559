// The track states page in the right column: the current track's 128 track states and the
// project's 128 global states in two lists, stored, recalled, locked, renamed and reordered.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class instance;
class gui_track_scenes_imp;

class gui_track_scenes : public flexbar
{
  public:
    explicit gui_track_scenes(instance* app);
    ~gui_track_scenes() override;

    // Refreshes on change kind 7.
    void update(const change_kinds& kinds) override;

    instance* app() const;
    gui_track_scenes_imp& imp_scenes() { return *imp_; }

  private:
    std::unique_ptr<gui_track_scenes_imp> imp_;
};

} // namespace tessaro
