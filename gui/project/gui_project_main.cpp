#include "gui/project/gui_project_main.h"

namespace tessaro
{

gui_project_main::gui_project_main(instance* app) : flexbar(bar_down), app_(app) {}

gui_project_main::~gui_project_main() = default;

void gui_project_main::update(const change_kinds& kinds)
{
    if (kinds[25])
        relayout();
}

} // namespace tessaro
