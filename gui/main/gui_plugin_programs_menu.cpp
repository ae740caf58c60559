// The programs page's menus: the program menu of one row and the slot-wide page menu with the
// bank save.
#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings.h"
#include "core/model/project_imp.h"
#include "core/model/save_rollback.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/main/gui_file.h"
#include "gui/main/gui_plugin_programs.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/archive.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/globals.h"
#include "platform/lock.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/utf.h"

#include <filesystem>
#include <set>

namespace tessaro
{

namespace
{

// With no dialog, the platform text prompt is used with no owner window.
std::wstring ask_text_in(dialog* d, const std::wstring& title, const std::wstring& text, int kind)
{
    return d ? d->ask_text(title, text, kind) : ask_text_dialog(0, title, text, kind);
}

bool make_folder(const std::wstring& path)
{
    // One level: a missing programs folder is not created.
    std::error_code error;
    // The `error_code` overload returns false on failure instead of throwing. An existing folder
    // succeeds without a create call.
    return is_folder(path) || std::filesystem::create_directory(to_native_path(path), error);
}

} // namespace

// Joins the programs folder, the safe bank name, a dot and the plug-in's stem. For example, bank
// "Drums" and plug-in "Synth.dll" give "<folder><separator>Drums.Synth" when the safe-name steps
// leave them unchanged.
std::wstring program_bank_folder(const std::wstring& programs_folder, const std::wstring& bank,
                                 const std::wstring& plugin_name)
{
    const std::wstring stem = make_safe_name(make_file_name(path_stem(plugin_name)));
    return programs_folder + path_separator() + make_safe_name(bank) + L"." + stem;
}

std::wstring shown_program_name(const program_imp* p, int i)
{
    // The number is zero-padded to at least three digits: index 41 gives "042" and index 999 gives
    // "1000".
    return p && !p->name.empty() ? p->name : format_wstring(L"%03d", i + 1);
}

bool add_program_bank_file(program_imp& p, const std::wstring& name, const std::wstring& folder,
                           std::set<std::wstring>& taken, std::vector<program_bank_file>& files,
                           program_imp* source)
{
    const std::wstring base = folder + path_separator() + safe_path_component(name);
    std::wstring target = p.file_name(base);
    // Names are compared lowercased, so "Pad" and "pad" collide. The first collision tries " (2)",
    // then " (3)", until a free name is found. The lowercased name is then recorded for later
    // programs in the same bank.
    for (int n = 2; taken.count(to_lower(target)); ++n)
        target = p.file_name(base + format_wstring(L" (%d)", n) + L".x");
    taken.insert(to_lower(target));
    // Writing the body empties the program's path: it keeps its file until the new one is written.
    std::string bytes;
    {
        save_rollback held;
        held.keep_path(p.path);
        // Any exception while archiving drops this program from `files`. The caller still counts
        // it in `wanted`, so the report shows it as not written.
        try {
            bytes = write_archive_text([&p](oarchive& ar) { ar << p; });
        } catch (...) {
            return false;
        }
    }
    // The text and metadata are copied now, so the disk write later does not touch the program.
    files.push_back({target, std::move(bytes), p.info, p.keywords, source});
    return true;
}

int write_program_bank(instance* app, const plugin_imp& slot, std::vector<program_bank_file>& files)
{
    int written = 0;
    for (program_bank_file& f : files) {
        // A failed write is skipped: it is not counted, and the program keeps its old path.
        if (!write_file_atomically(f.target, f.bytes))
            continue;
        ++written;
        if (f.program)
            f.program->path = f.target;
        // Only written files are registered with the librarian, under the plug-in's file name.
        if (app && app->imp && app->imp->manager)
            app->imp->manager->add_file(f.info, f.target, manager::program, path_file_name(slot.plugin_name),
                                        f.keywords);
    }
    // These changes are posted even when nothing was written.
    if (app && app->imp) {
        app->imp->post_change(change_program_files);
        app->imp->post_change(change_files);
        app->imp->post_change(change_librarian);
    }
    return written;
}

int save_program_bank(instance* app, plugin_imp& slot, const std::wstring& folder, int* wanted)
{
    std::vector<program_bank_file> files;
    int count = 0;
    project_imp* project = app && app->imp ? app->imp->project.get() : nullptr;
    {
        // What is written is copied under the lock; the disk is written after it is left, so that
        // the engine is silent only for the copies.
        std::unique_ptr<lock_scope> guard;
        // The lock is optional: with no project or no lock, the copies are made unguarded. The
        // scope closes before `write_program_bank`, so the disk is written outside the lock.
        if (project && project->project_lock)
            guard = std::make_unique<lock_scope>(*project->project_lock);
        std::set<std::wstring> taken;
        for (int i = 0; i < plugin_imp::archived_programs; ++i) {
            program_imp* p = slot.program_at(i);
            if (!p || !p->stored)
                continue;
            // Counts every stored program, including any whose text fails in
            // `add_program_bank_file`.
            ++count;
            add_program_bank_file(*p, shown_program_name(p, i), folder, taken, files, p);
        }
        if (project)
            project->rebuild_track_order();
    }
    if (wanted)
        *wanted = count;
    return write_program_bank(app, slot, files);
}

bool make_program_bank_folder(const std::wstring& folder)
{
    // The result of `make_folder` is ignored. Success means the folder exists afterwards,
    // including when it already existed.
    make_folder(folder);
    return is_folder(folder);
}

namespace
{

void show_save_error(window* owner, const std::wstring& text)
{
    // Without a window, a platform message box with no owner is shown instead.
    if (owner)
        owner->show_message(L"Save Error", text);
    else
        show_message_box(0, L"Save Error", text, box_information);
}

bool has_stored_program(const plugin_imp& slot)
{
    // Stops at the first stored program, scanning indexes below `archived_programs`.
    for (int i = 0; i < plugin_imp::archived_programs; ++i)
        if (const program_imp* p = slot.programs.find(i); p && p->stored)
            return true;
    return false;
}

} // namespace

void report_program_bank(window* owner, const std::wstring& folder, bool folder_made, int wanted, int written)
{
    if (!folder_made)
        show_save_error(owner, L"The folder could not be made:\n" + folder);
    else if (written < wanted)
        show_save_error(owner, format_wstring(L"%d of %d programs could not be written into\n",
                                              wanted - written, wanted) +
                                   folder);
}

void gui_plugin_programs_imp::save_all_programs()
{
    plugin_imp& target = app->imp->project->current_track().selected_slot_ref();
    // Nothing to write: no bank name is asked for and no empty folder is left behind.
    if (!has_stored_program(target)) {
        show_save_error(main_dialog(), L"The slot has no stored programs to save.");
        return;
    }
    const std::wstring bank = ask_text_in(main_dialog(), L"Save all Programs as Bank", L"", 1);
    // Cancelling or entering an empty name stops here, before any folder is made.
    if (!is_dialog_accepted(bank) || bank.empty())
        return;
    const std::wstring folder =
        program_bank_folder(app->imp->settings->get_folder(3), bank, target.plugin_name);
    app->imp->set_busy(true);
    // If the folder cannot be made, nothing is saved and both counts stay 0, so the report gives
    // the folder error.
    const bool made = make_program_bank_folder(folder);
    int wanted = 0;
    const int written = made ? save_program_bank(app, target, folder, &wanted) : 0;
    // The busy state is cleared before the report, so the message box is not shown while busy.
    app->imp->set_busy(false);
    report_program_bank(main_dialog(), folder, made, wanted, written);
}

void gui_plugin_programs_imp::page_menu()
{
    instance_imp& a = *app->imp;
    plugin_imp& target = a.project->current_track().selected_slot_ref();
    const bool vst = target.vst_programs() != nullptr;
    // The first character of each item is "x" when that option is shown checked. The item order
    // fixes the case numbers below.
    std::vector<std::wstring> items{std::wstring(target.program_changes_thru.get() ? L"x" : L" ") +
                                        L"Program Changes Thru",
                                    L" _Save all Programs to folder", L" Reset all Programs"};
    // The last two items exist only for slots with VST programs, so cases 3 and 4 are reachable
    // only then.
    if (vst) {
        items.push_back(L" _Get All Presets (might take some time)");
        items.push_back(std::wstring(target.bank_mode.get() ? L" " : L"x") +
                        L"_Extended Mode (recall data instead of preset no.)");
    }
    switch (popup_check_menu(items, main_dialog())) {
    case 0:
        target.program_changes_thru = !target.program_changes_thru.get();
        return;
    case 1:
        save_all_programs();
        a.post_change(change_program_files);
        return;
    case 2:
        target.reset_programs();
        // After a reset, program 0 becomes current, and the posted change makes the page refresh.
        target.current_program_index = 0;
        a.post_change(change_program);
        return;
    case 3:
        a.set_busy(true);
        target.import_plugin_programs();
        a.set_busy(false);
        return;
    case 4:
        target.bank_mode = !target.bank_mode.get();
        return;
    default:
        return;
    }
}

void gui_plugin_programs_imp::program_menu(int i)
{
    if (!slot)
        return;
    program_imp* program = slot->program_at(i);
    if (!program)
        return;
    // The row is made current first, recalled unless Ctrl is held, before the menu opens.
    select_for_edit(i);
    instance_imp& a = *app->imp;
    dialog* d = main_dialog();
    const std::wstring extension = program->file_extension();
    const std::wstring programs_folder = a.settings->get_folder(3);
    const bool filled = program->stored;
    auto item = [filled](const wchar_t* on, const wchar_t* off) { return std::wstring(filled ? on : off); };
    std::vector<std::wstring> items{item(L"Rename...", L"*Rename..."),     item(L"Info...", L"*Info..."),
                                    slot->plugin ? L"_Open..." : L"#Open", item(L"Save", L"*Save"),
                                    item(L"Save As...", L"*Save As..."),   item(L"_Reset", L"#Reset")};
    std::wstring chosen_file;
    const int chosen = popup_file_menu(items, chosen_file, d, programs_folder, extension, true);
    auto redraw = [d] {
        if (d)
            d->redraw();
    };
    // A negative result means no item was picked. An empty `chosen_file` means the menu was
    // dismissed; otherwise the picked file is loaded into this program and recalled.
    if (chosen < 0) {
        if (chosen_file.empty())
            return;
        redraw();
        a.set_busy(true);
        a.load_program_into(*program, chosen_file);
        select_program(i);
        a.set_busy(false);
        return;
    }
    // Dialogs open in the program's own folder when it has a file, otherwise in the programs
    // folder.
    const std::wstring start = program->path.empty() ? programs_folder : path_folder(program->path);
    const std::wstring filter = get_constant(28) + extension;
    auto save_to = [&](const std::wstring& target) {
        redraw();
        const write_result saved = program->save_file(target);
        a.post_change(change_program_files);
        // The file-list change is posted, and the result is handed to `report_failed_save`,
        // whether or not the save succeeded.
        a.report_failed_save(L"program", saved);
    };
    auto save_as = [&] {
        // The proposed name is the stem of the program's file, or the program name when it has no
        // file.
        const std::wstring proposed = path_stem(program->path.empty() ? program->name : program->path);
        const std::wstring target =
            ask_save_file_dialog(start, L"Save Program As", filter, extension, proposed);
        if (!target.empty())
            save_to(target);
    };
    switch (chosen) {
    case 0: {
        const std::wstring text = ask_text_in(d, L"Rename Program", program->name, 1);
        if (!is_dialog_accepted(text))
            return;
        // The typed name passes through `make_file_name` before it is set.
        program->set_name(make_file_name(text));
        a.post_change(change_program);
        return;
    }
    case 1: {
        const std::wstring text = ask_text_in(d, L"Program Info", program->info, 2);
        // The old info is kept when the dialog returns the text "IDCANCEL".
        if (text != L"IDCANCEL")
            program->info = text;
        return;
    }
    case 2: {
        const std::wstring path = ask_open_file_dialog(start, L"Open Program", filter, extension);
        if (path.empty())
            return;
        redraw();
        a.load_program_into(*program, path);
        select_program(i);
        return;
    }
    case 3:
        // Save falls back to Save As when the program has no file or its file no longer exists.
        if (program->path.empty() || !file_exists(program->path)) {
            save_as();
            return;
        }
        save_to(program->path);
        return;
    case 4:
        save_as();
        return;
    case 5:
        program->reset();
        return;
    default:
        return;
    }
}

} // namespace tessaro
