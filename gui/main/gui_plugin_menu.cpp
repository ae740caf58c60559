// A slot strip's menu: the slot files of the slot folder, the slot commands and the plug-ins of the
// registry (the libraries of the plug-in folders and the built-in components).
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/dialog_script.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/menu_window.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

namespace tessaro
{

namespace
{

// Command ids of the registry's plug-ins, after those of the file menu's items.
constexpr int registry_first_id = 0x20001;

const wchar_t* const slot_extension = L"tessaro_slot";

// The registry's tree as submenus: folders and groups open, libraries and built-ins are commands.
void add_registry_entries(popup_menu_handle& menu, const file_node& node, std::vector<std::wstring>& paths)
{
    for (const auto& child : node.children) {
        const fileinfo& info = child->value;
        popup_menu_entry entry;
        entry.text = info.title.empty() ? path_stem(info.name) : info.title;
        if (info.is_container()) {
            entry.submenu = make_popup_menu();
            add_registry_entries(*entry.submenu, *child, paths);
            entry.greyed = entry.submenu->entries().empty();
        } else if (info.flags & fileinfo::file) {
            paths.push_back(info.name);
            entry.id = registry_first_id + int(paths.size()) - 1;
        } else {
            continue;
        }
        menu.append(std::move(entry));
    }
}

// Shows the menu; the item index, items.size() + n for registry plug-in n, or -1 (a chosen slot
// file then fills chosen_file).
int show_slot_menu(const std::vector<std::wstring>& items, std::wstring& chosen_file, window* owner,
                   const std::wstring& folder, gear_imp* registry, std::vector<std::wstring>& plugin_paths)
{
    std::vector<std::wstring> file_paths;
    auto menu = build_file_menu(items, folder, slot_extension, false, file_paths);
    if (registry) {
        if (registry->changed || registry->tree.empty())
            registry->scan_plugins(false, {});
        menu->append_separator();
        add_registry_entries(*menu, registry->tree, plugin_paths);
    }
    if (dialog_script::active()) {
        // Scripted: the item index (registry plug-ins follow the items), or -1 with a slot file.
        std::vector<std::wstring> shown = items;
        shown.insert(shown.end(), plugin_paths.begin(), plugin_paths.end());
        dialog_answer answer;
        if (!dialog_script::ask({"file_menu", folder, slot_extension, shown}, answer))
            return -1;
        if (answer.choice >= 0) {
            chosen_file.clear();
            return answer.choice;
        }
        if (!answer.text.empty())
            chosen_file = answer.text;
        return -1;
    }
    const int command = track_popup_menu(*menu, owner ? owner->imp().native_handle() : 0);
    if (command >= registry_first_id && command - registry_first_id < int(plugin_paths.size()))
        return int(items.size()) + command - registry_first_id;
    if (command >= file_menu_first_item_id)
        return command - file_menu_first_item_id;
    if (command > 0 && std::size_t(command) <= file_paths.size() &&
        !file_paths[std::size_t(command - 1)].empty())
        chosen_file = file_paths[std::size_t(command - 1)];
    return -1;
}

std::wstring extension_without_dot(const std::wstring& extension)
{
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

} // namespace

void gui_plugin_imp::slot_menu()
{
    select();
    if (!slot || !track)
        return;
    instance_imp& a = *app->imp;
    dialog* d = a.main_dialog;
    const bool filled = slot->plugin || slot->error_state != 0;
    std::vector<std::wstring> items{filled ? L"Rename..." : L"*Rename...",
                                    filled ? L"Info..." : L"*Info...",
                                    L"_Open...",
                                    L"Load VST...",
                                    filled ? L"Save" : L"*Save",
                                    filled ? L"Save As..." : L"*Save As...",
                                    filled ? L"_Reset" : L"#Reset"};
    if (slot->plugin)
        items.push_back(slot->active ? L"Bypass" : L"^Bypass");
    const std::wstring slots_folder = a.settings->get_folder(settings::slots_folder);
    std::wstring chosen_file;
    std::vector<std::wstring> plugin_paths;
    const int chosen = show_slot_menu(items, chosen_file, d, slots_folder,
                                      a.gear ? a.gear->imp.get() : nullptr, plugin_paths);
    auto redraw = [&] {
        if (d)
            d->redraw();
    };
    if (chosen < 0) {
        if (!chosen_file.empty()) {
            redraw();
            load_slot_file(chosen_file);
        }
        return;
    }
    if (chosen >= int(items.size())) {
        load_plugin(plugin_paths[std::size_t(chosen) - items.size()], true);
        return;
    }
    const std::wstring path = slot->file_path;
    const std::wstring folder = path.empty() || path_folder(path).empty() ? slots_folder : path_folder(path);
    const std::wstring extension = extension_without_dot(get_constant(17));
    auto save_to = [&](const std::wstring& target) {
        redraw();
        with_wait_cursor([&] { slot->save_file(target); });
        a.post_change(change_slot_files);
    };
    auto save_as = [&] {
        const std::wstring proposed = path.empty() ? slot->slot_name : path;
        const std::wstring target =
            ask_save_file_dialog(folder, L"Save Slot", get_constant(27), extension, path_stem(proposed));
        if (!target.empty())
            save_to(target);
    };
    switch (chosen) {
    case 0: {
        const std::wstring text = ask_text_dialog(L"Rename Slot", slot->slot_name, 1);
        if (text == L"IDCANCEL")
            return;
        slot->set_name(make_file_name(text));
        a.post_change(change_slot);
        a.post_change(change_program);
        return;
    }
    case 1: {
        const std::wstring text = ask_text_dialog(L"Slot Info", slot->info, 2);
        if (text != L"IDCANCEL")
            slot->info = text;
        return;
    }
    case 2: {
        const std::wstring target = ask_open_file_dialog(folder, L"Open Slot", get_constant(27), extension);
        if (target.empty())
            return;
        redraw();
        load_slot_file(target);
        a.project->update_song_length();
        return;
    }
    case 3: {
        // Plug-in libraries on this system are shared objects.
        const std::wstring target = ask_open_file_dialog(a.settings->get_folder(settings::vst_folder),
                                                         L"Load VST", L"Plugin|*.so", L"so");
        if (!target.empty())
            load_plugin(target, true);
        return;
    }
    case 4:
        if (path.empty() || !file_exists(path))
            save_as();
        else
            save_to(path);
        return;
    case 5:
        save_as();
        return;
    case 6:
        redraw();
        slot->unload_plugin(false, true);
        track->update_slot_chain();
        a.post_change(change_track);
        return;
    case 7:
        toggle_bypass();
        return;
    default:
        return;
    }
}

} // namespace tessaro
