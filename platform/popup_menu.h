// Context menus at the pointer, built from item texts whose first character may be a prefix:
// "_" separator before, "~" new column with a bar, "*" greyed, "#" separator and greyed,
// "-" greyed and new column, and in file menus "^" checked.
#pragma once

#include "platform/popup_menu_item.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class window;

// The index of the chosen item, -1 when the menu was dismissed. The item at current is checked.
int popup_menu(const std::vector<std::wstring>& items, window* owner, int current);
// Every item starts with a check flag ("x" checked), then may carry "_" or "~".
int popup_check_menu(const std::vector<std::wstring>& items, window* owner);
// The files of the folder whose extension is the safe form of the extension (given without dot),
// folders as submenus (with folders_need_extension only those with that extension), then a
// separator and the items. A chosen file: chosen_file gets its path and the result is -1. A chosen
// item: chosen_file is emptied and the result is its index. Dismissed: -1, chosen_file unchanged.
// With no file, folder or item to list no menu opens: -1, chosen_file unchanged.
int popup_file_menu(const std::vector<std::wstring>& items, std::wstring& chosen_file, window* owner,
                    const std::wstring& folder, const std::wstring& extension, bool folders_need_extension);

// Commands after a file menu's items, below a separator: appends them to the menu with the ids
// first_id, first_id + 1, ... and returns what each id stands for, in id order.
using file_menu_extras = std::function<std::vector<std::wstring>(popup_menu_handle& menu, int first_id)>;
// As above, with the extras added: a chosen extra n gives items.size() + n (chosen_file emptied).
// The dialog script sees the extras' values after the items.
int popup_file_menu(const std::vector<std::wstring>& items, std::wstring& chosen_file, window* owner,
                    const std::wstring& folder, const std::wstring& extension, bool folders_need_extension,
                    const file_menu_extras& extras);

// The menus the functions above show, built without showing them.
std::shared_ptr<popup_menu_handle> build_item_menu(const std::vector<std::wstring>& items, int current);
std::shared_ptr<popup_menu_handle> build_check_menu(const std::vector<std::wstring>& items);
// file_paths receives the path of each command id from 1 on (empty for folders).
std::shared_ptr<popup_menu_handle> build_file_menu(const std::vector<std::wstring>& items,
                                                   const std::wstring& folder, const std::wstring& extension,
                                                   bool folders_need_extension,
                                                   std::vector<std::wstring>& file_paths);

// The id of the given items of a file menu: first_item_id + index; its extras follow from
// first_extra_id on.
constexpr int file_menu_first_item_id = 0x10001;
constexpr int file_menu_first_extra_id = 0x20001;

} // namespace tessaro
