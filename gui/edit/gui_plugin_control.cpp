/*
 * Builds and keeps the control sliders page: a header of eight column titles, a message, and eight
 * rows of eight cells, each cell a slider over a clickable caption. build creates every widget
 * once, and refresh later only shows, hides and reloads them from the current track's slots.
 * Slider c of row r drives the parameter named by slot r's automation entry c. It writes through
 * set_automation_value on change and asks the plug-in for the text shown. A caption click renames
 * that entry and posts change_parameters, which update turns back into a refresh. The public
 * accessors reach widgets by index and throw for indices out of range.
 */
#include "gui/edit/gui_plugin_control.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "gui/main/gui_file.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"

#include <array>

namespace tessaro
{

namespace
{

constexpr int control_rows = 8;
constexpr int control_columns = 8;

// The skin's colour n, or empty when the index is out of range or the skin leaves that entry
// unset.
std::optional<colour> control_skin_colour(int n)
{
    const skin& s = get_skin();
    if (n < 0 || n >= int(s.colours.size()) || !s.colours[std::size_t(n)])
        return std::nullopt;
    return *s.colours[std::size_t(n)];
}

} // namespace

struct gui_plugin_control::gui_plugin_control_imp {
    gui_plugin_control* owner = nullptr;
    instance* app = nullptr;
    flexbar* head = nullptr;
    label* message = nullptr;
    std::array<flexbar*, control_rows> rows{};
    std::array<std::array<flexbar*, control_columns>, control_rows> cells{};
    std::array<std::array<slider*, control_columns>, control_rows> sliders{};
    std::array<std::array<label*, control_columns>, control_rows> captions{};

    // The current track is looked up at each call, so every handler acts on the track selected at
    // the time of the event, not the one at build.
    track_imp& track() const { return app->imp->project->current_track(); }
    plugin_imp& slot(int r) const { return track().slot(r); }

    // The parameter of slider c of slot r, or null when it drives none.
    const parainfo* parameter(int r, int c) const
    {
        const plugin_imp& p = slot(r);
        // The automation entry holds the parameter index. A negative index, an index past the
        // parameter list or an unloaded plug-in all mean the slider is unassigned.
        const int n = p.automation[std::size_t(c)].index;
        return p.plugin && n >= 0 && std::size_t(n) < p.parameters.size() ? &p.parameters[std::size_t(n)]
                                                                          : nullptr;
    }

    void build();
    void refresh();

    void set_value(int r, int c)
    {
        const parainfo* info = parameter(r, c);
        if (!info)
            return;
        const slider& s = *sliders[std::size_t(r)][std::size_t(c)];
        // A stepped parameter is sent the slider's step index as a float, so step 3 sends 3.0f;
        // any other parameter gets the slider's value.
        slot(r).set_automation_value(c, info->kind == parainfo::stepped ? float(s.index()) : s.value());
    }
    void format_value(int r, int c, std::wstring& out) const
    {
        const parainfo* info = parameter(r, c);
        const wchar_t* text = info ? slot(r).plugin->parameter_display(info->index) : nullptr;
        // The text is empty when the slider is unassigned or the plug-in gives no text.
        out = text ? text : L"";
    }
};

void gui_plugin_control::gui_plugin_control_imp::build()
{
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    owner->set_spacing(2);

    head = owner->imp().add(new flexbar(bar_right));
    head->set_height(3 * u);
    for (int c = 0; c < control_columns; ++c) {
        // The header titles get the same width and margin as the cells below, so each title sits
        // over its column.
        label* l = head->imp().add(style_label(new label, 10, L"Slider " + std::to_wstring(c + 1)));
        l->set_width(12 * u);
        apply_skin_label_colours(7, *l);
        l->imp().set_margin(0, u, 0, 0);
    }

    // The message starts empty; refresh chooses its text.
    message = owner->imp().add(style_label(new label, 7, L""));
    apply_skin_label_colours(4, *message);
    message->set_height(5 * u + 2);

    for (int r = 0; r < control_rows; ++r) {
        auto* row = owner->imp().add(new flexbar(bar_right));
        row->set_min_size(3 * u, 3 * u);
        row->set_height(5 * u + 2);
        rows[std::size_t(r)] = row;
        for (int c = 0; c < control_columns; ++c) {
            auto* cell = row->imp().add(new flexbar(bar_down));
            cell->set_min_size(3 * u, 3 * u);
            cell->set_width(12 * u);
            cell->imp().set_margin(0, u, 0, 0);
            cells[std::size_t(r)][std::size_t(c)] = cell;
            slider* s = cell->imp().add(style_slider(new slider, 1));
            // A placeholder range of 0 to 1 is used until refresh loads the parameter's learned
            // range.
            s->set_range(0.0f, 1.0f, 0.0001f, 0.5f);
            apply_skin_painter(36, *s);
            s->set_text_font(get_skin_fonts(1));
            s->set_text_colour(control_skin_colour(51));
            s->set_text_at_rest(true);
            s->imp().set_flag(flag_drag, true);
            s->set_height(3 * u);
            // The handlers capture the row and column by value. Each slider therefore reads and
            // writes its own slot and assignment, looked up again at each event.
            s->set_formatter([this, r, c](float, std::wstring& out) { format_value(r, c, out); });
            s->connect_changed([this, r, c](int) { set_value(r, c); });
            cell->set_flexible(s);
            sliders[std::size_t(r)][std::size_t(c)] = s;
            label* caption = cell->imp().add(style_label(new label, 10, L""));
            caption->set_height(2 * u);
            apply_skin_label_colours(4, *caption);
            // A caption click goes through the owner's rename, which asks for the text and posts
            // the change.
            caption->connect_clicked([this, r, c] { owner->rename(r, c); });
            captions[std::size_t(r)][std::size_t(c)] = caption;
        }
    }
}

void gui_plugin_control::gui_plugin_control_imp::refresh()
{
    // Nothing is refreshed before the application has a project.
    if (!app || !app->imp || !app->imp->project)
        return;
    bool any_plugin = false, any_slider = false;
    for (int r = 0; r < control_rows; ++r) {
        plugin_imp& p = slot(r);
        const bool loaded = p.plugin != nullptr;
        any_plugin = any_plugin || loaded;
        // The whole row of an empty slot is hidden.
        rows[std::size_t(r)]->imp().set_shown(loaded);
        if (!loaded)
            continue;
        for (int c = 0; c < control_columns; ++c) {
            const parainfo* info = parameter(r, c);
            slider& s = *sliders[std::size_t(r)][std::size_t(c)];
            label& caption = *captions[std::size_t(r)][std::size_t(c)];
            // An unassigned slider is hidden together with its caption.
            s.imp().set_shown(info != nullptr);
            caption.imp().set_shown(info != nullptr);
            if (!info)
                continue;
            any_slider = true;
            // The slider is silenced while it is loaded from the plug-in, keeping these set calls
            // apart from the change handler that writes to the plug-in.
            s.set_silent(true);
            if (info->kind == parainfo::stepped) {
                // A stepped parameter gets steps up to its learned maximum, never below 0. For
                // example, a maximum of 7.0 gives 7 steps, and the index comes from the plug-in's
                // integer value.
                s.set_steps(std::max(0, int(info->learned_maximum)));
                s.set_index(p.plugin->get_integer_parameter(info->index));
            } else {
                s.set_range(info->learned_minimum, info->learned_maximum, 0.0001f, 0.5f);
                s.set_value(p.plugin->get_parameter(info->index));
            }
            s.set_silent(false);
            s.repaint();
            caption.set_text(p.automation[std::size_t(c)].name);
        }
    }
    // The message shows unless some slot is loaded and some slider is assigned. Its text says
    // which of the two is lacking.
    message->imp().set_visible(!(any_plugin && any_slider));
    message->set_text(!any_plugin
                          ? L"All slots are empty. You can load a slot with context menus of the rack "
                            L"(left) or in the BROWSER."
                          : L"No control sliders are assigned. You can assign them in Editor > "
                            L"Parameters.");
    // A relayout is needed because rows and cells may have been shown or hidden.
    owner->relayout();
}

gui_plugin_control::gui_plugin_control(instance* app)
    : flexbar(bar_down), app_(app), imp_(std::make_unique<gui_plugin_control_imp>())
{
    imp_->owner = this;
    imp_->app = app;
    imp_->build();
    // build must run first, since refresh dereferences every widget pointer it stores.
    imp_->refresh();
}

gui_plugin_control::~gui_plugin_control() = default;

void gui_plugin_control::update(const change_kinds& kinds)
{
    // Any one of these four kinds causes a single refresh. Kinds past the end of the vector are
    // ignored.
    for (int kind : {change_slot, change_program, change_controls_page, change_parameters})
        if (std::size_t(kind) < kinds.size() && kinds[std::size_t(kind)]) {
            imp_->refresh();
            return;
        }
}

void gui_plugin_control::refresh()
{
    imp_->refresh();
}

void gui_plugin_control::rename(int r, int c)
{
    // Only an assigned slider can be renamed.
    if (!imp_->parameter(r, c))
        return;
    auto& target = imp_->slot(r).automation[std::size_t(c)];
    // The dialog opens with the current name, parented to the box owner or to 0 when the
    // application has no imp.
    const std::wstring text =
        ask_text_dialog(app_->imp ? app_->imp->box_owner() : 0, L"Rename Slider", target.name, 1);
    // A cancelled dialog leaves the name unchanged.
    if (!is_dialog_accepted(text))
        return;
    target.name = text;
    // The posted change reaches this page through update, which refreshes the captions.
    if (app_->imp)
        app_->imp->post_change(change_parameters);
}

widget& gui_plugin_control::row(int r) const
{
    // at() throws for a row outside 0 to 7.
    return *imp_->rows.at(std::size_t(r));
}

slider& gui_plugin_control::cell_slider(int r, int c) const
{
    return *imp_->sliders.at(std::size_t(r)).at(std::size_t(c));
}

label& gui_plugin_control::caption(int r, int c) const
{
    return *imp_->captions.at(std::size_t(r)).at(std::size_t(c));
}

label& gui_plugin_control::message() const
{
    return *imp_->message;
}

} // namespace tessaro
