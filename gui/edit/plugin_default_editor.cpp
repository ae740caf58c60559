/*
 * Builds the two-tab page (Parameters, Outputs) that built-in components get as their editor; the
 * tabs' content comes from a plugin_parameter_list it owns. Clicking a head label calls
 * select_tab, which highlights that head and shows the page of the same index, so the heads' order
 * must match the order the pages are added in. The page is listed with the plug-in once built, and
 * unlisted in the destructor before the lists are dropped.
 */
#include "gui/edit/plugin_default_editor.h"

#include "app/change_kinds.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

plugin_default_editor::plugin_default_editor(plugin_imp* slot) : flexbar(bar_down)
{
    plugin_interface* plugin = slot ? slot->plugin : nullptr;
    // The restart step after a routing change suspends and resumes the plug-in; with no slot there
    // is no plug-in and it does nothing.
    lists_ = std::make_unique<plugin_parameter_list>(slot, plugin, true, [plugin] {
        if (plugin) {
            plugin->suspend();
            plugin->resume();
        }
    });
    const int u = skin_unit();
    apply_skin_min_size(*this);

    head_bar = imp().add(new flexbar(bar_right));
    apply_skin_min_size(*head_bar);
    head_bar->imp().set_margin(0, 0, 0, u);
    const wchar_t* heads[] = {L"Parameters", L"Outputs"};
    for (int i = 0; i < 2; ++i) {
        label* head = head_bar->imp().add(style_label(new label, 8, heads[i]));
        head->imp().set_flag(flag_left, true);
        head->connect_clicked([this, i] { select_tab(i); });
    }

    pages = imp().add(new tabs);
    apply_skin_min_size(*pages);
    set_flexible(pages);
    pages->imp().add(lists_->build_parameters_tab());
    pages->imp().add(lists_->build_outputs_tab());
    select_tab(0);
    lists_->list_page(this);
}

plugin_default_editor::~plugin_default_editor()
{
    lists_->unlist_page(this);
    // The lists go before the widgets they name.
    lists_.reset();
}

void plugin_default_editor::install()
{
    // A host that is not a plugin_imp gets no page (nullptr).
    builtin_editors::install_default([](host_interface* host, plugin_interface*) -> widget* {
        auto* slot = dynamic_cast<plugin_imp*>(host);
        return slot ? new plugin_default_editor(slot) : nullptr;
    });
}

void plugin_default_editor::select_tab(int n)
{
    for (int i = 0; i < head_bar->child_count(); ++i)
        head_bar->child_at(i)->set_selected(i == n);
    pages->select_index(n);
    relayout();
}

int plugin_default_editor::shown_tab() const
{
    return pages->selected_index();
}

void plugin_default_editor::refresh()
{
    lists_->parameter_list->relayout();
    lists_->output_list->relayout();
}

void plugin_default_editor::update(const change_kinds& kinds)
{
    // A kind past the end of kinds counts as absent.
    auto has = [&kinds](int k) { return std::size_t(k) < kinds.size() && kinds[std::size_t(k)]; };
    if (has(change_editor_page) || has(change_program))
        refresh();
    if (has(change_parameters)) {
        lists_->take_learned();
        // The learned controller is stored whichever tab is shown; only a visible Parameters list
        // is re-laid out.
        if (shown_tab() == 0)
            lists_->parameter_list->relayout();
    }
}

} // namespace tessaro
