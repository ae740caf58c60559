// The file menu of the main window: open, save, save as and reset on the file kind it shows, and
// the single commands on the selected slot, its current program, plug-ins and MIDI files.
#include "app/constants.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/program_imp.h"
#include "platform/archive.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"
#include "platform/file_system.h"
#include "platform/globals.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tessaro
{

namespace
{

// Row of the kinds table, indexed by the GUI's file kind 0–6. noun appears in dialog titles and
// messages. folder is the settings folder number for get_folder. extension and filter are
// get_constant numbers; 0 makes file_menu use "so" and "Plugin|*.so".
struct file_kind_entry {
    const wchar_t* noun;
    int folder;
    int extension;
    int filter;
};

// Project, track, slot, program, clip, plug-in, MIDI file. The program's extension and filter are
// completed with the slot's plug-in stem; plug-ins have their own.
const file_kind_entry kinds[] = {
    {L"Project", 0, 15, 25}, {L"Track", 1, 16, 26}, {L"Slot", 2, 17, 27},  {L"Program", 3, 18, 28},
    {L"Clip", 4, 19, 29},    {L"Plugin", 10, 0, 0}, {L"MIDI", 11, 20, 30},
};

// ".abc" becomes "abc". An empty string, or one with no leading dot, comes back unchanged.
std::wstring without_dot(const std::wstring& extension)
{
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

// The selected slot of the current track when it exists.
plugin_imp* selected_slot(project_imp& p)
{
    track_imp& t = p.current_track();
    try {
        // slot() throws out_of_range when the selected index is one it rejects; catching it lets
        // every caller treat that case as "no slot" through a null pointer.
        return &t.slot(t.selected_slot);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

program_imp* current_program(project_imp& p)
{
    plugin_imp* s = selected_slot(p);
    return s ? s->current_program() : nullptr;
}

// What a musician can act on when a file did not load.
std::wstring load_failure_reason(const std::wstring& path, const wchar_t* noun)
{
    // The checks run from the most basic to the most specific, and the first one that matches
    // gives the message. The whole file is read into memory just to tell an empty file or a
    // non-archive file from a damaged one.
    if (!file_exists(path))
        return L"The file does not exist.";
    if (is_folder(path))
        return L"It is a folder, not a file.";
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return L"The file cannot be read.";
    if (bytes.empty())
        return L"The file is empty.";
    // report_failed_load leaves "MIDI" uppercase and lowercases every other noun, so this
    // comparison matches. MIDI files skip the archive test because they are not archive text.
    if (std::wstring(noun) == L"MIDI")
        return L"The file is not a MIDI file, or it is damaged.";
    if (!is_archive_text(bytes))
        return std::wstring(L"The file is not a ") + noun + L" file.";
    return std::wstring(L"The file is damaged or incomplete, or it is not a ") + noun + L" file.";
}

} // namespace

// An empty result means there is no fixed reason, so report_failed_load works out one from the
// file itself.
std::wstring instance_imp::refused_as_newer(bool newer)
{
    // Reading it would drop what the newer version added, and the next save would lose it for good.
    if (!newer)
        return {};
    return L"It was saved by a newer version of " + get_constant(1) +
           L", which this version cannot read without losing what the newer one added. Nothing was changed.";
}

// Example: "Bad data" with newer set becomes "Bad data", a blank line, then the newer-version
// text.
std::wstring instance_imp::with_newer_reason(const std::wstring& text, bool newer)
{
    return newer ? text + L"\n\n" + refused_as_newer(true) : text;
}

void instance_imp::report_failed_load(const wchar_t* kind, const std::wstring& path, const std::wstring& why)
{
    // "Slot" becomes "slot" for the message, while the log keeps the kind as given.
    std::wstring noun = kind;
    if (noun != L"MIDI")
        noun = to_lower(noun);
    // A reason from the caller wins. Only an empty reason makes the file get inspected.
    const std::wstring reason = why.empty() ? load_failure_reason(path, noun.c_str()) : why;
    write_log((to_utf8(kind) + " file could not be opened: " + to_utf8(path) + " (" + to_utf8(reason) + ")\n")
                  .c_str());
    // Songlist loads on the worker go to the log only: no box may stop a performance there. The
    // plug-in's boxes never wait: its editor tells the user there as well.
    const std::wstring text = L"The " + noun + L" file could not be loaded:\n\n" + path + L"\n\n" + reason;
    // Off the GUI thread, the failure reaches the user only through main_plugin's notice. Without
    // a main_plugin, it goes only to the log.
    if (in_gui_thread()) {
        // The work has ended: the box is not waited for under the wait cursor.
        set_busy(false);
        show_message_box(box_owner(), L"Error", text, box_error);
    } else if (main_plugin) {
        main_plugin->notice(L"Error", text);
    }
}

// Shows the box only: unlike report_failed_load, nothing is written to the log.
void instance_imp::report_failed_plugin(const std::wstring& name)
{
    show_message_box(box_owner(), L"Information", L"The VST plugin could not be loaded!\n\n" + name,
                     box_information);
}

// Returns true on success, so the save commands can return its result directly. On failure it
// always logs, but shows a box only on the GUI thread. Example: reason "disk full" is shown as
// "disk full.", and a non-empty note is added after a blank line.
bool instance_imp::report_failed_save(const wchar_t* noun, const write_result& result,
                                      const std::wstring& note)
{
    if (result)
        return true;
    std::wstring reason = result.reason;
    if (!reason.empty() && reason.back() != L'.')
        reason += L'.';
    write_log(("The " + to_utf8(noun) + " file could not be written: " + to_utf8(result.path) + " (" +
               to_utf8(reason) + ")\n")
                  .c_str());
    if (in_gui_thread())
        show_message_box(box_owner(), L"Save Error",
                         std::wstring(L"The ") + noun + L" file could not be written:\n\n" + result.path +
                             L"\n\n" + reason + (note.empty() ? std::wstring() : L"\n\n" + note),
                         box_error);
    return false;
}

void instance_imp::explore_folder()
{
    // Without a file_kind hook the kind is -1, and nothing is opened.
    const int kind = gui_hooks.file_kind ? gui_hooks.file_kind() : -1;
    // 0–6 are exactly the seven rows of kinds, so the index below stays in range.
    if (kind < 0 || kind > 6 || !settings)
        return;
    const std::wstring folder = settings->get_folder(kinds[kind].folder);
    if (is_folder(folder) && open_in_file_manager(folder))
        return;
    show_message_box(box_owner(), L"Error", L"The folder\n\n" + folder + L"\n\ncould not be opened.",
                     box_error);
}

// Commands: 0 open, 1 save, 2 save as, 3 reset, each applied to the kind the GUI shows.
// Out-of-range kinds or commands, or a missing project or settings, do nothing.
void instance_imp::file_menu(int command)
{
    if (!project || !settings)
        return;
    const int kind = gui_hooks.file_kind ? gui_hooks.file_kind() : -1;
    if (kind < 0 || kind > 6 || command < 0 || command > 3)
        return;
    // Plug-ins and MIDI files are only opened.
    if (kind >= 5 && command != 0)
        return;
    const file_kind_entry& k = kinds[kind];
    // Only kinds 0–4 keep a current file in the project; plug-ins and MIDI files start with no
    // path.
    std::wstring path = kind <= 4 ? project->current_file_path(kind) : std::wstring();
    std::wstring proposed = path;
    std::wstring extension = k.extension ? without_dot(get_constant(unsigned(k.extension))) : L"so";
    std::wstring filter = k.filter ? get_constant(unsigned(k.filter)) : L"Plugin|*.so";
    // The program kind needs the slot's plug-in. Its extension replaces the table's, and it is
    // appended to the filter taken from the table.
    if (kind == 3) {
        program_imp* program = current_program(*project);
        // Without a plug-in the slot has no programs to open or save.
        if (!program || !program->slot || !program->slot->plugin)
            return;
        // The same extension that saving appends, so that the dialog finds the saved files.
        extension = program->file_extension();
        filter += extension;
        // A program never saved proposes its own name in the save-as dialog.
        if (path.empty())
            proposed = program->name;
    }
    // Save with no file (never saved, or deleted since) becomes save as.
    if (command == 1 && (path.empty() || !file_exists(path)))
        command = 2;
    // The dialog opens in the folder of the current file. When there is none, it opens in the
    // kind's folder from the settings.
    std::wstring folder = path.empty() ? std::wstring() : path_folder(path);
    if (folder.empty())
        folder = settings->get_folder(k.folder);
    // Repaints after the dialog closes and before the load, save or reset runs, which may take a
    // while.
    auto redraw_now = [this] {
        if (gui_hooks.redraw)
            gui_hooks.redraw();
    };
    std::wstring chosen;
    switch (command) {
    case 0:
        chosen = ask_open_file_dialog(folder, std::wstring(L"Open ") + k.noun, filter, extension);
        // An empty choice means the dialog was cancelled, and nothing happens.
        if (chosen.empty())
            return;
        redraw_now();
        switch (kind) {
        case 0:
            load_project(chosen);
            break;
        case 1:
            load_track(chosen, false);
            break;
        case 2:
            load_slot(chosen, false);
            break;
        case 3:
            load_program(chosen);
            break;
        case 4:
            load_clip(chosen, false);
            break;
        case 5:
            // A plug-in is loaded with next set, so the slot selection can move first. The other
            // loads pass false.
            load_plugin(chosen, true);
            break;
        default:
            import_midi(chosen, false);
            break;
        }
        return;
    case 1:
    case 2:
        // Plain save writes to the current path without a dialog. It only gets here when that file
        // still exists, since a missing file turned the command into save as above.
        chosen = path;
        if (command == 2) {
            chosen = ask_save_file_dialog(folder, std::wstring(L"Save ") + k.noun + L" As", filter, extension,
                                          path_stem(proposed));
            if (chosen.empty())
                return;
        }
        redraw_now();
        switch (kind) {
        case 0:
            save_project(chosen);
            break;
        case 1:
            save_track(chosen);
            break;
        case 2:
            save_slot(chosen);
            break;
        case 3:
            save_program(chosen);
            break;
        // Only kind 4 reaches this default, because kinds 5 and 6 were refused for every command
        // except open.
        default:
            save_clip(chosen);
            break;
        }
        return;
    default:
        // A program is reset at once; everything else asks first.
        if (kind != 3 && show_message_box(box_owner(), L"Warning", std::wstring(L"Reset ") + k.noun + L"?",
                                          box_yes_no) != 1)
            return;
        redraw_now();
        switch (kind) {
        case 0:
            reset_project();
            break;
        case 1:
            reset_track();
            break;
        case 2:
            reset_slot();
            break;
        case 3:
            reset_program();
            break;
        // Kind 4, the clip.
        default:
            reset_clip();
            break;
        }
        return;
    }
}

// ---- slots, programs, plug-ins and MIDI files ----

void instance_imp::load_slot(const std::wstring& path, bool next)
{
    if (!project)
        return;
    track_imp& t = project->current_track();
    if (next && !ctrl_held())
        t.select_slot(-1);
    // select_slot(-1) may leave no selected slot that slot() accepts; then nothing loads and the
    // cursor is not touched.
    plugin_imp* s = selected_slot(*project);
    if (!s)
        return;
    set_busy(true);
    load_slot_into(t, *s, path);
    set_busy(false);
}

// Loads into the given slot without touching the busy cursor. The chain is rebuilt even when
// loading fails, and a failure is reported with the newer-version reason or an empty one, which
// makes the file get inspected.
bool instance_imp::load_slot_into(track_imp& t, plugin_imp& slot, const std::wstring& path)
{
    bool newer = false;
    const bool loaded = slot.load_file(path, &newer);
    t.update_slot_chain();
    if (!loaded)
        report_failed_load(L"Slot", path, refused_as_newer(newer));
    return loaded;
}

bool instance_imp::save_slot(const std::wstring& path)
{
    plugin_imp* s = project ? selected_slot(*project) : nullptr;
    if (!s)
        return false;
    set_busy(true);
    const write_result result = s->save_file(path);
    set_busy(false);
    // Returns false, after the log and the box, when the write failed.
    return report_failed_save(L"slot", result);
}

void instance_imp::reset_slot()
{
    if (plugin_imp* s = project ? selected_slot(*project) : nullptr)
        s->unload_plugin(false, true);
}

void instance_imp::load_program(const std::wstring& path)
{
    program_imp* program = project ? current_program(*project) : nullptr;
    if (!program)
        return;
    set_busy(true);
    if (load_program_into(*program, path))
        program->apply();
    set_busy(false);
}

// Returns whether the program loaded. On failure, the newer-version reason goes into the report
// when the file was refused for being newer.
bool instance_imp::load_program_into(program_imp& program, const std::wstring& path)
{
    bool newer = false;
    if (program.load_file(path, &newer))
        return true;
    // The file read is the chosen name with the plug-in's program extension.
    report_failed_load(L"Program", program.file_name(path), refused_as_newer(newer));
    return false;
}

bool instance_imp::save_program(const std::wstring& path)
{
    program_imp* program = project ? current_program(*project) : nullptr;
    if (!program)
        return false;
    set_busy(true);
    const write_result result = program->save_file(path);
    set_busy(false);
    return report_failed_save(L"program", result);
}

void instance_imp::reset_program()
{
    if (program_imp* program = project ? current_program(*project) : nullptr)
        program->reset();
}

bool instance_imp::load_plugin(const std::wstring& name, bool next)
{
    if (!project)
        return false;
    track_imp& t = project->current_track();
    if (next && !ctrl_held())
        t.select_slot(-1);
    plugin_imp* s = selected_slot(*project);
    if (!s)
        return false;
    set_busy(true);
    const bool loaded = s->load_plugin(name, true);
    if (loaded) {
        // Same option bits as in the documents variant: 3 imports the plug-in's programs, 5 opens
        // its editor after the chain update.
        if (option(3))
            s->import_plugin_programs();
        t.update_slot_chain();
        if (option(5))
            s->show_editor(true);
    } else {
        // This reports through a box only, with no log line.
        report_failed_plugin(name);
    }
    set_busy(false);
    return loaded;
}

bool instance_imp::load_songlist(const std::wstring& path)
{
    if (!settings)
        return false;
    // The songlist lives in the settings, so the load replaces the one that the settings hold.
    songlist& songs = *settings->imp->songs;
    bool newer = false;
    if (!songs.load(path, &newer)) {
        report_failed_load(L"Songlist", path, refused_as_newer(newer));
        return false;
    }
    // The tutorials are scanned only after a successful load, against the projects folder from the
    // settings.
    scan_tutorials(songs, path, settings->get_folder(settings::projects_folder));
    return true;
}

void instance_imp::import_midi(const std::wstring& path, bool next)
{
    if (!project)
        return;
    track_imp& t = project->current_track();
    // Shift held merges the file into the current clip. A merge also keeps the clip selection,
    // even with next set.
    const bool merge = is_shift_down();
    if (!merge && next && !ctrl_held())
        t.select_clip(-1);
    set_busy(true);
    import_midi_into(t.current_clip_ref(), path, merge);
    set_busy(false);
}

bool instance_imp::import_midi_into(pattern_imp& clip, const std::wstring& path, bool merge)
{
    // The import's own error text becomes the reason. When it is empty, report_failed_load
    // inspects the file instead.
    std::wstring error;
    if (clip.import_midi_file(path, merge, &error))
        return true;
    report_failed_load(L"MIDI", path, error);
    return false;
}

bool instance_imp::export_midi(const std::wstring& path)
{
    if (!project)
        return false;
    set_busy(true);
    const write_result result = project->current_track().current_clip_ref().export_midi_file(path);
    set_busy(false);
    // Failure is named as a "MIDI" file in the log and the box.
    return report_failed_save(L"MIDI", result);
}

// Same kind table as file_menu's 0–4. Kind 3 needs a plug-in that uses chunks or has at least one
// parameter.
bool instance_imp::can_save(int kind)
{
    if (!project)
        return false;
    track_imp& t = project->current_track();
    switch (kind) {
    case 0:
        return true;
    case 1:
        return t.is_used() || !t.name.empty();
    case 2:
        return t.selected_slot_ref().plugin != nullptr;
    case 3: {
        plugin_interface* p = t.selected_slot_ref().plugin;
        return p && (p->uses_chunks() || p->parameter_count() > 0);
    }
    case 4:
        return t.current_clip_ref().has_events();
    default:
        return false;
    }
}

std::wstring instance_imp::program_extension()
{
    if (!project)
        return {};
    program_imp* program = current_program(*project);
    // Empty without a project, without a selected slot, or without a current program.
    return program ? program->file_extension() : std::wstring();
}

} // namespace tessaro
