/*
 * Builds the track bar as a bar_down flexbar that keeps the instance and lays itself out again on
 * change kind 3.
 */
#include "gui/main/gui_trackbar.h"

namespace tessaro
{

gui_trackbar::gui_trackbar(instance* app) : flexbar(bar_down), app_(app) {}

gui_trackbar::~gui_trackbar() = default;

void gui_trackbar::update(const change_kinds& kinds)
{
    if (kinds[3])
        relayout();
}

} // namespace tessaro
