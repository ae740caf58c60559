#include "gui/main/gui_plugin_programs.h"

namespace tessaro
{

gui_plugin_programs::gui_plugin_programs(instance* app) : flexbar(bar_down), app_(app) {}

gui_plugin_programs::~gui_plugin_programs() = default;

void gui_plugin_programs::update(const change_kinds& kinds)
{
    if (kinds[4] || kinds[5])
        relayout();
}

} // namespace tessaro
