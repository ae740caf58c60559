#include "gui/main/gui_browser.h"

namespace tessaro
{

gui_browser::gui_browser(instance* app) : flexbar(bar_down), app_(app) {}

gui_browser::~gui_browser() = default;

void gui_browser::update(const change_kinds& kinds)
{
    if (kinds[9])
        relayout();
}

void gui_browser::load_dropped_files(const std::vector<std::wstring>&) {}

} // namespace tessaro
