/*
 * Picks the skin folder under the data folder's GUI directory, accepting a style name only when it
 * is a single plain folder name that exists.
 */
#include "gui/toolkit/skin_folder.h"

#include "platform/file_system.h"

namespace tessaro
{

bool is_skin_style_name(const std::wstring& style_name)
{
    if (style_name.empty() || style_name == L"." || style_name == L"..")
        return false;
    for (const wchar_t c : style_name)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::wstring skin_folder(const std::wstring& data_folder, const std::wstring& style_name)
{
    const std::wstring gui = data_folder + L"/GUI/";
    // For example, "Dark" gives GUI/Dark/ when that folder exists, while "../x" falls back to
    // GUI/Default/.
    if (is_skin_style_name(style_name) && is_folder(gui + style_name))
        return gui + style_name + L"/";
    return gui + L"Default/";
}

} // namespace tessaro
