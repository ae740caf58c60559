#include "platform/png_file.h"

#include "platform/bitmap.h"
#include "platform/utf.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tessaro
{

namespace
{

[[noreturn]] void png_write_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void png_write_warning(png_structp, png_const_charp) {}

// Holds no object with a destructor, so the long jump out of libpng skips nothing.
bool write_rows(png_structp png, png_infop info, std::FILE* file, const bitmap& image, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    // Pictures are read far more often than written: rows without a filter are inflated straight
    // into the image, with no pass to undo one.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 image.has_alpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// Straight (not premultiplied) samples in file order, one row after another.
std::vector<uint8_t> file_samples(const bitmap& image)
{
    const int channels = image.has_alpha() ? 4 : 3;
    std::vector<uint8_t> samples(std::size_t(image.width()) * image.height() * channels);
    const uint8_t* source = image.bits();
    uint8_t* out = samples.data();
    for (std::size_t i = 0, n = std::size_t(image.width()) * image.height(); i < n; ++i, source += 4) {
        const unsigned b = source[0], g = source[1], r = source[2], a = source[3];
        if (channels == 3) {
            *out++ = uint8_t(r);
            *out++ = uint8_t(g);
            *out++ = uint8_t(b);
            continue;
        }
        // Undo the premultiplication, rounding up so that loading (which truncates) gives the
        // stored colour back.
        auto straight = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a - 1) / a); };
        *out++ = uint8_t(straight(r));
        *out++ = uint8_t(straight(g));
        *out++ = uint8_t(straight(b));
        *out++ = uint8_t(a);
    }
    return samples;
}

} // namespace

bool write_png_file(const std::wstring& file_name, const bitmap& image)
{
    if (image.empty())
        return false;
    namespace fs = std::filesystem;
    const fs::path target(to_native_path(file_name));
    const fs::path temporary = target.string() + ".part";
    std::vector<uint8_t> samples = file_samples(image);
    const std::size_t row_bytes = samples.size() / std::size_t(image.height());
    std::vector<png_bytep> rows(std::size_t(image.height()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = samples.data() + y * row_bytes;

    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_write_error, png_write_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = png && info && write_rows(png, info, file, image, rows.data());
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written)
        fs::rename(temporary, target, error);
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace tessaro
