// A mock-up of the main window drawn with a loaded skin, to judge the skin's images together.
#pragma once

#include "platform/geometry.h"

#include <string>

namespace tessaro
{

// The whole window, or a part of it (area not empty) enlarged by scale.
bool write_skin_preview(const std::wstring& file_name, const std::wstring& data_folder, const rect& area = {},
                        int scale = 1);

} // namespace tessaro
