// The record of the track bar: its strips and its scroll bar.
#pragma once

#include <vector>

namespace tessaro
{

class gui_track;
class gui_trackbar;
class instance;
class scrollbar;

class gui_trackbar_imp
{
  public:
    static constexpr int strip_count = 8;

    gui_trackbar_imp(gui_trackbar* owner, instance* app);
    ~gui_trackbar_imp();
    gui_trackbar_imp(const gui_trackbar_imp&) = delete;
    gui_trackbar_imp& operator=(const gui_trackbar_imp&) = delete;

    // Each strip shows first visible + its number.
    void refresh_strips();
    // The scroll bar's position: the first visible track, 0..56.
    void scrolled(int position);

    gui_trackbar* owner;
    instance* app;
    std::vector<gui_track*> strips;
    scrollbar* scroll = nullptr;
};

} // namespace tessaro
