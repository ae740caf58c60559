// What a slot strip takes when something is dropped on its name label: another strip (the slots
// swap), slot files, program files of the slot's plug-in, and plug-ins.
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "platform/window_imp.h"

namespace tessaro
{

namespace
{

// Option indices asked of the instance after a plug-in loads: whether to import its programs and
// whether to open its editor.
constexpr int option_import_programs = 3;
constexpr int option_show_editor = 5;

// File kinds carried by dragged files; the plug-in load page tags its rows with 9 as well.
enum file_kinds : int { slot_files = 2, program_files = 3, plugin_files = 9 };

// Built-in components have no file on disk, so drop_file skips the existence check for these
// exact, case-sensitive names.
bool is_builtin_name(const std::wstring& name)
{
    static const wchar_t* const builtins[] = {L"\\plugin_audio_gain", L"\\plugin_audio_filter",
                                              L"\\plugin_midi_thru", L"\\plugin_chorder"};
    for (const wchar_t* b : builtins)
        if (name == b)
            return true;
    return false;
}

// The stem a program file carries as its extension: plug-in names from the librarian come as a
// file name or a stem, program files end in the stem made safe; so all are compared in that form.
std::wstring safe_stem(const std::wstring& plugin)
{
    return to_lower(program_imp::file_extension_for(plugin));
}

uintptr_t owner_window(const instance* app)
{
    dialog* d = app->imp->main_dialog;
    return d ? d->window::imp().native_handle() : 0;
}

} // namespace

bool gui_plugin_imp::name_label::can_drop(widget* source, point, bool)
{
    return strip->accepts(source);
}

void gui_plugin_imp::name_label::drop(widget* source, point, bool)
{
    strip->drop_widget(source);
}

bool gui_plugin_imp::name_label::take_files(const std::vector<std::wstring>& paths)
{
    // Only a single file is taken; a drop of two or more is refused as a whole.
    return paths.size() == 1 && strip->take_file(paths[0]);
}

bool gui_plugin_imp::take_file(const std::wstring& path)
{
    // The lower-cased extension is tested in order: the slot extension from constant 17, compared
    // with a dot added, then .so libraries, then the loaded plug-in's safe stem; anything else is
    // refused and false returned.
    const std::wstring extension = to_lower(path_extension(path));
    if (L"." + extension == to_lower(get_constant(17)))
        drop_file({slot_files, path, L"", false});
    else if (extension == L"so")
        drop_file({plugin_files, path, L"", false});
    else if (slot && slot->plugin && extension == safe_stem(slot->plugin_name))
        drop_file({program_files, path, L"", false});
    else
        return false;
    return true;
}

bool gui_plugin_imp::accepts(widget* source) const
{
    // Another strip's name label is always accepted, since dropping it swaps the two slots.
    if (dynamic_cast<name_label*>(source))
        return true;
    const dragged_file_info file = dragged_file_of(source);
    switch (file.kind) {
    case slot_files:
        return true;
    case program_files:
        // Librarian program files are accepted for any plug-in because drop_file loads their
        // plug-in first; other program files need the loaded plug-in's safe stem as extension.
        return file.librarian ||
               (slot && slot->plugin && to_lower(path_extension(file.path)) == safe_stem(slot->plugin_name));
    case plugin_files:
        // Plug-in entries marked as coming from the librarian are refused here.
        return !file.librarian;
    default:
        return false;
    }
}

void gui_plugin_imp::drop_widget(widget* source)
{
    // accepts is tested again so a drop follows the same rules as the hover test.
    if (!accepts(source) || !track || slot_index < 0)
        return;
    if (auto* other = dynamic_cast<name_label*>(source)) {
        // Both slots are swapped on this strip's track, the current track that all strips show.
        track->swap_slots(other->strip->slot_index, slot_index);
        return;
    }
    drop_file(dragged_file_of(source));
}

void gui_plugin_imp::drop_file(const dragged_file_info& file)
{
    if (!track || !slot || slot_index < 0)
        return;
    // A slot file loads into this slot, which is then selected.
    if (file.kind == slot_files) {
        load_slot_file(file.path);
        track->select_slot(slot_index);
        return;
    }
    if (file.kind == plugin_files && !file.librarian) {
        // A missing plug-in file shows a warning box and leaves the slot as it was.
        if (!is_builtin_name(file.path) && !file_exists(file.path)) {
            show_message_box(owner_window(app), L"Warning",
                             L"The plugin file could not be found!\n\n" + file.path +
                                 L"\n\nPlease reinstall the plugin or 'Rescan' the plugin list.",
                             box_information);
            return;
        }
        load_plugin(file.path);
        return;
    }
    if (file.kind != program_files)
        return;
    // A librarian program brings its plug-in along: the slot is selected, the plug-in is loaded
    // when needed, and the program is applied only if a plug-in is present afterwards.
    if (file.librarian) {
        track->select_slot(slot_index);
        // Reload only another plug-in: the slot's own keeps its state.
        if (!slot->plugin || safe_stem(slot->plugin_name) != safe_stem(file.plugin))
            load_plugin(file.plugin);
        if (slot->plugin)
            apply_program_file(file.path);
        return;
    }
    // Other program files apply only when their extension is the loaded plug-in's safe stem.
    if (slot->plugin && to_lower(path_extension(file.path)) == safe_stem(slot->plugin_name))
        apply_program_file(file.path);
}

void gui_plugin_imp::load_slot_file(const std::wstring& path)
{
    with_wait_cursor([&] { app->imp->load_slot_into(*track, *slot, path); });
    app->imp->post_change(change_slot);
}

void gui_plugin_imp::apply_program_file(const std::wstring& path)
{
    with_wait_cursor([&] {
        // The file is read into the slot's current program, which is applied only when reading
        // succeeded; with no current program nothing happens.
        program_imp* program = slot->current_program();
        if (program && app->imp->load_program_into(*program, path))
            program->apply();
    });
}

bool gui_plugin_imp::load_plugin(const std::wstring& path)
{
    if (!track || !slot)
        return false;
    bool loaded = false;
    with_wait_cursor([&] {
        // A failed load leaves the rest of the lambda undone: no select, no program import, no
        // slot chain update.
        loaded = slot->load_plugin(path, true);
        if (!loaded)
            return;
        track->select_slot(slot_index);
        if (app->imp->option(option_import_programs))
            slot->import_plugin_programs();
        track->update_slot_chain();
    });
    // The editor opens after the busy state ends; a failure is reported instead, and change_slot
    // is posted either way.
    if (loaded && app->imp->option(option_show_editor))
        slot->show_editor(true);
    if (!loaded)
        app->imp->report_failed_plugin(path);
    app->imp->post_change(change_slot);
    return loaded;
}

} // namespace tessaro
