#include "gui/main/gui_transport.h"

namespace tessaro
{

gui_transport::gui_transport(instance* app) : flexbar(bar_down), app_(app) {}

gui_transport::~gui_transport() = default;

void gui_transport::update(const change_kinds& kinds)
{
    if (kinds[2] || kinds[26])
        relayout();
}

} // namespace tessaro
