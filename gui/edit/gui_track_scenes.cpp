#include "gui/edit/gui_track_scenes.h"

namespace tessaro
{

gui_track_scenes::gui_track_scenes(instance* app) : flexbar(bar_down), app_(app) {}

gui_track_scenes::~gui_track_scenes() = default;

void gui_track_scenes::update(const change_kinds& kinds)
{
    if (kinds[7])
        relayout();
}

} // namespace tessaro
