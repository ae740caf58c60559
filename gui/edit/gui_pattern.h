// The clip editor page (page 9); it hears change kind 22 when it is shown. Built with the main window; its
// rows and controls come with the page's own work.
#pragma once

#include "gui/toolkit/flexbar.h"

namespace tessaro
{

class instance;

class gui_pattern : public flexbar
{
  public:
    explicit gui_pattern(instance* app);
    ~gui_pattern() override;

    // Repaints when one of its change kinds arrives.
    void update(const change_kinds& kinds) override;

    // Ctrl with a letter on the current clip: select all, copy, paste, cut, undo, redo.
    bool handle_key(const key_event& key);

    instance* app() const { return app_; }

  private:
    instance* app_;
};

} // namespace tessaro
