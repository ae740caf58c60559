#include "gui/project/gui_remote.h"

namespace tessaro
{

gui_remote::gui_remote(instance* app) : flexbar(bar_down), app_(app) {}

gui_remote::~gui_remote() = default;

void gui_remote::update(const change_kinds& kinds)
{
    if (kinds[21])
        relayout();
}

} // namespace tessaro
