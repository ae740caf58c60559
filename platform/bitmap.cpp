#include "platform/bitmap.h"

#include "platform/canvas.h"
#include "platform/utf.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tessaro
{

namespace
{

// libpng reports errors by calling this; jumping back to the reader's setjmp point keeps a corrupt
// file from ending the process. Messages are dropped: a bad skin image is simply empty.
[[noreturn]] void png_error_quietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void png_warning_quietly(png_structp, png_const_charp) {}

struct png_header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour_type = 0;
    std::size_t row_bytes = 0;
    int channels = 0;
    // Interlaced rows come through libpng's own conversion; plain rows are converted here, a
    // row at a time as they arrive.
    bool interlaced = false;
};

// The two functions below hold no object with a destructor, so the long jump out of libpng skips
// nothing that needs cleaning up; the callers own every buffer.
bool read_png_header(png_structp png, png_infop info, std::FILE* file, png_header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, bitmap::max_side, bitmap::max_side);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colour_type, nullptr,
                 nullptr, nullptr);
    if (header->depth != 8 ||
        (header->colour_type != PNG_COLOR_TYPE_RGB && header->colour_type != PNG_COLOR_TYPE_RGB_ALPHA))
        return true;
#ifdef PNG_IGNORE_ADLER32
    // Every chunk's CRC still checks the bytes read; the stream's own checksum over the inflated
    // rows repeats that check at a cost of a sixth of the decode.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (header->interlaced) {
        // The passes come together in the pixels: RGB rows arrive with an opaque filler.
        png_set_interlace_handling(png);
        if (header->colour_type == PNG_COLOR_TYPE_RGB)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    header->row_bytes = png_get_rowbytes(png, info);
    header->channels = png_get_channels(png, info);
    return true;
}

bool read_png_rows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// An RGB row into blue, green, red and an opaque alpha. Each pixel is read as four bytes (red,
// green, blue and the next one): the row holds one byte more than its pixels.
void rgb_to_pixels(const uint8_t* __restrict in, uint8_t* __restrict out, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        uint32_t read;
        std::memcpy(&read, in + 3 * i, 4);
        const uint32_t pixel = __builtin_bswap32(read) >> 8 | uint32_t(0xFF) << 24;
        std::memcpy(out + 4 * i, &pixel, 4);
    }
}

// An RGBA row, in place, into blue, green, red and alpha with premultiplied colours; false when
// some pixel is not fully opaque.
bool rgba_to_pixels(uint8_t* p, std::size_t width)
{
    bool opaque = true;
    for (uint8_t* end = p + 4 * width; p != end; p += 4) {
        const unsigned a = p[3];
        const uint8_t red = p[0];
        if (a == 255) {
            p[0] = p[2];
            p[2] = red;
            continue;
        }
        opaque = false;
        p[0] = uint8_t(p[2] * a / 255);
        p[1] = uint8_t(p[1] * a / 255);
        p[2] = uint8_t(red * a / 255);
    }
    return opaque;
}

// Plain rows read one at a time and converted while they are still in the cache. No object with
// a destructor lives here (see above): the callers own the buffers.
bool read_png_rows_converted(png_structp png, png_infop info, uint8_t* pixels, std::size_t width,
                             std::size_t height, bool alpha, uint8_t* row, bool* opaque)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    bool all_opaque = true;
    for (std::size_t j = 0; j < height; ++j) {
        uint8_t* out = pixels + j * width * 4;
        if (alpha) {
            png_read_row(png, out, nullptr);
            all_opaque = rgba_to_pixels(out, width) && all_opaque;
        } else {
            png_read_row(png, row, nullptr);
            rgb_to_pixels(row, out, width);
        }
    }
    png_read_end(png, info);
    *opaque = all_opaque;
    return true;
}

struct png_reader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~png_reader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

// The size a file's header gives is one a bitmap may have. Sizes come from the file: every
// product is formed in 64 bits and checked before allocating.
bool allowed_size(const png_header& header)
{
    return header.width != 0 && header.height != 0 && header.width <= uint32_t(bitmap::max_side) &&
           header.height <= uint32_t(bitmap::max_side) &&
           uint64_t{header.width} * 4 * header.height <= bitmap::max_bytes;
}

// Opens a PNG file and reads its header: true with the reader at the first row when the file is a
// usable 8-bit RGB or RGBA image of an allowed size.
bool open_png(const std::string& path, png_reader& reader, png_header& header)
{
    reader.file = std::fopen(path.c_str(), "rb");
    if (!reader.file)
        return false;
    png_byte signature[8];
    if (std::fread(signature, 1, 8, reader.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return false;
    reader.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly, png_warning_quietly);
    if (!reader.png)
        return false;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info)
        return false;
    if (!read_png_header(reader.png, reader.info, reader.file, &header))
        return false;
    const int channels = header.colour_type == PNG_COLOR_TYPE_RGB && !header.interlaced ? 3 : 4;
    if (header.depth != 8 || header.channels != channels)
        return false;
    return allowed_size(header) && uint64_t{header.width} * uint64_t(channels) == header.row_bytes;
}

uint32_t big_endian(const unsigned char* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// A deferred picture's size and kind from the signature and the header chunk, which always come
// first, without setting up the decoder: a skin reads the headers of all its pictures at start-up
// and decodes the few it draws. false for a file that is not a usable 8-bit RGB or RGBA PNG of an
// allowed size; the decoder checks the rest of the file when the pixels are first used.
bool read_png_size(const std::string& path, png_header& header)
{
    unsigned char b[33];
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool whole = ::read(file, b, sizeof b) == ssize_t(sizeof b);
    ::close(file);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!whole || std::memcmp(b, signature, 8) != 0 || big_endian(b + 8) != 13 ||
        std::memcmp(b + 12, "IHDR", 4) != 0 || crc32(crc32(0, nullptr, 0), b + 12, 17) != big_endian(b + 29))
        return false;
    header.width = big_endian(b + 16);
    header.height = big_endian(b + 20);
    header.depth = b[24];
    header.colour_type = b[25];
    header.interlaced = b[28] == 1;
    // Compression and filter method 0 are the only ones PNG defines; interlacing is none or Adam7.
    return header.depth == 8 &&
           (header.colour_type == PNG_COLOR_TYPE_RGB || header.colour_type == PNG_COLOR_TYPE_RGB_ALPHA) &&
           b[26] == 0 && b[27] == 0 && b[28] <= 1 && allowed_size(header);
}

} // namespace

bitmap::bitmap(const std::wstring& name)
{
    load(name, false);
}

bitmap bitmap::deferred(const std::wstring& name)
{
    bitmap b;
    b.load(name, true);
    return b;
}

void bitmap::load(const std::wstring& name, bool defer)
{
    const std::string path = to_native_path(name + L".png");
    png_header header;
    png_reader reader;
    if (!(defer ? read_png_size(path, header) : open_png(path, reader, header)))
        return;
    width_ = int32_t(header.width);
    height_ = int32_t(header.height);
    has_alpha_ = header.colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
    if (defer)
        pending_ = path;
    else if (!decode(reader.png, reader.info))
        *this = bitmap();
}

bool bitmap::decode(png_struct* png, png_info* info) const
{
    // The image is decoded straight into the pixels, which it fills.
    const std::size_t row_bytes = std::size_t(width_) * 4;
    pixels_.resize(row_bytes * std::size_t(height_));
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        // An RGB row is read into a row of its own (with the byte its last pixel's read takes).
        std::vector<uint8_t> row(has_alpha_ ? 0 : std::size_t(width_) * 3 + 1);
        bool opaque = true;
        if (!read_png_rows_converted(png, info, pixels_.data(), std::size_t(width_), std::size_t(height_),
                                     has_alpha_, row.data(), &opaque))
            return false;
        opaque_alpha_ = has_alpha_ && opaque;
        return true;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height_));
    for (int32_t j = 0; j < height_; ++j)
        rows[std::size_t(j)] = pixels_.data() + std::size_t(j) * row_bytes;
    if (!read_png_rows(png, info, rows.data()))
        return false;
    // Red, green, blue and alpha (or the filler) throughout: the pixels are one long row.
    opaque_alpha_ = rgba_to_pixels(pixels_.data(), std::size_t(width_) * std::size_t(height_)) && has_alpha_;
    return true;
}

void bitmap::decode_pending() const
{
    const std::string path = std::move(pending_);
    pending_.clear();
    png_reader reader;
    png_header header;
    if (open_png(path, reader, header) && int32_t(header.width) == width_ && int32_t(header.height) == height_ &&
        (header.colour_type == PNG_COLOR_TYPE_RGB_ALPHA) == has_alpha_ && decode(reader.png, reader.info))
        return;
    // The file changed or broke since its header was read: the size stays, the pixels are blank.
    pixels_.assign(std::size_t(width_) * std::size_t(height_) * 4, uint8_t{0});
    has_alpha_ = true;
    opaque_alpha_ = false;
}

bool bitmap::allocate(int32_t width, int32_t height, bool has_alpha)
{
    if (!allocate_unset(width, height, has_alpha))
        return false;
    std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
    return true;
}

bool bitmap::allocate_unset(int32_t width, int32_t height, bool has_alpha)
{
    pixels_.clear();
    pending_.clear();
    width_ = height_ = 0;
    has_alpha_ = false;
    opaque_alpha_ = false;
    if (width <= 0 || height <= 0 || width > max_side || height > max_side ||
        uint64_t(width) * uint64_t(height) * 4 > max_bytes)
        return false;
    pixels_.resize(std::size_t(width) * std::size_t(height) * 4);
    width_ = width;
    height_ = height;
    has_alpha_ = has_alpha;
    return true;
}

void bitmap::copy_from_canvas(const rect& area, const canvas& source)
{
    if (!allocate(area.width, area.height, false))
        return;
    if (!source.pixels())
        return;
    const rect inside = rect::intersection(area, rect(source.width(), source.height(), 0, 0));
    for (int32_t y = inside.y; y < inside.y + inside.height; ++y) {
        const uint8_t* in =
            source.pixels() + std::size_t(y) * std::size_t(source.stride()) + std::size_t(inside.x) * 4;
        uint8_t* out = pixels_.data() + std::size_t(y - area.y) * std::size_t(stride()) +
                       std::size_t(inside.x - area.x) * 4;
        std::memcpy(out, in, std::size_t(inside.width) * 4);
        // The copy is drawn as an opaque image.
        for (int32_t i = 0; i < inside.width; ++i)
            out[i * 4 + 3] = 255;
    }
}

std::unique_ptr<bitmap> make_bitmap(const std::wstring& name)
{
    return std::make_unique<bitmap>(name);
}

std::unique_ptr<bitmap> make_bitmap_from_canvas(const rect& area, const canvas& source)
{
    auto result = std::make_unique<bitmap>();
    result->copy_from_canvas(area, source);
    return result;
}

} // namespace tessaro
