#include "gui/edit/gui_plugin_control.h"

namespace tessaro
{

gui_plugin_control::gui_plugin_control(instance* app) : flexbar(bar_down), app_(app) {}

gui_plugin_control::~gui_plugin_control() = default;

void gui_plugin_control::update(const change_kinds& kinds)
{
    if (kinds[18])
        relayout();
}

} // namespace tessaro
