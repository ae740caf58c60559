// The playlist page's time ruler: the extent of the arrangement, the loop region and the song
// position over bar and beat marks. The lower half moves the song position, the upper half the
// loop's start (left button) or end (right button); nothing while clips play in CLIP mode.
#pragma once

#include "gui/toolkit/widget.h"

namespace tessaro
{

class gui_playlist_imp;

class gui_playlist_time : public widget
{
  public:
    explicit gui_playlist_time(gui_playlist_imp* page);
    ~gui_playlist_time() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    // Every GUI tick: the transport's position and loop, in whole quarters.
    void on_tick();

    gui_playlist_imp* page;
    int position = 0;
    int loop_start = 0;
    int loop_length = 4;
    bool loop_on = false;
    bool loop_drag = false;
};

} // namespace tessaro
