#include "gui/project/gui_playlist.h"

namespace tessaro
{

gui_playlist::gui_playlist(instance* app) : flexbar(bar_down), app_(app) {}

gui_playlist::~gui_playlist() = default;

void gui_playlist::update(const change_kinds& kinds)
{
    if (kinds[23])
        relayout();
}

} // namespace tessaro
