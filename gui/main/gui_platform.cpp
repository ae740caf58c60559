#include "gui/main/gui_platform.h"

#include "gui/toolkit/skin.h"
#include "platform/globals.h"
#include "platform/window_imp.h"

namespace tessaro
{

void gui_platform::load_skin(const std::wstring& skin_name, int font_style)
{
    tessaro::load_skin(skin_name);
    make_skin_fonts(font_style);
}

bool gui_platform::main_window_visible()
{
    return window_imp::any_visible_top_level();
}

bool gui_platform::ctrl_held()
{
    return is_control_down();
}

} // namespace tessaro
