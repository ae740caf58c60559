#include "gui/edit/gui_pattern.h"

namespace tessaro
{

gui_pattern::gui_pattern(instance* app) : flexbar(bar_down), app_(app) {}

gui_pattern::~gui_pattern() = default;

void gui_pattern::update(const change_kinds& kinds)
{
    if (kinds[22])
        relayout();
}

bool gui_pattern::handle_key(const key_event&)
{
    return false;
}

} // namespace tessaro
