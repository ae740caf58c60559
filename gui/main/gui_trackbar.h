// The track bar of the rack row: eight track strips over the project's 64 tracks, with a scroll
// bar underneath. The first visible track is kept by the project, so every page agrees on it.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_trackbar_imp;
class instance;

class gui_trackbar : public flexbar
{
  public:
    explicit gui_trackbar(instance* app);
    ~gui_trackbar() override;

    // Ctrl steps four tracks per notch.
    void on_wheel(point at, int steps) override;
    // Kinds 3 and 4 refresh the strips and bring the current track into view.
    void update(const change_kinds& kinds) override;

    gui_trackbar_imp& imp_bar() { return *imp_; }

  private:
    std::unique_ptr<gui_trackbar_imp> imp_;
};

} // namespace tessaro
