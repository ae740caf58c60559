/*
 * Builds the editor page of a VST plug-in with Presets, Parameters and Outputs tabs; the page owns
 * a plugin_vst_gui_imp, which owns the plugin_parameter_list that builds the last two tabs and
 * builds the Presets tab itself. Change kinds reach update, which refreshes every list on
 * editor-page and program changes and, on parameter changes, collects what the slot and the learn
 * listener reported. The page is listed with the plug-in after the imp is built, and unlisted
 * before it is dropped.
 */
#include "gui/edit/plugin_vst_gui.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/vst_page_maker.h"
#include "gui/edit/plugin_parameter_list.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace tessaro
{

plugin_vst_gui::plugin_vst_gui(plugin_vst* plugin) : flexbar(bar_down)
{
    imp_ = std::make_unique<plugin_vst_gui_imp>(this, plugin);
    // Listed only after the imp and its lists exist, since the lists hold the listing.
    imp_->lists->list_page(this);
}

plugin_vst_gui::~plugin_vst_gui()
{
    imp_->lists->unlist_page(this);
    imp_.reset();
}

void plugin_vst_gui::install()
{
    // A null plug-in gets no page.
    vst_page_maker::install(
        [](plugin_vst* plugin) -> widget* { return plugin ? new plugin_vst_gui(plugin) : nullptr; });
}

void plugin_vst_gui::update(const change_kinds& kinds)
{
    auto has = [&kinds](int k) { return std::size_t(k) < kinds.size() && kinds[std::size_t(k)]; };
    if (has(change_editor_page) || has(change_program))
        imp_->update_display();
    if (has(change_parameters)) {
        imp_->take_reports();
        // take_reports also stores learned controllers and follows display and touch reports,
        // whichever tab is shown.
        if (imp_->shown_tab() == plugin_vst_gui_imp::parameters_tab)
            imp_->lists->parameter_list->relayout();
    }
}

// slot is null when the plug-in's host is not a plugin_imp; the lists then work without a slot.
plugin_vst_gui_imp::plugin_vst_gui_imp(plugin_vst_gui* owner_, plugin_vst* plugin_)
    : owner(owner_), plugin(plugin_), slot(plugin_ ? dynamic_cast<plugin_imp*>(plugin_->host()) : nullptr)
{
    // After a routing change the plug-in is switched off and on again.
    lists = std::make_unique<plugin_parameter_list>(slot, plugin, false, [this] {
        if (plugin) {
            plugin->mains_off();
            plugin->mains_on();
        }
    });
    build();
}

plugin_vst_gui_imp::~plugin_vst_gui_imp() = default;

void plugin_vst_gui_imp::build()
{
    const int u = skin_unit();
    apply_skin_min_size(*owner);

    head_bar = owner->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*head_bar);
    head_bar->imp().set_margin(0, 0, 0, u);
    // Head i selects page i, so these heads must stay in the order the pages are added below; the
    // page opens on Presets.
    const wchar_t* heads[] = {L"Presets", L"Parameters", L"Outputs"};
    for (int i = 0; i < 3; ++i) {
        label* head = head_bar->imp().add(style_label(new label, 8, heads[i]));
        head->imp().set_flag(flag_left, true);
        head->connect_clicked([this, i] { select_tab(i); });
    }

    pages = owner->imp().add(new tabs);
    apply_skin_min_size(*pages);
    owner->set_flexible(pages);
    pages->imp().add(build_presets_tab());
    pages->imp().add(lists->build_parameters_tab());
    pages->imp().add(lists->build_outputs_tab());
    select_tab(presets_tab);
}

flexbar* plugin_vst_gui_imp::build_presets_tab()
{
    const int u = skin_unit();
    auto* column = new flexbar(bar_down);
    apply_skin_min_size(*column);
    auto* buttons = column->imp().add(new flexbar(bar_right));
    apply_skin_min_size(*buttons);
    auto button = [&](const wchar_t* text) {
        label* b = buttons->imp().add(style_label(new label, 9, text));
        b->imp().set_flag(flag_left, true);
        return b;
    };
    button(L"Import Bank")->connect_clicked([this] { import_bank(); });
    button(L"Export Bank")->connect_clicked([this] { export_bank(); });
    label* save_all = button(L"Save all as Programs");
    save_all->set_min_size(23 * u, 3 * u);
    save_all->imp().set_margin(u, 0, 0, 0);
    save_all->connect_clicked([this] { save_all_programs(); });
    column->imp().add(style_image(new image, 6, 139));

    program_list = column->imp().add(style_view(new view, 1, true));
    column->set_flexible(program_list);
    flexbar& header = program_list->header();
    auto head = [&](const wchar_t* text, int width_units) {
        label* h = header.imp().add(style_label(new label, 4, text));
        apply_skin_painter(43, *h);
        apply_skin_label_colours(7, *h);
        if (width_units > 0) {
            h->set_min_size(width_units * u, 3 * u);
            h->set_max_size(width_units * u, 0);
        }
        return h;
    };
    head(L"Take", 6)->set_alignment(text_middle_centre);
    header.set_flexible(head(L"Name", 0));
    head(L"Index", 10);
    program_list->set_creator([this] { return unsigned(program_count()); },
                              [this](int n) { return program_row(n); });
    // Single scrollbar steps change the program: -1 selects the previous and 1 the next, wrapping;
    // other step sizes are ignored.
    program_list->get_scrollbar().connect_stepped([this](int d) {
        if (d == -1 || d == 1)
            step_program(d);
    });
    return column;
}

void plugin_vst_gui_imp::select_tab(int n)
{
    for (int i = 0; i < head_bar->child_count(); ++i)
        head_bar->child_at(i)->set_selected(i == n);
    pages->select_index(n);
    owner->relayout();
}

int plugin_vst_gui_imp::shown_tab() const
{
    return pages->selected_index();
}

// Each report is taken once: the learned controller, a pending display update, then the last
// touched parameter, which is shown if there is one.
void plugin_vst_gui_imp::take_reports()
{
    lists->take_learned();
    if (!slot)
        return;
    if (slot->take_display_update())
        update_display();
    const int touched = slot->take_touched_parameter();
    if (touched >= 0)
        show_parameter(touched);
}

void plugin_vst_gui_imp::update_display()
{
    for (view* v : {program_list, lists->parameter_list, lists->output_list}) {
        v->relayout();
        v->repaint();
    }
}

// Marks n as touched so its name cell is highlighted, and moves the scrollbar to n before
// re-laying out.
void plugin_vst_gui_imp::show_parameter(int n)
{
    lists->touched_parameter = n;
    lists->parameter_list->get_scrollbar().set_position(n);
    lists->parameter_list->relayout();
}

int plugin_vst_gui_imp::program_count() const
{
    return plugin ? plugin->program_count() : 0;
}

widget* plugin_vst_gui_imp::program_row(int n)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    apply_skin_min_size(*row);
    // With no plug-in the row is left empty, still one widget per index.
    if (!plugin)
        return row;
    auto* take = row->imp().add(style_image(new image, 0, 16));
    take->set_min_size(6 * u, 3 * u);
    take->set_max_size(6 * u, 0);
    take->set_alignment(image_centred);
    take->imp().set_flag(flag_left, true);
    take->connect_clicked([this, n] { take_program(n); });

    label* name = row->imp().add(style_label(new label, 11, plugin->program_name(n)));
    apply_skin_painter(40, *name);
    apply_skin_label_colours(4, *name);
    name->set_selected(n == plugin->current_program());
    name->imp().set_flag(flag_left | flag_right, true);
    name->connect_clicked([this, n] { select_program(n); });
    // A right press selects the program before the right click opens the preset menu for it.
    name->connect_right_pressed([this, n] { select_program(n); });
    name->connect_right_clicked([this, n] { preset_menu(n); });
    row->set_flexible(name);

    // Four-digit index: program 7 reads "0007".
    label* index = row->imp().add(style_label(new label, 11, format_wstring(L"%04d", n)));
    apply_skin_painter(40, *index);
    apply_skin_label_colours(4, *index);
    index->set_min_size(10 * u, 3 * u);
    index->set_max_size(10 * u, 0);
    return row;
}

void plugin_vst_gui_imp::select_program(int n)
{
    if (!plugin)
        return;
    plugin->set_program(n);
    program_list->relayout();
}

void plugin_vst_gui_imp::step_program(int d)
{
    const int count = program_count();
    // A positive count also means the plug-in is present, since program_count gives 0 without one.
    if (count <= 0)
        return;
    const int cur = plugin->current_program();
    // Wraps both ways: with 8 programs, 0 stepped by -1 gives (8 - 1) % 8 = 7, and 7 stepped by 1
    // gives 16 % 8 = 0.
    plugin->set_program(((count + cur + d) % count + count) % count);
    const int c = plugin->current_program();
    const int p = program_list->first_row();
    const int v = program_list->visible_rows();
    // Scrolls only when the new program lies outside the visible rows: first row 10, 5 visible and
    // program 15 sets the position to 11, making 15 the last visible row.
    if (c < p)
        program_list->get_scrollbar().set_position(c);
    else if (v > 0 && c >= p + v)
        program_list->get_scrollbar().set_position(c - v + 1);
    // All three lists are re-laid out and repainted, so the highlighted program follows the step.
    update_display();
}

} // namespace tessaro
