#include "gui/main/gui_track_master.h"

namespace tessaro
{

gui_track_master::gui_track_master(instance* app) : flexbar(bar_down), app_(app) {}

gui_track_master::~gui_track_master() = default;

void gui_track_master::update(const change_kinds& kinds)
{
    if (kinds[2])
        relayout();
}

} // namespace tessaro
