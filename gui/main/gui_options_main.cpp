/*
 * Builds the options page: a bar of five tab labels above a tabs container holding the five
 * sub-pages. select_tab keeps the label marked as selected and the page shown by the tabs in step.
 * on_visible passes a re-show of the whole page on to the sub-page on top.
 */
#include "gui/main/gui_options_main.h"

#include "gui/main/gui_options_audio.h"
#include "gui/main/gui_options_global.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_options_midi.h"
#include "gui/main/gui_options_songlist.h"
#include "gui/main/gui_settings_dir.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

gui_options_main::gui_options_main(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_options_main_imp>(this, app))
{
}

gui_options_main::~gui_options_main() = default;

void gui_options_main::on_visible(bool now_visible)
{
    if (!now_visible)
        return;
    // A sub-page that is only now to be shown hears of it from the tabs' own layout.
    widget* shown = imp_->pages->selected_child();
    // Only a sub-page the toolkit already counts as visible is told. One still hidden hears of it
    // through the tabs' layout instead.
    if (shown && shown->imp().is_visible())
        shown->on_visible(true);
}

gui_options_main_imp::gui_options_main_imp(gui_options_main* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    const int u = skin_unit();
    // Built first, in this order; shown in tab order below.
    global = new gui_options_global(app);
    audio = new gui_options_audio(app);
    midi = new gui_options_midi(app);
    folders = new gui_settings_dir(app);
    songlist = new gui_options_songlist(app);

    tab_bar = owner->imp().add(new flexbar(bar_right));
    tab_bar->set_height(4 * u);
    tab_bar->imp().set_margin(0, 0, 0, u);
    const wchar_t* const names[tab_count] = {L"Audio", L"MIDI", L"Global", L"Folders", L"Songlist"};
    for (int n = 0; n < tab_count; ++n) {
        label* tab = tab_bar->imp().add(style_label(new label, 8, names[n]));
        tab->connect_clicked([this, n] { select_tab(n); });
    }

    pages = owner->imp().add(new tabs);
    owner->set_flexible(pages);
    pages->imp().add_child(audio);
    pages->imp().add_child(midi);
    pages->imp().add_child(global);
    pages->imp().add_child(folders);
    pages->imp().add_child(songlist);
    select_tab(0);
}

void gui_options_main_imp::select_tab(int n)
{
    if (n < 0 || n >= tab_count)
        return;
    // Every label's selected mark is set, so exactly the clicked tab is marked.
    for (int i = 0; i < tab_count; ++i)
        tab_bar->child_at(i)->set_selected(i == n);
    if (pages->selected_index() == n && !pages->selected())
        return;
    // The current selection is cleared before index n is chosen. The relayout then lays out the
    // newly chosen page.
    pages->select(nullptr);
    pages->select_index(n);
    pages->relayout();
}

} // namespace tessaro
