/*
 * Keeps the slot editor page's tabs in step with the editor pages that the slots own. A static
 * list of live instances lets the deleter set by install_page_deleter reach every instance, so
 * each one releases a slot's page before that page is deleted. refresh gathers the pages of all
 * slots on all tracks as children, drops children no slot holds any more, and selects the selected
 * slot's page or the message. Children other than the message are only released, never deleted,
 * both here and in the destructor.
 */
#include "gui/edit/gui_plugin_editor.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_editor_pages.h"
#include "gui/edit/plugin_chorder_editor.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

#include <algorithm>
#include <set>
#include <vector>

namespace tessaro
{

namespace
{

// The slot editor pages alive now (one per main window); GUI thread only.
std::vector<gui_plugin_editor*>& live_slot_editors()
{
    // A function-local static, so the list exists before the first page registers itself.
    static std::vector<gui_plugin_editor*> editors;
    return editors;
}

} // namespace

gui_plugin_editor::gui_plugin_editor(instance* app) : app_(app)
{
    install_page_deleter();
    const int u = skin_unit();
    set_min_size(3 * u, 3 * u);
    message_ =
        style_label(new label, 7,
                    L"This slot is empty. You can load a slot with context menus of the rack (left) or "
                    L"in the BROWSER.");
    apply_skin_label_colours(4, *message_);
    imp().add(message_);
    // The message is selected until refresh finds a page for the selected slot.
    select(message_);
    live_slot_editors().push_back(this);
    // A main window built again while the slots keep their plug-ins shows their pages at once.
    refresh(true, true);
}

gui_plugin_editor::~gui_plugin_editor()
{
    auto& editors = live_slot_editors();
    // This page leaves the list first, so the deleter no longer reaches it while it is being torn
    // down.
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    // The slots' pages outlive this page: only the message goes with it.
    for (int i = child_count() - 1; i >= 0; --i) {
        widget* child = child_at(i);
        if (child != message_)
            imp().release_child(child);
    }
}

void gui_plugin_editor::update(const change_kinds& kinds)
{
    // Kind 1 gathers the pages and kind 4 chooses the shown one; a vector too short for a kind
    // counts as false.
    refresh(kinds.size() > 1 && kinds[1], kinds.size() > 4 && kinds[4]);
}

void gui_plugin_editor::refresh(bool gather, bool choose)
{
    project_imp* project = app_ && app_->imp ? app_->imp->project.get() : nullptr;
    if (!project)
        return;
    if (gather) {
        // A set adds a page held by several slots only once and allows quick lookup of held pages.
        std::set<widget*> pages;
        for (int t = 0; t < project_imp::track_count; ++t)
            for (int s = 0; s < track_imp::slot_count; ++s)
                if (widget* page = project->track_at(t).slot(s).editor_page)
                    pages.insert(page);
        for (int i = child_count() - 1; i >= 0; --i) {
            widget* child = child_at(i);
            if (child != message_ && !pages.count(child))
                imp().release_child(child);
        }
        // Only pages not yet held are added, so a page already present keeps its place.
        for (widget* page : pages)
            if (imp().index_of_child(page) < 0)
                imp().add_child(page);
    }
    if (choose) {
        widget* page = project->current_track().selected_slot_ref().editor_page;
        // When the selected slot's page is not a child, for example because no gather has run
        // since it appeared, the message is shown.
        widget* shown = page && imp().index_of_child(page) >= 0 ? page : message_;
        // select and relayout run only when the shown page actually changes.
        if (shown != selected()) {
            select(shown);
            relayout();
        }
    }
}

void gui_plugin_editor::let_go(widget* page)
{
    if (imp().index_of_child(page) < 0)
        return;
    const bool was_shown = selected() == page;
    imp().release_child(page);
    // When the page going away was the one shown, the message takes its place.
    if (was_shown) {
        select(message_);
        relayout();
    }
}

void gui_plugin_editor::install_page_deleter()
{
    // The deleter is installed once for the whole program, however many instances construct this
    // page.
    if (slot_editor_pages::installed())
        return;
    slot_editor_pages::install([](widget* page, instance* application) {
        auto remove = [page] {
            for (gui_plugin_editor* editor : live_slot_editors())
                editor->let_go(page);
            delete page;
        };
        instance_imp* a = application ? application->imp.get() : nullptr;
        // With no application or already on the GUI thread, the page is released and deleted at
        // once.
        if (!a || a->in_gui_thread()) {
            remove();
            return;
        }
        // Widgets belong to the GUI thread, whose next tick deletes the page before it paints;
        // meanwhile the page lets go of the plug-in that goes now.
        if (auto* chorder_page = dynamic_cast<plugin_chorder_editor*>(page))
            chorder_page->let_go();
        // Otherwise the release and delete are queued for the GUI thread.
        a->on_gui_thread(remove);
    });
}

} // namespace tessaro
