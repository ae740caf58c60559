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
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

namespace tessaro
{

namespace
{

// Passed to popup_file_menu with the slots folder to list the slot files there.
const wchar_t* const slot_extension = L"tessaro_slot";

// The registry's tree as submenus: folders and groups open, libraries and built-ins are commands
// with the ids from first_id on, in the order of paths.
void add_registry_entries(popup_menu_handle& menu, const file_node& node, int first_id,
                          std::vector<std::wstring>& paths)
{
    // Ids run across the whole tree in the order files are met, so paths[id - first_id] is the
    // chosen file: with first_id 8 the third library found gets id 10.
    for (const auto& child : node.children) {
        const fileinfo& info = child->value;
        popup_menu_entry entry;
        entry.text = info.title.empty() ? path_stem(info.name) : info.title;
        if (info.is_container()) {
            entry.submenu = make_popup_menu();
            add_registry_entries(*entry.submenu, *child, first_id, paths);
            // A folder with no libraries below it stays listed but greyed.
            entry.greyed = entry.submenu->entries().empty();
        } else if (info.flags & fileinfo::file) {
            paths.push_back(info.name);
            entry.id = first_id + int(paths.size()) - 1;
        } else {
            // Nodes that are neither containers nor files are left out of the menu.
            continue;
        }
        menu.append(std::move(entry));
    }
}

std::wstring extension_without_dot(const std::wstring& extension)
{
    // Removes one leading dot: ".abc" gives "abc", while "abc" stays unchanged.
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

} // namespace

void gui_plugin_imp::slot_menu()
{
    // Selecting first makes this slot the track's selected slot before any command runs.
    select();
    if (!slot || !track)
        return;
    instance_imp& a = *app->imp;
    dialog* d = a.main_dialog;
    // A slot counts as filled with a plug-in or any error state; an empty slot gets prefixed texts
    // at the same positions, so items 0 to 6 keep their indices for the switch below, and Bypass
    // is added as item 7 only with a plug-in loaded.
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
    file_menu_extras registry_entries;
    if (gear_imp* registry = a.gear ? a.gear->imp.get() : nullptr)
        registry_entries = [registry, &plugin_paths](popup_menu_handle& menu, int first_id) {
            if (registry->changed || registry->tree.empty())
                registry->scan_plugins(false, {});
            add_registry_entries(menu, registry->tree, first_id, plugin_paths);
            return plugin_paths;
        };
    // Registry plug-in n comes back as items.size() + n.
    const int chosen =
        popup_file_menu(items, chosen_file, d, slots_folder, slot_extension, false, registry_entries);
    auto redraw = [&] {
        if (d)
            d->redraw();
    };
    // A negative result with a file chosen means a slot file from the listed folder was picked;
    // without one the menu was dismissed.
    if (chosen < 0) {
        if (!chosen_file.empty()) {
            redraw();
            load_slot_file(chosen_file);
        }
        return;
    }
    // Results past the items are registry plug-ins: with 8 items, result 10 loads plugin_paths[2].
    if (chosen >= int(items.size())) {
        load_plugin(plugin_paths[std::size_t(chosen) - items.size()]);
        return;
    }
    const std::wstring path = slot->file_path;
    // Dialogs start in the folder of the slot's file, or in the slots folder when the slot has no
    // file or its path has no folder.
    const std::wstring folder = path.empty() || path_folder(path).empty() ? slots_folder : path_folder(path);
    const std::wstring extension = extension_without_dot(get_constant(17));
    auto save_to = [&](const std::wstring& target) {
        redraw();
        write_result saved;
        // change_slot_files is posted after every save attempt, then the result is passed on for
        // reporting.
        with_wait_cursor([&] { saved = slot->save_file(target); });
        a.post_change(change_slot_files);
        a.report_failed_save(L"slot", saved);
    };
    auto save_as = [&] {
        // The proposed name is the stem of the slot's file, or of its slot name when it has no
        // file.
        const std::wstring proposed = path.empty() ? slot->slot_name : path;
        const std::wstring target =
            ask_save_file_dialog(folder, L"Save Slot", get_constant(27), extension, path_stem(proposed));
        if (!target.empty())
            save_to(target);
    };
    switch (chosen) {
    case 0: {
        const std::wstring text = ask_text_dialog(a.box_owner(), L"Rename Slot", slot->slot_name, 1);
        // A returned IDCANCEL leaves the name unchanged; any other text goes through
        // make_file_name before becoming the slot name.
        if (text == L"IDCANCEL")
            return;
        slot->set_name(make_file_name(text));
        a.post_change(change_slot);
        a.post_change(change_program);
        return;
    }
    case 1: {
        const std::wstring text = ask_text_dialog(a.box_owner(), L"Slot Info", slot->info, 2);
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
        // The song length is updated after a slot file is opened.
        a.project->update_song_length();
        return;
    }
    case 3: {
        // Plug-in libraries on this system are shared objects.
        const std::wstring target = ask_open_file_dialog(a.settings->get_folder(settings::vst_folder),
                                                         L"Load VST", L"Plugin|*.so", L"so");
        if (!target.empty())
            load_plugin(target);
        return;
    }
    case 4:
        // Save falls back to Save As when the slot has no file yet or the file no longer exists on
        // disk.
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
        // Reset unloads the plug-in, then the slot chain is rebuilt and change_track posted.
        slot->unload_plugin(false, true);
        track->update_slot_chain();
        a.post_change(change_track);
        return;
    // Item 7 is only offered with a plug-in loaded.
    case 7:
        toggle_bypass();
        return;
    default:
        return;
    }
}

} // namespace tessaro
