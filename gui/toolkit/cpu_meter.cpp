/*
 * Shows the engine load or a status text in a label, and repaints on a left click.
 */
#include "gui/toolkit/cpu_meter.h"

#include "platform/text.h"

namespace tessaro
{

void cpu_meter::on_mouse(int kind, point)
{
    if (kind == mouse_left_click)
        repaint();
}

void cpu_meter::show_text(const std::wstring& status)
{
    set_text(status.empty() ? format_wstring(L"CPU %.0f%%", double(load) * 100) : status);
    ticks = 0;
}

} // namespace tessaro
