// The file menu of the main window: open, save, save as and reset on the file kind it shows.
#include "app/constants.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

struct file_kind_entry {
    const wchar_t* noun;
    int folder;
    int extension;
    int filter;
};

// Project, track, slot, program, clip.
const file_kind_entry kinds[] = {
    {L"Project", 0, 15, 25}, {L"Track", 1, 16, 26}, {L"Slot", 2, 17, 27},
    {L"Program", 3, 18, 28}, {L"Clip", 4, 19, 29},
};

std::wstring without_dot(const std::wstring& extension)
{
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

} // namespace

void instance_imp::explore_folder()
{
    const int kind = gui_hooks.file_kind ? gui_hooks.file_kind() : -1;
    if (kind < 0 || kind > 6 || !settings)
        return;
    const int folder_kind = kind == 5 ? 10 : kind == 6 ? 11 : kind;
    open_in_file_manager(settings->get_folder(folder_kind));
}

void instance_imp::file_menu(int command)
{
    if (!project || !settings)
        return;
    const int kind = gui_hooks.file_kind ? gui_hooks.file_kind() : -1;
    auto redraw_now = [this] {
        if (gui_hooks.redraw)
            gui_hooks.redraw();
    };
    if (kind == 5 || kind == 6) {
        // Plug-ins and MIDI files are only opened here.
        if (command != 0)
            return;
        const std::wstring chosen =
            kind == 5 ? ask_open_file_dialog(settings->get_folder(10), L"Open Plugin", L"Plugin|*.so", L"so")
                      : ask_open_file_dialog(settings->get_folder(11), L"Open MIDI", get_constant(30),
                                             without_dot(get_constant(20)));
        if (chosen.empty())
            return;
        redraw_now();
        if (kind == 5)
            load_plugin(chosen, true);
        else
            import_midi(chosen, false);
        return;
    }
    if (kind < 0 || kind > 4)
        return;
    const file_kind_entry& k = kinds[kind];
    std::wstring path = project->current_file_path(kind);
    // Save with no file (never saved, or deleted since) becomes save as.
    if (command == 1 && (path.empty() || !file_exists(path)))
        command = 2;
    std::wstring folder = path.empty() ? std::wstring() : path_folder(path);
    if (folder.empty())
        folder = settings->get_folder(k.folder);
    std::wstring extension = without_dot(get_constant(unsigned(k.extension)));
    std::wstring filter = get_constant(unsigned(k.filter));
    std::wstring proposed = path;
    if (kind == 3) {
        // Program files carry the safe stem of their plug-in as the extension.
        extension = program_extension();
        filter += extension;
        if (path.empty())
            if (program_imp* p = project->current_track().selected_slot_ref().current_program())
                proposed = p->name;
    }
    std::wstring chosen;
    switch (command) {
    case 0:
        chosen = ask_open_file_dialog(folder, std::wstring(L"Open ") + k.noun, filter, extension);
        if (chosen.empty())
            return;
        redraw_now();
        if (kind == 0)
            load_project(chosen);
        else if (kind == 1)
            load_track(chosen, false);
        else if (kind == 2)
            load_slot(chosen, false);
        else if (kind == 3)
            load_program(chosen);
        else
            load_clip(chosen, false);
        return;
    case 1:
    case 2:
        chosen = path;
        if (command == 2) {
            chosen = ask_save_file_dialog(folder, std::wstring(L"Save ") + k.noun + L" As", filter, extension,
                                          path_stem(proposed));
            if (chosen.empty())
                return;
        }
        redraw_now();
        if (kind == 0)
            save_project(chosen);
        else if (kind == 1)
            save_track(chosen);
        else if (kind == 2)
            save_slot(chosen);
        else if (kind == 3)
            save_program(chosen);
        else
            save_clip(chosen);
        return;
    case 3:
        if (kind == 3) {
            reset_program();
            return;
        }
        if (show_message_box(0, L"Warning", std::wstring(L"Reset ") + k.noun + L"?", box_yes_no) != 1)
            return;
        redraw_now();
        if (kind == 0)
            reset_project();
        else if (kind == 1)
            reset_track();
        else if (kind == 2)
            reset_slot();
        else
            reset_clip();
        return;
    default:
        return;
    }
}

} // namespace tessaro
