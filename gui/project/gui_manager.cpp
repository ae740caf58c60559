#include "gui/project/gui_manager.h"

namespace tessaro
{

gui_manager::gui_manager(instance* app) : flexbar(bar_down), app_(app) {}

gui_manager::~gui_manager() = default;

void gui_manager::update(const change_kinds& kinds)
{
    if (kinds[17])
        relayout();
}

} // namespace tessaro
