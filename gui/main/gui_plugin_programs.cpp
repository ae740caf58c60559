/*
 * Shows the stored programs of the current track's selected slot as a list and handles its clicks
 * and drops. The list is a view whose rows `make_row` builds on demand from the slot cached in
 * `slot`, and `refresh` re-reads that slot and scrolls the current program into view. Row buttons
 * and name labels call back into the store, lock, recall and menu handlers, all of which act on
 * `slot`. Name labels forward drops to `can_drop` and `drop`, which swap two programs or load a
 * dragged program file into the target row. `update` calls `refresh` whenever the slot or program
 * changes.
 */
#include "gui/main/gui_plugin_programs.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Only dragged files whose kind equals this value are accepted by `can_drop`.
constexpr int program_file_kind = 3;

// The name of one program: recalls it on a click, opens its menu on a right click, and is dragged
// onto another name to swap the two.
class name_label : public label
{
  public:
    // Holds a reference to the page, so the page must outlive every label it creates.
    name_label(gui_plugin_programs_imp& page, int index) : page_(page), index_(index) {}

    // The label's own row index is passed as the drop target `t`.
    bool can_drop(widget* source, point, bool) override { return page_.can_drop(source, index_); }
    void drop(widget* source, point, bool) override { page_.drop(source, index_); }

    gui_plugin_programs_imp& page() const { return page_; }
    int index() const { return index_; }

  private:
    gui_plugin_programs_imp& page_;
    int index_;
};

} // namespace

gui_plugin_programs_imp::gui_plugin_programs_imp(gui_plugin_programs* owner_, instance* app_)
    : owner(owner_), app(app_)
{
    // Runs from the constructor, so the header, menu button and list exist before any handler can
    // fire.
    build();
}

void gui_plugin_programs_imp::build()
{
    // Sizes here are multiples of the skin unit, so a unit of 8 gives rows at least 24 by 24.
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    owner->set_arrangement(bar_down);
    owner->set_spacing(6);

    auto* head_row = owner->imp().add(new flexbar(bar_right));
    head_row->set_min_size(3 * u, 3 * u);
    header = head_row->imp().add(style_label(new label, 10, L""));
    apply_skin_painter(39, *header);
    apply_skin_label_colours(3, *header);
    header->connect_clicked([this] { app->show_page(7); });
    header->connect_right_clicked([this] {
        app->show_page(8);
        app->set_view_value(8, 0);
    });
    header->imp().set_flag(flag_right, true);
    head_row->set_flexible(header);
    menu_button = head_row->imp().add(style_image(new image, 0, 32));
    apply_skin_painter(48, *menu_button);
    menu_button->connect_clicked([this] { page_menu(); });

    list = owner->imp().add(style_view(new view, 0, true));
    owner->set_flexible(list);
    // The row count is always `row_count`, whether or not the slot has a plug-in. Rows are built
    // lazily through `make_row`.
    list->set_creator([] { return unsigned(row_count); }, [this](int i) { return make_row(i); });
    scrollbar& bar = list->get_scrollbar();
    // Stepping the scrollbar changes the current program through `step_program` instead of only
    // scrolling the list.
    bar.connect_stepped([this](int step) { step_program(step); });
    for (widget* w : {static_cast<widget*>(&bar.back_arrow()), static_cast<widget*>(&bar.forward_arrow()),
                      static_cast<widget*>(&bar.back_step()), static_cast<widget*>(&bar.forward_step())})
        apply_skin_painter(46, *w);
    // Comes last because `refresh` writes into `header` and relays out `list`.
    refresh();
}

dialog* gui_plugin_programs_imp::main_dialog() const
{
    return app->get_dialog();
}

bool gui_plugin_programs_imp::ctrl_held() const
{
    dialog* d = owner->get_dialog();
    if (!d)
        d = main_dialog();
    // Prefers the dialog's own Ctrl hook when it has one; otherwise it asks the platform. The
    // page's dialog is used first, then the main dialog.
    return d && d->imp().ctrl_held ? d->imp().ctrl_held() : is_control_down();
}

void gui_plugin_programs_imp::refresh()
{
    instance_imp& a = *app->imp;
    // With no project, `slot` is cleared and the page is disabled, so every handler that checks
    // `slot` does nothing.
    if (!a.project) {
        slot = nullptr;
        owner->set_enabled(false);
        return;
    }
    track_imp& t = a.project->current_track();
    slot = &t.selected_slot_ref();
    owner->set_enabled(slot->plugin != nullptr);
    // An unnamed slot shows its 1-based number, so `selected_slot` 0 reads "Slot 1".
    header->set_text(slot->slot_name.empty() ? format_wstring(L"Slot %d", int(t.selected_slot) + 1)
                                             : slot->slot_name);
    const int p = slot->current_program_index.get();
    scrollbar& bar = list->get_scrollbar();
    const int s = list->first_row();
    const int v = list->visible_rows();
    // Keeps the current program visible. With first row 10 and 8 visible rows, program 20 sets the
    // position to 13, showing rows 13 to 20. Program 5 sets it to 5.
    if (p < s)
        bar.set_position(p);
    else if (v > 0 && p >= s + v)
        bar.set_position(p - v + 1);
    list->relayout();
}

widget* gui_plugin_programs_imp::make_row(int i)
{
    const int u = skin_unit();
    auto* row = new flexbar(bar_right);
    row->set_min_size(3 * u, 3 * u);
    // With no slot, or no program at `i`, the row shows the plain number, an unselected button and
    // an unlocked image.
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    const bool locked = program && program->locked;
    const bool stored = program && program->stored;

    auto* button = row->imp().add(style_image(new image, 0, locked ? 22 : 21));
    apply_skin_painter(47, *button);
    button->set_selected(stored);
    button->connect_clicked([this, i] { store_program(i); });
    button->connect_right_clicked([this, i] { toggle_lock(i); });
    // A locked program cannot be stored over; only a stored one can be locked.
    button->imp().set_flag(flag_left, !locked);
    button->imp().set_flag(flag_right, stored);

    auto* name = row->imp().add(new name_label(*this, i));
    style_label(name, 11, L"");
    // Only the row whose index equals `loading` shows the placeholder text.
    name->set_text(i == loading ? L"Loading ..." : shown_program_name(program, i));
    apply_skin_painter(38, *name);
    apply_skin_label_colours(2, *name);
    name->set_selected(slot && i == slot->current_program_index.get());
    name->connect_clicked([this, i] { select_program(i); });
    name->connect_right_clicked([this, i] { program_menu(i); });
    name->imp().set_flag(flag_left | flag_right | flag_drag, true);
    row->set_flexible(name);
    return row;
}

void gui_plugin_programs_imp::set_loading(int i)
{
    // Relaying out rebuilds the rows, so the placeholder appears on row `i`. Running one frame
    // paints it before the blocking recall that follows. Passing -1 clears it without an extra
    // frame.
    loading = i;
    list->relayout();
    if (i >= 0)
        if (dialog* d = main_dialog())
            d->imp().run_frame();
}

void gui_plugin_programs_imp::select_program(int i)
{
    if (!slot)
        return;
    // The "Loading ..." text surrounds the recall only, and the views are updated after it.
    set_loading(i);
    slot->select_program(i, true);
    set_loading(-1);
    for (int v : {0, 1})
        app->set_view_value(v, 3);
}

void gui_plugin_programs_imp::step_program(int step)
{
    if (!slot)
        return;
    const int n = plugin_imp::archived_programs;
    // Wraps in both directions: with `n` programs, index 0 stepped by -1 gives `n - 1`. The outer
    // `+ n` and `% n` turn the negative remainder positive.
    slot->select_program(((slot->current_program_index.get() + step) % n + n) % n, true);
}

void gui_plugin_programs_imp::store_program(int i)
{
    if (!slot)
        return;
    program_imp* program = slot->program_at(i);
    if (!program)
        return;
    // The stored program becomes the current one before it captures.
    slot->current_program_index = i;
    app->imp->post_change(change_program);
    // The capture argument is true when Ctrl is held, or when the program has no name and settings
    // flag 1 is on.
    const bool autoname = program->name.empty() && app->imp->settings && app->imp->settings->get_flag(1);
    program->capture(ctrl_held() || autoname);
}

void gui_plugin_programs_imp::select_for_edit(int i)
{
    // With Ctrl held, the program is selected through `select_program(i, false)` with no loading
    // text. Otherwise it is recalled with the placeholder shown. The callers check `slot` first.
    if (ctrl_held()) {
        slot->select_program(i, false);
        return;
    }
    set_loading(i);
    slot->select_program(i, true);
    set_loading(-1);
}

void gui_plugin_programs_imp::toggle_lock(int i)
{
    if (!slot)
        return;
    program_imp* program = slot->program_at(i);
    if (!program)
        return;
    select_for_edit(i);
    program->set_locked(!program->locked);
}

bool gui_plugin_programs_imp::can_drop(const widget* source, int t) const
{
    (void)t;
    // A name label is accepted only when it belongs to this page. The target index plays no part
    // in the decision.
    if (const auto* other = dynamic_cast<const name_label*>(source))
        return &other->page() == this;
    const dragged_file_info file = dragged_file_of(source);
    // The check reads the project's current selected slot directly, not the cached `slot`.
    if (file.kind != program_file_kind || !app->imp->project)
        return false;
    const plugin_imp& target = app->imp->project->current_track().selected_slot_ref();
    if (!target.plugin)
        return false;
    const std::wstring stem = to_lower(program_imp::file_extension_for(target.plugin_name));
    // A librarian label names the plug-in its program was saved with; a file row carries it as the
    // file's extension.
    return to_lower(file.librarian ? file.plugin : path_extension(file.path)) == stem;
}

void gui_plugin_programs_imp::drop(const widget* source, int t)
{
    // Drops are rechecked here, so a drop refused by `can_drop` does nothing.
    if (!can_drop(source, t))
        return;
    if (const auto* other = dynamic_cast<const name_label*>(source)) {
        if (slot)
            slot->swap_programs(other->index(), t);
        return;
    }
    const std::wstring path = dragged_file_of(source).path;
    plugin_imp& target = app->imp->project->current_track().selected_slot_ref();
    program_imp* program = target.program_at(t);
    if (!program)
        return;
    // The busy state brackets both the file load and the recall into program `t`.
    app->imp->set_busy(true);
    app->imp->load_program_into(*program, path);
    target.select_program(t, true);
    app->imp->set_busy(false);
}

gui_plugin_programs::gui_plugin_programs(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_plugin_programs_imp>(this, app))
{
}

gui_plugin_programs::~gui_plugin_programs() = default;

instance* gui_plugin_programs::app() const
{
    return imp_->app;
}

void gui_plugin_programs::update(const change_kinds& kinds)
{
    // Kinds with an index past the end of `kinds` count as unchanged instead of being read out of
    // range.
    auto has = [&kinds](int k) { return std::size_t(k) < kinds.size() && kinds[std::size_t(k)]; };
    if (has(change_slot) || has(change_program))
        imp_->refresh();
}

} // namespace tessaro
