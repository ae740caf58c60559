/*
 * Forwards the standalone program's platform hooks to the GUI toolkit: loading a skin and then its
 * fonts, whether any top-level window shows, the control key state, and the main dialog's native
 * handle and position.
 */
#include "gui/main/gui_platform.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/toolkit/dialog.h"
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

namespace
{

window_imp* main_window(instance* app)
{
    // A missing app, imp or main dialog gives null here, which the callers turn into handle 0 or a
    // default point.
    dialog* d = app && app->imp ? app->imp->main_dialog : nullptr;
    return d ? &d->window::imp() : nullptr;
}

} // namespace

uintptr_t gui_platform::main_window_id()
{
    window_imp* w = main_window(application());
    return w ? w->native_handle() : 0;
}

point gui_platform::main_window_position()
{
    window_imp* w = main_window(application());
    return w ? w->get_position() : point();
}

bool gui_platform::ctrl_held()
{
    return is_control_down();
}

} // namespace tessaro
