#include "gui/main/gui_options_main.h"

namespace tessaro
{

gui_options_main::gui_options_main(instance* app) : flexbar(bar_down), app_(app) {}

gui_options_main::~gui_options_main() = default;

void gui_options_main::update(const change_kinds& kinds)
{
    if (kinds[0])
        relayout();
}

} // namespace tessaro
