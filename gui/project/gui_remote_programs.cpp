// The Programs tab of the remote page: the current slot's 128 stored programs.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_file.h"
#include "gui/project/gui_remote_imp.h"
#include "gui/project/gui_remote_rows.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

// Builds row i from program i of the current slot. The whole row is disabled when there is no slot
// or the slot has no plugin.
widget* gui_remote_imp::create_program_row(int i)
{
    flexbar* row = remote_row_bar();
    plugin_imp* slot = current_slot();
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    const bool used = program && program->stored;
    const bool locked = program && program->locked;
    deferred_rows& guard = rows[programs_tab];
    auto scoped = [this, &guard](auto f) {
        return [this, &guard, f] {
            deferred_rows::handler_scope scope(guard);
            f(this);
        };
    };
    image* store = add_remote_store(*row, used, locked, false);
    store->connect_clicked(scoped([i](gui_remote_imp* p) { p->store_program(i); }));
    store->connect_right_clicked(scoped([i](gui_remote_imp* p) { p->lock_program(i); }));
    std::wstring name = program ? program->name : std::wstring();
    // An empty name shows the one-based number in three digits, so row 4 shows "005".
    if (name.empty())
        name = format_wstring(L"%03d", i + 1);
    // The row in loading_row keeps its loading text when a rebuild happens during a load.
    if (i == loading_row)
        name = L"Loading " + name + L" ...";
    label* l =
        add_remote_name(*this, *row, program_label, i, name, slot && slot->current_program_index.get() == i);
    l->connect_clicked(scoped([i](gui_remote_imp* p) { p->select_program(i); }));
    l->connect_right_clicked(scoped([i](gui_remote_imp* p) { p->program_menu(i); }));
    const bool with_parameters = program && program->with_parameters.get();
    image* with_slot = add_remote_check(*row, 10, program && program->with_settings.get(), used);
    with_slot->connect_clicked(
        scoped([i, with_slot](gui_remote_imp* p) { p->toggle_program_slot(i, *with_slot); }));
    image* parameters = add_remote_check(*row, 10, with_parameters, used);
    parameters->connect_clicked(
        scoped([i, parameters](gui_remote_imp* p) { p->toggle_program_parameters(i, *parameters); }));
    // The VST index column exists only for a plugin_vst slot in bank mode. It shows vst_program in
    // four digits, or stays blank when that is -1 or there is no program, and it is only shown for
    // a stored program with parameters. It takes its width from vst_index_head and is disabled.
    if (slot && dynamic_cast<plugin_vst*>(slot->plugin) && slot->bank_mode.get()) {
        const int number = program ? program->vst_program : -1;
        label* index = add_remote_choice(*row, 0, number >= 0 ? format_wstring(L"%04d", number) : L"",
                                         used && with_parameters);
        index->set_min_size(0, 0);
        index->set_size(vst_index_head->width(), skin_unit() * 3);
        index->set_enabled(false);
    }
    row->set_enabled(slot && slot->plugin);
    return row;
}

void gui_remote_imp::show_loading(int row)
{
    loading_row = row;
    // The loading text goes straight into the shown label: a frame that rebuilt the rows here
    // would delete the label whose click handler runs.
    view& list = *lists[programs_tab];
    // Every label child of every row whose index matches is rewritten; a call with -1 normally
    // matches none.
    for (int k = 0; k < list.rows().child_count(); ++k) {
        widget* r = list.rows().child_at(k);
        for (int c = 0; c < r->child_count(); ++c)
            if (auto* l = dynamic_cast<remote_row_label*>(r->child_at(c)); l && l->index() == row) {
                program_imp* program = current_slot() ? current_slot()->program_at(row) : nullptr;
                std::wstring name = program ? program->name : std::wstring();
                if (name.empty())
                    name = format_wstring(L"%03d", row + 1);
                l->set_text(L"Loading " + name + L" ...");
            }
    }
    // For a real row one frame runs so the loading text is painted before the select call that
    // follows. Passing -1 clears loading_row and leaves the rebuild to the deferred rows.
    if (row >= 0) {
        if (dialog* d = main_dialog())
            d->imp().run_frame();
    } else {
        rows[programs_tab].request();
    }
}

void gui_remote_imp::select_program(int i)
{
    plugin_imp* slot = current_slot();
    if (!slot || !slot->plugin)
        return;
    // The select is bracketed by show_loading(i) and show_loading(-1), so the row shows its
    // loading text until the rows are rebuilt.
    show_loading(i);
    slot->select_program(i, true);
    show_loading(-1);
}

void gui_remote_imp::store_program(int i)
{
    plugin_imp* slot = current_slot();
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    if (!program || !slot->plugin)
        return;
    // The program becomes current before capture. Capture is passed true when Ctrl is held or
    // settings flag 1 is set.
    slot->current_program_index = i;
    app->imp->post_change(change_program);
    const bool autoname = app->imp->settings && app->imp->settings->get_flag(1);
    program->capture(ctrl_held() || autoname);
}

void gui_remote_imp::lock_program(int i)
{
    plugin_imp* slot = current_slot();
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    if (!program || !slot->plugin)
        return;
    // With Ctrl held the program is selected with false passed and without loading text; otherwise
    // it is selected the same way as by select_program. The lock is flipped only after the
    // selection.
    if (ctrl_held()) {
        slot->select_program(i, false);
    } else {
        show_loading(i);
        slot->select_program(i, true);
        show_loading(-1);
    }
    program->set_locked(!program->locked);
    app->imp->post_change(change_program);
}

void gui_remote_imp::program_menu(int i)
{
    plugin_imp* slot = current_slot();
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    if (!program || !slot->plugin)
        return;
    // Uses the same selection step as lock_program before the menu opens. Rename and Reset behave
    // as in the clip menu but post change_program.
    if (ctrl_held()) {
        slot->select_program(i, false);
    } else {
        show_loading(i);
        slot->select_program(i, true);
        show_loading(-1);
    }
    const bool used = program->stored;
    const std::vector<std::wstring> items{used ? L"Rename" : L"*Rename", used ? L"_Reset" : L"#Reset"};
    switch (popup_menu(items, main_dialog(), -1)) {
    case 0: {
        const std::wstring text = ask_row_name(app, L"Rename Program", program->name);
        if (!is_dialog_accepted(text))
            return;
        program->set_name(make_file_name(text));
        app->imp->post_change(change_program);
        return;
    }
    case 1:
        program->reset();
        app->imp->post_change(change_program);
        return;
    default:
        return;
    }
}

void gui_remote_imp::toggle_program_slot(int i, image& picture)
{
    plugin_imp* slot = current_slot();
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    if (!program)
        return;
    // The image is toggled first, and its new state is what gets stored.
    picture.toggle_selected();
    program->with_settings = picture.is_selected();
}

void gui_remote_imp::toggle_program_parameters(int i, image& picture)
{
    plugin_imp* slot = current_slot();
    program_imp* program = slot ? slot->program_at(i) : nullptr;
    if (!program)
        return;
    picture.toggle_selected();
    program->with_parameters = picture.is_selected();
    // Refreshes because the VST index cell of this row is shown only while with_parameters is set.
    refresh();
}

} // namespace tessaro
