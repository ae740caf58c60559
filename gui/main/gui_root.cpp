#include "gui/main/gui_root.h"

#include "gui/main/gui_root_imp.h"

namespace tessaro
{

gui_root::gui_root(instance* app) : flexbar(bar_down), imp_(std::make_unique<gui_root_imp>(this, app)) {}

gui_root::~gui_root() = default;

void gui_root::on_mouse(int kind, point)
{
    // The root takes neither button, so these arrive only if a caller sets the button flags.
    if (kind == mouse_left_click)
        imp_->show_page(0);
    else if (kind == mouse_right_click)
        imp_->track_list_menu();
}

bool gui_root::on_key(const key_event& key)
{
    return imp_->handle_key(key);
}

void gui_root::on_key_state()
{
    imp_->poll_piano();
}

void gui_root::update(const change_kinds& kinds)
{
    if (kinds[2] || kinds[8] || kinds[9])
        imp_->refresh();
}

void gui_root::on_files_dropped(dialog&, const std::vector<std::wstring>& paths)
{
    imp_->load_dropped_files(paths);
}

bool gui_root::may_close(dialog&)
{
    return imp_->confirm_close();
}

} // namespace tessaro
