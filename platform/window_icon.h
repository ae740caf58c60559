// The icon the program's top-level windows carry (the main window, its dialogs and the plug-in
// editor windows), as _NET_WM_ICON. The GUI hands over the skin's picture once it is loaded.
#pragma once

#include <cstdint>

namespace tessaro
{

class bitmap;

// GUI thread: windows created from now on carry the picture (empty: none).
void set_window_icon(const bitmap& picture);
const bitmap& get_window_icon();

// Sets the icon property of a system window; nothing without a picture or a display.
void apply_window_icon(uintptr_t window);

} // namespace tessaro
