// Shows a built popup menu in our own override-redirect windows, with columns, bars, separators,
// greyed and checked items and submenus, and returns the chosen command.
#pragma once

#include "platform/geometry.h"
#include "platform/popup_menu_item.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaro
{

// Where each entry of a menu goes inside its window.
struct menu_layout {
    size extent;
    std::vector<rect> entries;
    int columns = 0;
};

menu_layout layout_menu(const popup_menu_handle& menu);

// Opens the menu at the screen point given, or at the pointer without one, and runs until an
// enabled command is chosen (its id) or the menu is dismissed by Escape or a click outside (0).
// Without a display it returns 0. A menu taller than the screen is shown as high as the screen and
// scrolls: the pointer resting on the arrow at either end, the wheel, and the arrow, Home, End and
// page keys move it.
int track_popup_menu(const popup_menu_handle& menu, uintptr_t owner_window,
                     std::optional<point> at = std::nullopt);

// The height of the arrow bands at both ends of a menu that scrolls.
constexpr int menu_scroll_band = 16;

// The name the menu windows carry, so that tests can find them.
constexpr const char* menu_window_name = "tessaro-menu";

} // namespace tessaro
