/*
 * Loads a named skin through the same loader the application uses and checks every image it
 * expects against the sizes in the skin image table, collecting one text line per fault. The
 * palette is read straight from the skin folder, while the backgrounds and image sets come from
 * the loaded skin. check_image is the single place that turns an empty or wrongly sized bitmap
 * into a fault line.
 */
#include "tools/draw_skin/skin_check.h"

#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_folder.h"
#include "gui/toolkit/skin_table.h"
#include "platform/bitmap.h"
#include "platform/utf.h"

#include <cstdio>

namespace tessaro
{

namespace
{

// An empty bitmap counts as missing and gets no size check. With at_least the image may be larger
// than asked; otherwise both sides must match exactly. A 32 x 20 file tested against 32 x 18 gives
// "wrong size: stem.png is 32 x 20, expected 32 x 18".
void check_image(std::vector<std::string>& faults, const bitmap& image, const std::string& stem,
                 int32_t width, int32_t height, bool at_least)
{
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
    skin loaded;
    load_skin(loaded, data_folder, style_name);
    // The loader reads the palette and lets it go; its size is checked on its own.
    const std::wstring folder = skin_folder(data_folder, style_name);
    check_image(faults, bitmap(folder + L"palette"), "palette", skin_palette_min_width,
                skin_palette_min_height, true);
    for (std::size_t n = 0; n < skin_background_names.size(); ++n)
        check_image(faults, *loaded.backgrounds[n], skin_background_names[n], skin_background_width,
                    skin_background_height, false);
    for (const skin_image_info& info : skin_image_table()) {
        const image_set& set = *loaded.image_sets[std::size_t(info.number)];
        check_image(faults, set.loaded(image_base), info.file_stem(), info.width, info.height, false);
        // The base image comes from entry image_base and variant v from entry v + 1. Only variants
        // whose bit is set in info.variants are checked, so a mask of 0b101 checks the base,
        // variant 0 and variant 2.
        for (int v = 0; v < skin_variant_count; ++v)
            if (info.variants & (1u << v))
                check_image(faults, set.loaded(v + 1), info.file_stem() + skin_variant_suffix(v), info.width,
                            info.height, false);
    }
    return faults;
}

} // namespace tessaro
