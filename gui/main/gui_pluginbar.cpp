#include "gui/main/gui_pluginbar.h"

namespace tessaro
{

gui_pluginbar::gui_pluginbar(instance* app) : flexbar(bar_down), app_(app) {}

gui_pluginbar::~gui_pluginbar() = default;

void gui_pluginbar::update(const change_kinds& kinds)
{
    if (kinds[3] || kinds[4])
        relayout();
}

} // namespace tessaro
