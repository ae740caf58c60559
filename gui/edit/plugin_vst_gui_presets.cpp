// The Presets tab's commands: Take, the preset menu, bank import and export, and Save all as
// Programs.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/project_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/program_imp.h"
#include "core/plugins/vst_kept_state.h"
#include "gui/edit/plugin_vst_gui_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/view.h"
#include "platform/archive.h"
#include "platform/dialogs.h"
#include "platform/globals.h"
#include "platform/lock.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Settings folder kinds for the VST and program folders, and the slot option tested when Take
// names a program.
constexpr int vst_folder_kind = 10;
constexpr int programs_folder_kind = 3;
constexpr int autoname_programs_bit = 1;

} // namespace

// Null without a slot or application, which sends message and the ask helpers to the platform
// dialogs.
instance* plugin_vst_gui_imp::application() const
{
    return slot ? slot->application : nullptr;
}

dialog* plugin_vst_gui_imp::main_dialog() const
{
    instance* app = application();
    return app ? app->get_dialog() : nullptr;
}

std::wstring plugin_vst_gui_imp::vst_folder() const
{
    instance* app = application();
    return app && app->imp && app->imp->settings ? app->imp->settings->get_folder(vst_folder_kind)
                                                 : std::wstring();
}

void plugin_vst_gui_imp::message(const std::wstring& caption, const std::wstring& text) const
{
    if (dialog* d = main_dialog())
        d->show_message(caption, text);
    else
        show_message_box(0, caption, text, box_information);
}

std::wstring plugin_vst_gui_imp::ask_open(const std::wstring& title, const std::wstring& filter,
                                          const std::wstring& extension) const
{
    dialog* d = main_dialog();
    return d ? d->ask_open_file(vst_folder(), title, filter, extension)
             : ask_open_file_dialog(vst_folder(), title, filter, extension);
}

std::wstring plugin_vst_gui_imp::ask_save(const std::wstring& title, const std::wstring& filter,
                                          const std::wstring& extension, const std::wstring& name) const
{
    dialog* d = main_dialog();
    return d ? d->ask_save_file(vst_folder(), title, filter, extension, name)
             : ask_save_file_dialog(vst_folder(), title, filter, extension, name);
}

std::wstring plugin_vst_gui_imp::ask_text(const std::wstring& title, const std::wstring& text) const
{
    dialog* d = main_dialog();
    return d ? d->ask_text(title, text, 1) : ask_text_dialog(0, title, text, 1);
}

// Selects program n, then looks from the current program index upward for the first program that
// is missing or not stored. With current index 2, programs 2 and 3 stored and 4 not, program 4
// captures the plug-in and becomes current. When every program from there up to archived_programs
// is stored, nothing is taken.
void plugin_vst_gui_imp::take_program(int n)
{
    if (!plugin || !slot)
        return;
    select_program(n);
    int j = slot->current_program_index.get();
    for (; j < plugin_imp::archived_programs; ++j) {
        const program_imp* p = slot->programs.find(j);
        if (!p || !p->stored)
            break;
    }
    if (j >= plugin_imp::archived_programs)
        return;
    program_imp& target = *slot->programs[std::size_t(j)];
    // Holding Control, or an unnamed target while the slot's autoname option is set, has capture
    // rename the program.
    const bool rename = is_control_down() || (target.name.empty() && slot->option(autoname_programs_bit));
    target.capture(rename);
    slot->current_program_index = j;
    // Program and track changes are posted so the views showing them are brought up to date.
    if (instance* app = application(); app && app->imp) {
        app->imp->post_change(change_program);
        app->imp->post_change(change_track);
    }
}

void plugin_vst_gui_imp::preset_menu(int n)
{
    (void)n;
    // Only the results 0, 1 and 2 start a command; any other result does nothing.
    const int i = popup_menu({L"Load", L"Save", L"_Rename"}, main_dialog(), -1);
    if (i == 0)
        load_preset();
    else if (i == 1)
        save_preset();
    else if (i == 2)
        rename_preset();
}

void plugin_vst_gui_imp::load_preset()
{
    const std::wstring path = ask_open(L"Import Preset", L"Preset|*.fxp", L"fxp");
    if (path.empty() || !plugin)
        return;
    const bool loaded = plugin->load_preset_file(path);
    // The program list is relaid out whether or not the load succeeded, before any error is shown.
    program_list->relayout();
    if (!loaded)
        message(L"Import Error", L"This is not a valid preset!");
}

void plugin_vst_gui_imp::save_preset()
{
    if (!plugin)
        return;
    // The suggested file name is the name of the plug-in's current program.
    const std::wstring path =
        ask_save(L"Export Preset", L"Preset|*.fxp", L"fxp", plugin->program_name(plugin->current_program()));
    if (path.empty())
        return;
    application()->imp->report_failed_save(L"preset", plugin->save_preset_file(path));
}

void plugin_vst_gui_imp::rename_preset()
{
    if (!plugin)
        return;
    const std::wstring text = ask_text(L"Rename Preset", plugin->program_name(plugin->current_program()));
    // The text dialog returns the text IDCANCEL when it is cancelled, so any other answer, empty
    // included, becomes the new name.
    if (text == L"IDCANCEL")
        return;
    plugin->set_program_name(text);
    program_list->relayout();
}

void plugin_vst_gui_imp::import_bank()
{
    const std::wstring path = ask_open(L"Import Bank", L"Bank|*.fxb", L"fxb");
    if (path.empty() || !plugin)
        return;
    const bool loaded = plugin->load_bank_file(path);
    program_list->relayout();
    // bank_name changes only on a successful load; a failed one keeps the old name.
    if (loaded)
        bank_name = path_stem(path);
    else
        message(L"Import Error", L"This is not a valid bank!");
}

void plugin_vst_gui_imp::export_bank()
{
    if (!plugin)
        return;
    // A plug-in without a name gets an empty suggested file name.
    const wchar_t* name = plugin->name();
    const std::wstring path = ask_save(L"Export Bank", L"Bank|*.fxb", L"fxb", name ? name : L"");
    if (path.empty())
        return;
    if (application()->imp->report_failed_save(L"bank", plugin->save_bank_file(path)))
        bank_name = path_stem(path);
}

void plugin_vst_gui_imp::save_all_programs()
{
    if (!plugin || !slot)
        return;
    // Nothing to write: no name is asked for and no empty folder is left behind.
    if (plugin->program_count() <= 0) {
        message(L"Save Error", L"The plug-in has no programs to save.");
        return;
    }
    // The last bank's name is offered; a cancel or an empty answer ends the command before the
    // busy state is set.
    const std::wstring answer = ask_text(L"Save all Programs to folder", bank_name);
    if (!is_dialog_accepted(answer) || answer.empty())
        return;
    instance* app = application();
    const std::wstring programs = app && app->imp && app->imp->settings
                                      ? app->imp->settings->get_folder(programs_folder_kind)
                                      : std::wstring();
    // The target folder is built from the programs folder, the answer and the slot's plug-in name.
    const std::wstring folder = program_bank_folder(programs, answer, slot->plugin_name);
    if (app && app->imp)
        app->imp->set_busy(true);
    // When the folder cannot be made, nothing is captured or written, and the report still gets
    // made as false and written as 0.
    const bool made = make_program_bank_folder(folder);
    std::vector<program_bank_file> files;
    const int count = plugin->program_count();
    if (made) {
        // The programs are stepped through and copied under the project lock; the files are
        // written after it is left, so the engine is silent only for the copies.
        lock* project = slot->services ? slot->services->project_lock() : nullptr;
        if (project)
            project->enter();
        {
            // Saving changes nothing: the plug-in ends on its program with the state it had, also
            // when it reloads a program it is switched to.
            vst_kept_state kept(*plugin);
            // The slot's last program serves as scratch: each plug-in program in turn is captured
            // into it, named, and added to files.
            program_imp& scratch = *slot->programs[std::size_t(plugin_imp::program_count - 1)];
            // Names already used, shared by every add_program_bank_file call so that two programs
            // with the same name are told apart.
            std::set<std::wstring> taken;
            for (int i = 0; i < count; ++i) {
                plugin->set_program(i);
                // The option that locks stored programs must not stop the scratch program.
                scratch.locked = false;
                scratch.capture(false);
                // A program without a name is saved under its number.
                std::wstring name = make_file_name(plugin->program_name(i));
                // A name that is empty or only spaces is replaced by the number counted from 1, so
                // program 0 becomes "Program 1".
                if (name.find_first_not_of(L' ') == std::wstring::npos)
                    name = format_wstring(L"Program %d", i + 1);
                scratch.set_name(name);
                add_program_bank_file(scratch, scratch.name, folder, taken, files, nullptr);
            }
        }
        // Track order is rebuilt while the project lock is still held, and before the files are
        // written.
        if (slot->services)
            slot->services->rebuild_track_order();
        if (project)
            project->leave();
    }
    const int written = made ? write_program_bank(app, *slot, files) : 0;
    if (app && app->imp)
        app->imp->set_busy(false);
    // The report gets the folder, whether it was made, how many programs there were and how many
    // were written.
    report_program_bank(main_dialog(), folder, made, count, written);
}

} // namespace tessaro
