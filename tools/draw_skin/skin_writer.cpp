/*
 * Renders every skin file with the skin_art drawing functions and either saves the files as PNGs
 * in a skin folder or lays them out on one review sheet. draw_all is the shared source. It draws
 * the palette, each background and the app icon, then each table entry's base image followed by
 * its listed variants, keeping the file stem and set number with each bitmap. snapshot turns each
 * finished canvas into a bitmap for saving.
 */
#include "tools/draw_skin/skin_writer.h"

#include "gui/toolkit/skin_table.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/png_file.h"
#include "platform/utf.h"
#include "tools/draw_skin/pictures.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace tessaro
{

using skin_art::state;

// Copies row by row because the canvas and bitmap strides can differ. If allocation fails, the
// unallocated bitmap is returned with nothing copied.
bitmap snapshot(const canvas& c, bool has_alpha)
{
    bitmap copy;
    if (!copy.allocate(c.width(), c.height(), has_alpha))
        return copy;
    for (int32_t y = 0; y < c.height(); ++y)
        std::memcpy(copy.bits() + std::size_t(y) * copy.stride(), c.pixels() + std::size_t(y) * c.stride(),
                    std::size_t(copy.stride()));
    return copy;
}

namespace
{

struct drawn_image {
    std::string file;
    bitmap image;
    int number = -1; // the image set, or -1 for the palette and the backgrounds
};

// Every file of the skin, in a fixed order.
std::vector<drawn_image> draw_all()
{
    std::vector<drawn_image> images;
    {
        canvas c(size(skin_palette_width, skin_palette_height));
        skin_art::draw_palette(c);
        images.push_back({"palette", snapshot(c, false)});
    }
    for (int n = 0; n < int(skin_background_names.size()); ++n) {
        canvas c(size(skin_background_width, skin_background_height));
        skin_art::draw_background(c, n);
        images.push_back({skin_background_names[std::size_t(n)], snapshot(c, false)});
    }
    {
        canvas c(size(skin_app_icon_size, skin_app_icon_size));
        skin_art::draw_app_icon(c);
        images.push_back({skin_app_icon_name, snapshot(c, true)});
    }
    for (const skin_image_info& info : skin_image_table()) {
        // v = -1 stands for the base image. v >= 0 runs only for variants whose bit is set, so a
        // mask of 0b101 yields the base, variant 0 and variant 2 files.
        for (int v = -1; v < skin_variant_count; ++v) {
            if (v >= 0 && !(info.variants & (1u << v)))
                continue;
            canvas c(size(info.width, info.height));
            c.erase(rect(info.width, info.height, 0, 0));
            skin_art::draw_image_set(c, info, v < 0 ? state::base : skin_art::state_of_variant(v));
            images.push_back(
                {info.file_stem() + (v < 0 ? "" : skin_variant_suffix(v)), snapshot(c, true), info.number});
        }
    }
    return images;
}

} // namespace

// Everything is drawn before the first file is written. create_directories reports through error
// rather than throwing and accepts an existing folder. The first failed PNG write returns -1 and
// leaves the earlier files on disk.
int write_default_skin(const std::wstring& data_folder)
{
    const std::filesystem::path folder = std::filesystem::path(to_utf8(data_folder)) / "GUI" / "Default";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return -1;
    int written = 0;
    for (const drawn_image& d : draw_all()) {
        if (!write_png_file(from_utf8((folder / (d.file + ".png")).string()), d.image))
            return -1;
        ++written;
    }
    return written;
}

bool write_contact_sheet(const std::wstring& file_name, int scale, int first, int last)
{
    std::vector<drawn_image> images = draw_all();
    // The palette, backgrounds and app icon keep number -1, so they stay only when first is -1 or
    // below.
    std::erase_if(images,
                  [first, last](const drawn_image& d) { return d.number < first || d.number > last; });
    constexpr int32_t sheet_width = 1400, gap = 6;
    // Lay the images out in rows first, to know the sheet's height.
    std::vector<point> places;
    int32_t x = gap, y = gap, row_height = 0;
    for (const drawn_image& d : images) {
        int32_t w = d.image.width() * scale, h = d.image.height() * scale;
        // An image too wide for the sheet once enlarged is placed at its own size, and the drawing
        // loop repeats this test so layout and drawing agree. At scale 4 a 400 px image would need
        // 1600 px, more than 1388, so it stays 400 wide.
        if (w > sheet_width - 2 * gap) {
            w = d.image.width();
            h = d.image.height();
        }
        // Starts a new row when the image plus its trailing gap would pass the right edge; a row's
        // height is that of its tallest image.
        if (x + w + gap > sheet_width) {
            x = gap;
            y += row_height + gap;
            row_height = 0;
        }
        places.push_back(point(x, y));
        x += w + gap;
        row_height = std::max(row_height, h);
    }
    // The sheet's height follows from the last row's position and height plus the bottom margin.
    canvas sheet(size(sheet_width, y + row_height + gap));
    sheet.fill_rect(rect(sheet.width(), sheet.height(), 0, 0), skin_art::window_colour, 255);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const bitmap& image = images[i].image;
        const int32_t w = image.width() * scale, h = image.height() * scale;
        if (w > sheet_width - 2 * gap)
            sheet.draw_bitmap(places[i], image, 255);
        else
            sheet.draw_bitmap_stretched(rect(w, h, places[i].x, places[i].y), image, 255);
    }
    return write_png_file(file_name, snapshot(sheet, false));
}

} // namespace tessaro
