/*
 * Builds the slot bar: a header for the current track and a column of eight plug-in strips, one
 * per slot index. The constructor lays out the header widgets and strips, then sizes the column
 * and the bar to their measured heights. `refresh` assigns each strip its slot index and updates
 * the header's track name and on state from the project's current track. Header clicks toggle the
 * track, step or pick the track, or cycle the browser page, and `update` calls `refresh` on slot,
 * program or state changes.
 */
#include "gui/main/gui_pluginbar.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_pluginbar_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// These values are compared with the kind reported by the browser's `file_kind` hook in `browse`.
enum browser_kinds : int { browse_tracks = 1, browse_slots = 2, browse_plugins = 5 };

std::wstring track_title(track_imp& t, int index)
{
    return t.name.empty() ? format_wstring(L"Track %d", index + 1) : t.name;
}

} // namespace

gui_pluginbar::gui_pluginbar(instance* app)
    : flexbar(bar_down), app_(app), imp_(std::make_unique<gui_pluginbar_imp>(this, app))
{
}

gui_pluginbar::~gui_pluginbar() = default;

void gui_pluginbar::update(const change_kinds& kinds)
{
    // `kinds` is indexed directly, without a size check.
    if (kinds[change_slot] || kinds[change_program] || kinds[change_states])
        imp_->refresh();
}

gui_pluginbar_imp::gui_pluginbar_imp(gui_pluginbar* owner_, instance* app_) : owner(owner_), app(app_)
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);
    owner->set_spacing(6);

    flexbar* header = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*header);
    header->set_height(3 * u);
    menu_button = header->imp().add(style_image(new image, 0, 32));
    apply_skin_painter(48, *menu_button);
    menu_button->imp().set_flag(flag_right, true);
    menu_button->connect_clicked([this] { open_track_menu(); });
    menu_button->connect_right_clicked([this] { toggle_track_on(); });
    track_label = header->imp().add(style_label(new label, 10, L"Rack"));
    apply_skin_label_colours(3, *track_label);
    apply_skin_painter(39, *track_label);
    track_label->connect_clicked([this] { browse(); });
    header->set_flexible(track_label);
    // The left arrow steps -1 and the right arrow steps +1. A right click on either opens the full
    // track list.
    for (int step : {-1, +1}) {
        image* arrow = header->imp().add(style_image(new image, 0, step < 0 ? 16 : 15));
        arrow->imp().set_flag(flag_right, true);
        arrow->connect_clicked([this, step] { step_track(step); });
        arrow->connect_right_clicked([this] { choose_track(); });
    }

    bar* column = owner->imp().add(new bar(bar_down));
    column->set_spacing(4);
    for (int n = 0; n < 8; ++n)
        strips.push_back(column->imp().add(new gui_plugin(app)));
    // The heights are measured after all eight strips are added, so the bar fits them.
    column->set_height(column->measure());
    owner->set_height(owner->measure());
    refresh();
}

void gui_pluginbar_imp::refresh()
{
    // Without a project, nothing is updated and the strips keep their old slots.
    if (!app || !app->imp || !app->imp->project)
        return;
    for (int n = 0; n < int(strips.size()); ++n)
        strips[std::size_t(n)]->imp_plugin().set_slot(n);
    project_imp& p = *app->imp->project;
    track_imp& t = p.current_track();
    track_label->set_text(track_title(t, p.current_track_index));
    // The on switch is enabled only for a track that has plug-ins or is fed or active. It shows
    // selected only when that track is also on.
    const bool active = t.has_plugins() || t.fed || t.active;
    menu_button->set_selected(active && t.on);
    menu_button->imp().set_flag(flag_right, active);
}

void gui_pluginbar_imp::open_track_menu()
{
    dialog* d = app->imp->main_dialog;
    if (auto* root = d ? dynamic_cast<gui_root*>(d->root()) : nullptr)
        root->imp_root().track_menu();
}

void gui_pluginbar_imp::toggle_track_on()
{
    project_imp& p = *app->imp->project;
    track_imp& t = p.current_track();
    // Notes are turned off before the switch so none are left hanging. The track order is rebuilt
    // under the lock, and the change is posted.
    t.all_notes_off();
    t.on = !t.on;
    p.rebuild_track_order_locked();
    refresh();
    app->imp->post_change(change_track);
}

void gui_pluginbar_imp::browse()
{
    if (app->get_page() == browser_page) {
        const int view = app->imp->gui_hooks.file_kind ? app->imp->gui_hooks.file_kind() : -1;
        // On the browser page, the view cycles from tracks to slots to plug-ins and back to
        // tracks. A missing hook gives -1, which selects tracks.
        app->set_view_value(0, view == browse_tracks  ? browse_slots
                               : view == browse_slots ? browse_plugins
                                                      : browse_tracks);
    } else {
        app->show_page(browser_page);
        app->set_view_value(0, browse_tracks);
    }
}

void gui_pluginbar_imp::step_track(int step)
{
    project_imp& p = *app->imp->project;
    // Adding `track_count` before the modulo wraps backwards: from track 0, step -1 selects the
    // last track.
    p.select_track_or_empty((p.current_track_index + step + project_imp::track_count) %
                            project_imp::track_count);
}

void gui_pluginbar_imp::choose_track()
{
    project_imp& p = *app->imp->project;
    std::vector<std::wstring> items;
    for (int i = 0; i < project_imp::track_count; ++i)
        items.push_back((i > 0 && i % 16 == 0 ? L"~" : L"") + track_title(p.track_at(i), i));
    const int chosen = popup_menu(items, app->imp->main_dialog, -1);
    // A negative result, meaning no pick, leaves the current track unchanged.
    if (chosen >= 0)
        p.select_track_or_empty(chosen);
}

} // namespace tessaro
