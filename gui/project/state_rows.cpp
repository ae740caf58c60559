#include "gui/project/state_rows.h"

#include "app/instance.h"
#include "gui/main/gui_root.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/globals.h"

namespace tessaro
{

gui_root_imp* main_root_of(instance* app)
{
    dialog* d = app ? app->get_dialog() : nullptr;
    auto* root = d ? dynamic_cast<gui_root*>(d->root()) : nullptr;
    return root ? &root->imp_root() : nullptr;
}

bool ctrl_held_in(instance* app)
{
    dialog* d = app ? app->get_dialog() : nullptr;
    if (d && d->imp().ctrl_held)
        return d->imp().ctrl_held();
    return is_control_down();
}

std::wstring ask_row_name(instance* app, const std::wstring& title, const std::wstring& text)
{
    dialog* d = app ? app->get_dialog() : nullptr;
    return d ? d->ask_text(title, text, 1) : ask_text_dialog(title, text, 1);
}

bool widget_inside(const widget* w, const widget* ancestor)
{
    for (const widget* p = w; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

bool deferred_rows::busy() const
{
    if (depth_ > 0)
        return true;
    dialog* d = list_ ? list_->get_dialog() : nullptr;
    if (!d)
        return false;
    const dialog_imp& di = d->imp();
    return di.dragging && di.pressed && widget_inside(&di.pressed->owner(), list_);
}

void deferred_rows::request()
{
    if (busy()) {
        waiting_ = true;
        return;
    }
    waiting_ = false;
    refresh_();
}

void deferred_rows::flush()
{
    if (waiting_ && !busy())
        request();
}

} // namespace tessaro
