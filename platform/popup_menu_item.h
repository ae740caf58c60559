// The records that build popup menus: a menu holder with its entries, and one item being appended.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class popup_menu_handle;

// One entry of a built menu: a separator, a command (id above 0) or a submenu.
struct popup_menu_entry {
    std::wstring text;
    int id = 0;
    bool checked = false;
    bool greyed = false;
    // Starts a new column with a bar.
    bool new_column = false;
    bool separator = false;
    std::shared_ptr<popup_menu_handle> submenu;
};

class popup_menu_handle
{
  public:
    void append_separator();
    void append(popup_menu_entry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<popup_menu_entry>& entries() const { return entries_; }

  private:
    std::vector<popup_menu_entry> entries_;
};

std::shared_ptr<popup_menu_handle> make_popup_menu();

class popup_menu_item
{
  public:
    popup_menu_item() = default;

    // Appends the item: a submenu when it has one, else a command with the id index + 1; greyed
    // items are disabled.
    void append_to(popup_menu_handle& menu, bool new_column);

    popup_menu_handle* owner = nullptr;
    std::shared_ptr<popup_menu_handle> submenu;
    // The shown text, and the item string as the caller passed it, prefix included.
    std::wstring text;
    std::wstring source_text;
    bool checked = false;
    bool greyed = false;
    int index = 0;
    // The menu the item went into.
    popup_menu_handle* own_holder = nullptr;
};

} // namespace tessaro
