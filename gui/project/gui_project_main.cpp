/*
 * Builds the project page as a tab strip above a tabs container that holds the Notes, Surface and
 * Render pages. A tab click goes through select_tab, which shows the page at once and stores its
 * index in view slot 11 through the instance. update runs on change_project_pages, reads that slot
 * back and shows the stored tab. The slot therefore decides which tab stays shown, and other code
 * can switch tabs by setting it.
 */
#include "gui/project/gui_project_main.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/project/gui_project_info.h"
#include "gui/project/gui_project_main_imp.h"
#include "gui/project/gui_project_options.h"
#include "gui/project/gui_project_render.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

gui_project_main::gui_project_main(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_project_main_imp>(this, app))
{
}

gui_project_main::~gui_project_main() = default;

instance* gui_project_main::app() const
{
    return imp_->app;
}

void gui_project_main::update(const change_kinds& kinds)
{
    // A kind vector shorter than change_project_pages counts as not containing it.
    if (int(kinds.size()) <= change_project_pages || !kinds[change_project_pages])
        return;
    // stored_tab gives -1 when there is no main dialog or root, and show_tab also ignores indices
    // outside 0..2.
    const int n = imp_->stored_tab();
    if (n >= 0)
        imp_->show_tab(n);
}

gui_project_main_imp::gui_project_main_imp(gui_project_main* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    tab_bar = owner->imp().add(new flexbar(bar_right));
    tab_bar->set_height(4 * u);
    tab_bar->imp().set_margin(0, 0, 0, u);
    const wchar_t* const names[tab_count] = {L"Notes", L"Surface", L"Render"};
    for (int n = 0; n < tab_count; ++n) {
        label* tab = tab_bar->imp().add(style_label(new label, 8, names[n]));
        tab->connect_clicked([this, n] { select_tab(n); });
    }
    pages = owner->imp().add(new tabs);
    owner->set_flexible(pages);
    info = new gui_project_info(app);
    options = new gui_project_options(app);
    render = new gui_project_render(app);
    for (widget* page :
         {static_cast<widget*>(info), static_cast<widget*>(options), static_cast<widget*>(render)}) {
        page->imp().set_visible(false);
        pages->imp().add_child(page);
    }
    // Each page starts hidden. select_tab(0) shows Notes and also writes 0 into view slot 11, so
    // building the page resets the stored tab.
    select_tab(0);
}

int gui_project_main_imp::stored_tab() const
{
    dialog* d = app ? app->get_dialog() : nullptr;
    auto* root = d ? dynamic_cast<gui_root*>(d->root()) : nullptr;
    return root ? root->imp_root().view_slots[11] : -1;
}

void gui_project_main_imp::show_tab(int n)
{
    if (n < 0 || n >= tab_count)
        return;
    for (int i = 0; i < tab_count; ++i)
        tab_bar->child_at(i)->set_selected(i == n);
    // When tab n is already the selected index and selected() returns null, the pages need no
    // reselection. This also keeps the show_tab that update runs after select_tab posts its change
    // from relaying out a second time.
    if (pages->selected_index() == n && !pages->selected())
        return;
    pages->select(nullptr);
    pages->select_index(n);
    pages->relayout();
}

void gui_project_main_imp::select_tab(int n)
{
    if (n < 0 || n >= tab_count)
        return;
    show_tab(n);
    // Stores the tab and posts change kind 25, so that all three tabs refresh; nothing without a GUI.
    app->set_view_value(11, n);
}

} // namespace tessaro
