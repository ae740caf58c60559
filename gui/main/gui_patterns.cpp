#include "gui/main/gui_patterns.h"

namespace tessaro
{

gui_patterns::gui_patterns(instance* app) : flexbar(bar_down), app_(app) {}

gui_patterns::~gui_patterns() = default;

void gui_patterns::update(const change_kinds& kinds)
{
    if (kinds[3] || kinds[6])
        relayout();
}

} // namespace tessaro
