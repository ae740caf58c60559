#include "tools/draw_skin/skin_check.h"

#include "gui/toolkit/skin_folder.h"
#include "gui/toolkit/skin_table.h"
#include "platform/bitmap.h"
#include "platform/utf.h"

#include <cstdio>

namespace tessaro
{

namespace
{

void check_file(std::vector<std::string>& faults, const std::wstring& folder, const std::string& stem,
                int32_t width, int32_t height, bool at_least)
{
    const bitmap image(folder + from_utf8(stem));
    char line[256];
    if (image.empty()) {
        std::snprintf(line, sizeof line, "missing: %s.png", stem.c_str());
        faults.push_back(line);
        return;
    }
    const bool fits = at_least ? image.width() >= width && image.height() >= height
                               : image.width() == width && image.height() == height;
    if (!fits) {
        std::snprintf(line, sizeof line, "wrong size: %s.png is %d x %d, expected %s%d x %d", stem.c_str(),
                      image.width(), image.height(), at_least ? "at least " : "", width, height);
        faults.push_back(line);
    }
}

} // namespace

std::vector<std::string> check_skin(const std::wstring& data_folder, const std::wstring& style_name)
{
    std::vector<std::string> faults;
    const std::wstring folder = skin_folder(data_folder, style_name);
    check_file(faults, folder, "palette", skin_palette_width, skin_palette_height, true);
    for (const char* name : skin_background_names)
        check_file(faults, folder, name, skin_background_width, skin_background_height, false);
    for (const skin_image_info& info : skin_image_table()) {
        check_file(faults, folder, info.file_stem(), info.width, info.height, false);
        for (int v = 0; v < skin_variant_count; ++v)
            if (info.variants & (1u << v))
                check_file(faults, folder, info.file_stem() + skin_variant_suffix(v), info.width, info.height,
                           false);
    }
    return faults;
}

} // namespace tessaro
