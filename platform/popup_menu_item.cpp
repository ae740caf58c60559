/*
 * Fills menu entries: separators directly, and items through append_to, which copies an item's
 * shown state into a new entry.
 */
#include "platform/popup_menu_item.h"

namespace tessaro
{

void popup_menu_handle::append_separator()
{
    popup_menu_entry entry;
    entry.separator = true;
    entries_.push_back(std::move(entry));
}

std::shared_ptr<popup_menu_handle> make_popup_menu()
{
    return std::make_shared<popup_menu_handle>();
}

void popup_menu_item::append_to(popup_menu_handle& menu, bool new_column)
{
    popup_menu_entry entry;
    entry.text = text;
    entry.checked = checked;
    entry.greyed = greyed;
    entry.new_column = new_column;
    // An entry with a submenu keeps id 0, so it is never returned as a command.
    if (submenu)
        entry.submenu = submenu;
    else
        entry.id = index + 1;
    menu.append(std::move(entry));
    owner = &menu;
    own_holder = &menu;
}

} // namespace tessaro
