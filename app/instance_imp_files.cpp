// The file menu of the main window: open, save, save as and reset on the file kind it shows.
#include "app/constants.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/project_imp.h"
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
    // Slots, programs, plug-ins and MIDI files come with their own commands.
    if (kind != 0 && kind != 1 && kind != 4)
        return;
    const file_kind_entry& k = kinds[kind];
    const std::wstring path = project->current_file_path(kind);
    // Save with no file (never saved, or deleted since) becomes save as.
    if (command == 1 && (path.empty() || !file_exists(path)))
        command = 2;
    std::wstring folder = path.empty() ? std::wstring() : path_folder(path);
    if (folder.empty())
        folder = settings->get_folder(k.folder);
    const std::wstring extension = without_dot(get_constant(unsigned(k.extension)));
    const std::wstring filter = get_constant(unsigned(k.filter));
    auto redraw_now = [this] {
        if (gui_hooks.redraw)
            gui_hooks.redraw();
    };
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
        else
            load_clip(chosen, false);
        return;
    case 1:
    case 2:
        chosen = path;
        if (command == 2) {
            chosen = ask_save_file_dialog(folder, std::wstring(L"Save ") + k.noun + L" As", filter, extension,
                                          path_stem(path));
            if (chosen.empty())
                return;
        }
        redraw_now();
        if (kind == 0)
            save_project(chosen);
        else if (kind == 1)
            save_track(chosen);
        else
            save_clip(chosen);
        return;
    case 3:
        if (show_message_box(0, L"Warning", std::wstring(L"Reset ") + k.noun + L"?", box_yes_no) != 1)
            return;
        redraw_now();
        if (kind == 0)
            reset_project();
        else if (kind == 1)
            reset_track();
        else
            reset_clip();
        return;
    default:
        return;
    }
}

} // namespace tessaro
