/*
 * Turns lists of item strings into popup menu trees, shows them, and maps the command the user
 * picks back to an item index or a file path. The build_ functions fill a popup_menu_handle
 * through popup_menu_item::append_to, which gives each command the id index + 1; the popup_
 * functions build, show through track or show_menu, and undo that offset. A file menu walks a
 * folder recursively and keeps one path per id in file_paths. It then appends the caller's items
 * from file_menu_first_item_id and any extras from file_menu_first_extra_id, so these three id
 * ranges decide what a returned command means. While a dialog script is active, the script answers
 * in place of the native menu.
 */
#include "platform/popup_menu.h"

#include "platform/dialog_script.h"
#include "platform/file_system.h"
#include "platform/menu_window.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window_imp.h"

#include <algorithm>
#include <optional>
#include <set>

namespace tessaro
{

namespace
{

// Applies the prefix of one item of an item menu or of a file menu's item part.
void append_prefixed(popup_menu_handle& menu, const std::wstring& source, int index, bool checked,
                     bool check_prefix)
{
    popup_menu_item item;
    item.source_text = source;
    item.index = index;
    item.checked = checked;
    bool separator = false, new_column = false;
    // An empty string has no prefix and is appended as an empty item with nothing stripped.
    const wchar_t prefix = source.empty() ? L'\0' : source[0];
    bool strip = true;
    switch (prefix) {
    case L'_':
        separator = true;
        break;
    case L'~':
        new_column = true;
        break;
    case L'*':
        item.greyed = true;
        break;
    case L'#':
        separator = true;
        item.greyed = true;
        break;
    case L'-':
        item.greyed = true;
        new_column = true;
        break;
    // "^" is a check mark only in file menus (check_prefix true); in an item menu the caret stays
    // in the text, and the item is checked only when it is the current one.
    case L'^':
        strip = check_prefix;
        item.checked = item.checked || check_prefix;
        break;
    default:
        strip = false;
        break;
    }
    // Example: "*Save" shows "Save" greyed, while "^Loop" in an item menu shows "^Loop" unchanged.
    item.text = strip ? source.substr(1) : source;
    // The separator goes in before the item, so "_Quit" puts a bar above Quit.
    if (separator)
        menu.append_separator();
    item.append_to(menu, new_column);
}

// Text after the last dot, empty when there is none: "a.b.WAV" gives "WAV" and "readme" gives "".
// The caller lowers it before comparing.
std::wstring extension_of(const std::wstring& name)
{
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

// Shared by every level of the folder walk: ids come from file_paths.size(), so one vector numbers
// the whole tree.
struct file_menu_state {
    std::wstring wanted;
    bool show_extension_less_names = false;
    bool folders_need_extension = false;
    std::vector<std::wstring>& file_paths;
    // Folders already in the menu, so that a folder reached again through a link (a link to
    // itself or to a folder above it) is listed once and the menu stays finite.
    std::set<file_identity> visited;
};

void add_folder_submenus(popup_menu_handle& menu, const std::wstring& folder, file_menu_state& state)
{
    int position = 0;
    std::vector<fileinfo> entries;
    list_folder(folder, entries);
    for (const fileinfo& entry : entries) {
        const bool is_folder = entry.is_container();
        const bool matches = to_lower(extension_of(entry.name)) == state.wanted;
        // Files are listed only when their extension matches; folders are listed unless
        // folders_need_extension is set and theirs does not match.
        if (is_folder ? (state.folders_need_extension && !matches) : !matches)
            continue;
        const std::wstring full = folder + L"/" + entry.name;
        file_identity id;
        // A folder whose identity cannot be read, or that is already in visited, is skipped before
        // it takes an id.
        if (is_folder && (!identify_file(full, id) || !state.visited.insert(id).second))
            continue;
        popup_menu_item item;
        item.source_text = entry.name;
        // Folders take a slot too, holding an empty path, so that slot k - 1 always belongs to
        // command id k; a folder's own entry gets no id because it carries a submenu.
        item.index = int(state.file_paths.size());
        state.file_paths.push_back(is_folder ? std::wstring() : full);
        if (is_folder) {
            item.text = entry.name;
            item.submenu = make_popup_menu();
            // The submenu is filled before its entry is appended, and the recursion shares state,
            // so files deeper in the tree take the next ids in walk order.
            add_folder_submenus(*item.submenu, full, state);
            item.append_to(menu, false);
        } else {
            item.text =
                state.show_extension_less_names ? entry.name.substr(0, entry.name.rfind(L'.')) : entry.name;
            // A new column opens at positions 32, 64, ... of this level, folders counted, so the
            // 33rd entry heads the second column.
            item.append_to(menu, position > 0 && position % 32 == 0);
        }
        ++position;
    }
}

// Where a menu opens in its owner window: at the click that opened it, when the owner is running
// one, else (none) at the pointer.
std::optional<point> take_opening_point(window* owner)
{
    return owner ? owner->imp().take_input_point() : std::nullopt;
}

int show_menu(const popup_menu_handle& menu, window* owner, std::optional<point> opening)
{
    std::optional<point> on_screen;
    // A point is present only when owner is non-null, so owner is dereferenced only then; without
    // a point the menu opens at the pointer.
    if (opening)
        on_screen = owner->imp().to_screen(*opening);
    return track_popup_menu(menu, owner ? owner->imp().native_handle() : 0, on_screen);
}

// Shows the menu; the chosen command id, 0 when dismissed.
int track(const popup_menu_handle& menu, window* owner, const std::vector<std::wstring>& items)
{
    // The point is taken before the script is asked, so the record carries it as well.
    const std::optional<point> opening = take_opening_point(owner);
    if (dialog_script::active()) {
        dialog_record record{"menu", std::wstring(), std::wstring(), items};
        record.at = opening;
        dialog_answer answer;
        if (!dialog_script::ask(std::move(record), answer))
            return 0;
        // A script answers with an item index; adding 1 makes it a command id, so the callers'
        // command - 1 gives the index back, and a negative answer becomes 0, dismissed.
        return answer.choice >= 0 ? answer.choice + 1 : 0;
    }
    return show_menu(menu, owner, opening);
}

} // namespace

std::shared_ptr<popup_menu_handle> build_item_menu(const std::vector<std::wstring>& items, int current)
{
    auto menu = make_popup_menu();
    for (std::size_t i = 0; i < items.size(); ++i)
        append_prefixed(*menu, items[i], int(i), int(i) == current, false);
    return menu;
}

std::shared_ptr<popup_menu_handle> build_check_menu(const std::vector<std::wstring>& items)
{
    auto menu = make_popup_menu();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::wstring& source = items[i];
        popup_menu_item item;
        item.source_text = source;
        item.index = int(i);
        // The first character is always the check flag and is always removed: "x_Mute" is checked
        // with a separator above it, and " Solo" is unchecked.
        item.checked = !source.empty() && source[0] == L'x';
        std::wstring rest = source.empty() ? source : source.substr(1);
        bool separator = false, new_column = false;
        if (!rest.empty() && rest[0] == L'_') {
            separator = true;
            rest.erase(0, 1);
        } else if (!rest.empty() && rest[0] == L'~') {
            new_column = true;
            rest.erase(0, 1);
        }
        item.text = rest;
        if (separator)
            menu->append_separator();
        item.append_to(*menu, new_column);
    }
    return menu;
}

std::shared_ptr<popup_menu_handle> build_file_menu(const std::vector<std::wstring>& items,
                                                   const std::wstring& folder, const std::wstring& extension,
                                                   bool folders_need_extension,
                                                   std::vector<std::wstring>& file_paths)
{
    auto menu = make_popup_menu();
    // Cleared so that every path belongs to an id of this menu.
    file_paths.clear();
    const std::wstring wanted = to_lower(make_safe_name(extension));
    // An empty folder string lists no files, only the separator and the items.
    if (!folder.empty()) {
        file_menu_state state{wanted, !extension.empty(), folders_need_extension, file_paths, {}};
        file_identity id;
        // The starting folder is marked visited, so a link back to it from inside the tree is not
        // listed.
        if (identify_file(folder, id))
            state.visited.insert(id);
        add_folder_submenus(*menu, folder, state);
    }
    // This separator is always appended, so the menu is never empty even with no files or items.
    menu->append_separator();
    for (std::size_t i = 0; i < items.size(); ++i)
        append_prefixed(*menu, items[i], file_menu_first_item_id - 1 + int(i), false, true);
    return menu;
}

int popup_menu(const std::vector<std::wstring>& items, window* owner, int current)
{
    const int command = track(*build_item_menu(items, current), owner, items);
    // Command 0 (dismissed) becomes -1, and command k becomes index k - 1.
    return command > 0 ? command - 1 : -1;
}

int popup_check_menu(const std::vector<std::wstring>& items, window* owner)
{
    const int command = track(*build_check_menu(items), owner, items);
    return command > 0 ? command - 1 : -1;
}

int popup_file_menu(const std::vector<std::wstring>& items, std::wstring& chosen_file, window* owner,
                    const std::wstring& folder, const std::wstring& extension, bool folders_need_extension)
{
    return popup_file_menu(items, chosen_file, owner, folder, extension, folders_need_extension, nullptr);
}

int popup_file_menu(const std::vector<std::wstring>& items, std::wstring& chosen_file, window* owner,
                    const std::wstring& folder, const std::wstring& extension, bool folders_need_extension,
                    const file_menu_extras& extras)
{
    std::vector<std::wstring> file_paths;
    auto menu = build_file_menu(items, folder, extension, folders_need_extension, file_paths);
    std::vector<std::wstring> extra_values;
    if (extras) {
        menu->append_separator();
        extra_values = extras(*menu, file_menu_first_extra_id);
    }
    const int extra_count = int(extra_values.size());
    // No file, item or extra: there is nothing to choose, so no menu opens.
    const auto& entries = menu->entries();
    // Only separators means nothing was added after the fixed separator or the extras' separator.
    if (std::all_of(entries.begin(), entries.end(), [](const popup_menu_entry& e) { return e.separator; }))
        return -1;
    const std::optional<point> opening = take_opening_point(owner);
    if (dialog_script::active()) {
        // Scripted: choice is the item index (extras follow the items), or -1 with the chosen file
        // in the text.
        std::vector<std::wstring> shown = items;
        shown.insert(shown.end(), extra_values.begin(), extra_values.end());
        dialog_record record{"file_menu", folder, extension, shown};
        record.at = opening;
        dialog_answer answer;
        if (!dialog_script::ask(std::move(record), answer))
            return -1;
        // A non-negative answer is returned as it stands, as an index into the items followed by
        // the extras.
        if (answer.choice >= 0) {
            chosen_file.clear();
            return answer.choice;
        }
        // An empty text leaves chosen_file as it was, as a dismissal does.
        if (!answer.text.empty())
            chosen_file = answer.text;
        return -1;
    }
    const int command = show_menu(*menu, owner, opening);
    const int item_count = int(items.size());
    // Example: with 3 items and 2 extras, command file_menu_first_extra_id + 1 returns 4, the
    // second extra after the items.
    if (command >= file_menu_first_extra_id && command - file_menu_first_extra_id < extra_count) {
        chosen_file.clear();
        return item_count + command - file_menu_first_extra_id;
    }
    if (command >= file_menu_first_item_id && command - file_menu_first_item_id < item_count) {
        chosen_file.clear();
        return command - file_menu_first_item_id;
    }
    // Any other positive command is a file id; a folder's empty slot, or 0 for a dismissal, leaves
    // chosen_file unchanged.
    if (command > 0 && std::size_t(command) <= file_paths.size() &&
        !file_paths[std::size_t(command - 1)].empty())
        chosen_file = file_paths[std::size_t(command - 1)];
    return -1;
}

} // namespace tessaro
