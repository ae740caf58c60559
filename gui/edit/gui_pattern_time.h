// The clip editor's time ruler: the clip length as a bar with bar and beat numbers above, the span
// the clip player last played below. A click in the upper half sets the clip length to the
// clicked quarter note.
#pragma once

#include "gui/toolkit/widget.h"

namespace tessaro
{

class gui_pattern_imp;

class gui_pattern_time : public widget
{
  public:
    explicit gui_pattern_time(gui_pattern_imp* frame);
    ~gui_pattern_time() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    // Every GUI tick: the span the player played last in the current clip.
    void on_tick();

    gui_pattern_imp* frame;
    int play_start = -1;
    int play_end = -1;
};

} // namespace tessaro
