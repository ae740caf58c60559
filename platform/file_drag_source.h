// Drags files out of one of the program's windows to another program over the XDND protocol,
// offering them as text/uri-list with the copy action.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro
{

enum class drag_out_result { failed, cancelled, dropped };

// Runs the drag modally from the window (whose button press is under way) until the buttons are
// released (a drop, when a target accepted) or Escape is pressed (a cancel). Events of the
// program's other windows are handled meanwhile. failed: no display, window or paths.
drag_out_result drag_files_out(uintptr_t source_window, const std::vector<std::wstring>& paths);

} // namespace tessaro
