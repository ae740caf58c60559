// The clip editor page (page 9): header, toolbar, time ruler, piano roll or drum grid, the
// controller lane and the footer, editing the current clip of the current track.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_pattern_imp;
class instance;

class gui_pattern : public flexbar
{
  public:
    explicit gui_pattern(instance* app);
    ~gui_pattern() override;

    // Lays out, then asks for a refresh when the views changed size.
    void arrange() override;
    // Refreshes on change kinds 6 and 22.
    void update(const change_kinds& kinds) override;

    // Ctrl with a letter on the current clip: select all, copy, paste, cut, undo, redo.
    bool handle_key(const key_event& key);

    instance* app() const;
    gui_pattern_imp& imp_pattern() { return *imp_; }

  private:
    std::unique_ptr<gui_pattern_imp> imp_;
    size last_pages_size, last_roll_size, last_drum_size;
};

} // namespace tessaro
