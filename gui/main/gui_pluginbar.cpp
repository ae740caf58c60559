#include "gui/main/gui_pluginbar.h"

#include "gui/toolkit/skin_access.h"

namespace tessaro
{

gui_pluginbar::gui_pluginbar(instance* app) : flexbar(bar_down), app_(app)
{
    // The height of eight slot strips; the page area and the clips page take it.
    set_height(52 * skin_unit());
}

gui_pluginbar::~gui_pluginbar() = default;

void gui_pluginbar::update(const change_kinds& kinds)
{
    if (kinds[3] || kinds[4])
        relayout();
}

} // namespace tessaro
