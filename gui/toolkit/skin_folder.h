// Which folder the skin is loaded from.
#pragma once

#include <string>

namespace tessaro
{

// The skin style name is taken from the settings file, so it is accepted only as the name of one
// folder directly under "GUI": empty names, "." and "..", separators and control characters fall
// back to "Default", as does a name that is no existing folder.
bool is_skin_style_name(const std::wstring& style_name);

// data folder + "/GUI/" + style (or "Default") + "/".
std::wstring skin_folder(const std::wstring& data_folder, const std::wstring& style_name);

} // namespace tessaro
