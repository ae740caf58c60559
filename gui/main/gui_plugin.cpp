/*
 * Builds and drives one slot strip. The constructor lays out a column of two image buttons and a
 * flexible name label, and wires their clicks to the handlers on gui_plugin_imp. set_slot binds
 * the strip to a slot of the current track and restyles everything from that slot's state. The
 * handlers act on the cached track and slot, then call set_slot again to refresh. The label draws
 * a second line from second_line under the name that the base label paints.
 */
#include "gui/main/gui_plugin.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_vst_editor.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/globals.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Painters of the strip's parts: empty slot, loaded slot, loaded effect.
constexpr int painter_off_menu = 5;
constexpr int painter_off_editor = 6;
constexpr int painter_off_label = 7;
constexpr int painter_on_menu = 8;
constexpr int painter_on_editor = 9;
constexpr int painter_on_label = 10;
constexpr int painter_on_effect = 11;
// Indices into the skin's colour sets and fonts; paint checks them against the skin's sizes before
// using them.
constexpr int program_colours = 9;
constexpr int program_font = 3;
// Page shown for a plug-in without its own editor window, and on a right click of the editor
// button.
constexpr int slot_editor_page = 7;

// A missing app, imp or settings counts as font style 0, the layout the paddings and second-line
// insets treat as default.
int font_style(const instance* app)
{
    return app && app->imp && app->imp->settings ? app->imp->settings->imp->font_style : 0;
}

} // namespace

gui_plugin::gui_plugin(instance* app) : flexbar(bar_right), imp_(std::make_unique<gui_plugin_imp>(this, app))
{
}

gui_plugin::~gui_plugin() = default;

gui_plugin_imp::gui_plugin_imp(gui_plugin* owner_, instance* app_) : owner(owner_), app(app_)
{
    // Sizes follow the skin unit: with u = 10 the strip is 52 high and the button column 30 wide,
    // holding two buttons 16 high.
    const int u = skin_unit();
    owner->set_height(5 * u + 2);

    flexbar* buttons = owner->imp().add(new flexbar(bar_down));
    buttons->set_width(3 * u);
    auto button = [&](auto click, auto right_click) {
        image* b = buttons->imp().add(style_image(new image, 0, 159));
        // Keeps the skin's minimum width but sets a minimum height of 16, matching the fixed size
        // set next.
        b->set_min_size(b->min_size().width, 16);
        b->set_size(3 * u, 16);
        b->imp().set_flag(flag_right, true);
        b->connect_clicked(click);
        b->connect_right_clicked(right_click);
        return b;
    };
    // Left click opens the slot menu and right click toggles bypass; on the editor button, left
    // toggles the editor window and right opens the slot editor page.
    menu_button = button([this] { slot_menu(); }, [this] { toggle_bypass(); });
    editor_button = button([this] { toggle_editor(); }, [this] { show_editor_page(); });

    name = owner->imp().add(new name_label(this));
    style_label(name, 13, L"");
    name->imp().set_flag(flag_right | flag_drag, true);
    name->connect_clicked([this] { select(); });
    name->connect_right_pressed([this] { select(); });
    name->connect_double_clicked([this] { browse_slot(); });
    name->connect_right_clicked([this] { slot_menu(); });
    // The label takes the strip's spare width while the button column keeps its fixed width.
    owner->set_flexible(name);
}

void gui_plugin_imp::set_slot(int n)
{
    // Track and slot are read again from the project's current track on every call, so the strip
    // follows a change of track.
    project_imp& p = *app->imp->project;
    slot_index = n;
    track = &p.current_track();
    slot = &track->slot(n);
    const bool loaded = slot->plugin != nullptr;
    // A loaded slot shows its name or, when unnamed, its 1-based number (slot 0 shows 1); an empty
    // slot shows the file stem of the plug-in name it still holds.
    if (loaded)
        name->set_text(slot->slot_name.empty() ? format_wstring(L"%d", n + 1) : slot->slot_name);
    else
        name->set_text(path_stem(slot->plugin_name));
    name->set_selected(track->selected_slot == n);
    // An empty slot is forced inactive unless its error_state is 1, so the menu button then shows
    // unselected.
    if (!loaded && slot->error_state != 1)
        slot->active = false;
    menu_button->set_selected(slot->active);
    editor_button->set_enabled(loaded);
    apply_skin_painter(loaded ? painter_on_menu : painter_off_menu, *menu_button);
    apply_skin_painter(loaded ? painter_on_editor : painter_off_editor, *editor_button);
    apply_skin_painter(!loaded                     ? painter_off_label
                       : slot->plugin->is_effect() ? painter_on_effect
                                                   : painter_on_label,
                       *name);
    // Font style 0 pads the name 3 above and below, other styles 1; paint uses its own insets for
    // the second line to match.
    const int vertical = font_style(app) == 0 ? 3 : 1;
    name->imp().set_padding(3, 3, vertical, vertical);
    name->repaint();
}

std::wstring gui_plugin_imp::second_line() const
{
    // Order of precedence: no slot gives empty text, any nonzero error_state gives the error text,
    // otherwise the current program's name.
    if (!slot)
        return {};
    if (slot->error_state != 0)
        return slot->error_text();
    program_imp* program = slot->current_program();
    std::wstring text = program ? program->name : std::wstring();
    // An unnamed stored program of a loaded plug-in shows its 1-based index as three digits: index
    // 4 gives 005.
    if (slot->plugin && text.empty() && program && program->stored)
        text = format_wstring(L"%03d", slot->current_program_index.get() + 1);
    return text;
}

void gui_plugin_imp::name_label::paint(canvas& c)
{
    label::paint(c);
    const skin& s = get_skin();
    // A skin with fewer fonts or colour sets than these indices, or with no colour picked for this
    // label, gets no second line.
    if (std::size_t(program_font) >= s.fonts.size() || std::size_t(program_colours) >= s.colour_sets.size())
        return;
    const std::optional<colour> col = s.colour_sets[program_colours]->pick(*this);
    const font* f = s.fonts[program_font].get();
    if (!col || !f)
        return;
    const bool style_0 = font_style(strip->app) == 0;
    const int side = style_0 ? 2 : 3;
    const int top = style_0 ? 3 : 2;
    const rect area(width() - 2 * side, height() - 2 * top, side, top);
    c.draw_text(*col, strip->second_line(), area, *f, text_bottom_left);
}

void gui_plugin_imp::select()
{
    // A strip not yet bound by set_slot has slot_index -1 and ignores the click.
    if (!track || slot_index < 0)
        return;
    track->select_slot(slot_index);
    // A missing file_kind hook gives -1, which never keeps; the view values stay only when the
    // browser page shows kind 3 or any page shows kind 5, otherwise values 0 and 1 are both set to
    // 2.
    const int view = app->imp->gui_hooks.file_kind ? app->imp->gui_hooks.file_kind() : -1;
    const bool keep = (app->get_page() == browser_page && view == 3) || view == 5;
    if (!keep) {
        app->set_view_value(0, 2);
        app->set_view_value(1, 2);
    }
}

void gui_plugin_imp::browse_slot()
{
    if (!slot)
        return;
    // A loaded slot opens the browser with view value 3, an empty one with 5, the same values
    // select leaves in place.
    app->show_page(browser_page);
    app->set_view_value(0, slot->plugin ? 3 : 5);
}

void gui_plugin_imp::show_editor_page()
{
    if (!track || slot_index < 0)
        return;
    track->select_slot(slot_index);
    app->show_page(slot_editor_page);
}

void gui_plugin_imp::toggle_editor()
{
    if (!slot || !slot->plugin)
        return;
    // A plug-in without its own editor window gets the slot editor page instead.
    if (!slot->plugin->has_editor()) {
        track->select_slot(slot_index);
        app->show_page(slot_editor_page);
        return;
    }
    // Ctrl-click closes the editors of every loaded plug-in on all tracks, this one included, and
    // opens none.
    if (is_control_down()) {
        project_imp& p = *app->imp->project;
        for (int t = 0; t < project_imp::track_count; ++t)
            for (int s = 0; s < track_imp::slot_count; ++s) {
                plugin_imp& other = p.track_at(t).slot(s);
                if (other.plugin)
                    other.show_editor(false);
            }
    } else {
        // Otherwise this slot's editor window toggles, and opening it also selects the slot.
        const bool open = slot->editor_window != nullptr;
        if (!open)
            track->select_slot(slot_index);
        slot->show_editor(!open);
    }
    set_slot(slot_index);
}

void gui_plugin_imp::toggle_bypass()
{
    if (!slot || !slot->plugin)
        return;
    // All notes off is requested before active flips; then the project's track order and this
    // track's slot chain are rebuilt from the new flag, the strip is refreshed and both slot and
    // program changes are posted.
    slot->request_all_notes_off();
    slot->active = !slot->active;
    app->imp->project->rebuild_track_order_locked();
    track->update_slot_chain();
    set_slot(slot_index);
    app->imp->post_change(change_slot);
    app->imp->post_change(change_program);
}

void gui_plugin_imp::with_wait_cursor(const std::function<void()>& work)
{
    // The work runs synchronously on this thread between setting and clearing the busy state.
    app->imp->set_busy(true);
    work();
    app->imp->set_busy(false);
}

} // namespace tessaro
