// Opens a folder in the desktop's file manager.
#pragma once

#include <string>

namespace tessaro
{

// Starts "xdg-open" with the folder as its one argument (an argument vector, never a shell), without
// waiting for it; false when it could not be started or the path is empty.
bool open_in_file_manager(const std::wstring& folder);

} // namespace tessaro
