// The clips page of the right column: the 128 clips of the current track, one row each. A row makes
// its clip current, plays it while its switch is held, switches it on or off, swaps or copies clips
// by dragging and takes dropped clip, MIDI and track files; the row and page menus load, save,
// import, export and reset clips.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_patterns_imp;
class instance;

class gui_patterns : public flexbar
{
  public:
    explicit gui_patterns(instance* app);
    ~gui_patterns() override;

    // Change kinds 6 and 7 (and the groups that include them) refresh the page.
    void update(const change_kinds& kinds) override;

    instance* app() const;
    gui_patterns_imp& imp_patterns() { return *imp_; }

  private:
    std::unique_ptr<gui_patterns_imp> imp_;
};

} // namespace tessaro
