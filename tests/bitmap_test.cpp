#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/pixel_memory.h"
#include "platform/png_file.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace tessaro;

namespace
{

std::wstring data_file(const char* stem)
{
    return std::wstring(TESSARO_TEST_DATA L"/bitmap/") + std::wstring(stem, stem + strlen(stem));
}

std::array<int, 4> pixel(const bitmap& b, int x, int y)
{
    const uint8_t* p = b.bits() + y * b.stride() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(Bitmap, RgbImageIsOpaqueAndTopDown)
{
    bitmap b(data_file("rgb_2x2"));
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.height(), 2);
    EXPECT_EQ(b.byte_count(), 16u);
    EXPECT_FALSE(b.has_alpha());
    // Blue, green, red, alpha; rows in image order.
    EXPECT_EQ(pixel(b, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(b, 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(b, 0, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(b, 1, 1), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(Bitmap, RgbaImageIsPremultiplied)
{
    bitmap b(data_file("rgba_3x1"));
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(b.has_alpha());
    EXPECT_EQ(pixel(b, 0, 0), (std::array<int, 4>{25, 50, 100, 128}));
    EXPECT_EQ(pixel(b, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(b, 2, 0), (std::array<int, 4>{90, 90, 90, 255}));
}

// Plain rows are converted as they are read, interlaced ones by the decoder: both give the same
// pixels, premultiplied where they have alpha.
TEST(Bitmap, PlainAndInterlacedRowsGiveTheSamePixels)
{
    for (const char* stem : {"rgb_5x3", "rgba_5x3"}) {
        SCOPED_TRACE(stem);
        const bitmap plain(data_file(stem));
        const bitmap interlaced(data_file((std::string(stem) + "_interlaced").c_str()));
        ASSERT_EQ(plain.width(), 5);
        ASSERT_EQ(plain.height(), 3);
        ASSERT_EQ(interlaced.byte_count(), plain.byte_count());
        EXPECT_EQ(std::memcmp(plain.bits(), interlaced.bits(), plain.byte_count()), 0);
        EXPECT_FALSE(plain.has_alpha() && plain.opaque());
    }
    // Pixel (x, y) of the files holds red (50x + 7y) % 256, green + 31, blue + 62 and, with alpha,
    // the x + y'th of 255, 0, 128, 1, 254.
    const bitmap rgb(data_file("rgb_5x3"));
    EXPECT_EQ(pixel(rgb, 4, 2), (std::array<int, 4>{(200 + 14 + 62) % 256, 200 + 14 + 31, 200 + 14, 255}));
    const bitmap rgba(data_file("rgba_5x3"));
    EXPECT_EQ(pixel(rgba, 2, 0), (std::array<int, 4>{162 * 128 / 255, 131 * 128 / 255, 100 * 128 / 255, 128}));
    EXPECT_EQ(pixel(rgba, 0, 0), (std::array<int, 4>{62, 31, 0, 255}));
    EXPECT_EQ(pixel(rgba, 0, 1), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(rgba, 4, 1), (std::array<int, 4>{(200 + 7 + 62) % 256, 238, 207, 255}));
}

// An image with an alpha channel is drawn as opaque (copied) only while every pixel it holds is;
// writing into its pixels takes that back.
TEST(Bitmap, OpaqueOnlyWhileEveryPixelIs)
{
    EXPECT_TRUE(bitmap(data_file("rgb_2x2")).opaque());
    EXPECT_FALSE(bitmap(data_file("rgba_3x1")).opaque());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaro_bitmap_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::wstring name = from_utf8((folder / "solid").string());
    bitmap solid;
    ASSERT_TRUE(solid.allocate(3, 2, true));
    for (std::size_t i = 0; i < solid.byte_count(); ++i)
        solid.bits()[i] = i % 4 == 3 ? 255 : uint8_t(i * 20);
    EXPECT_FALSE(solid.opaque());
    ASSERT_TRUE(write_png_file(name + L".png", solid));
    bitmap loaded(name);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(loaded.empty());
    EXPECT_TRUE(loaded.has_alpha());
    EXPECT_TRUE(loaded.opaque());
    loaded.bits()[3] = 0;
    EXPECT_FALSE(loaded.opaque());
}

// A deferred load knows the size and kind at once and decodes the pixels on their first use: the
// same pixels as a load at once, blank ones when the file is gone by then, nothing for a file
// that is no usable image.
TEST(Bitmap, DeferredLoadDecodesOnFirstUse)
{
    const bitmap now(data_file("rgba_3x1"));
    const bitmap later = bitmap::deferred(data_file("rgba_3x1"));
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.width(), 3);
    EXPECT_EQ(later.height(), 1);
    EXPECT_TRUE(later.has_alpha());
    EXPECT_EQ(later.byte_count(), now.byte_count());
    EXPECT_EQ(std::memcmp(later.bits(), now.bits(), now.byte_count()), 0);
    EXPECT_FALSE(later.opaque());

    // What the header alone shows unusable is refused at once.
    for (const char* stem : {"missing", "palette", "rgb16", "grey", "not_png", "bad_header", "huge_70000",
                             "huge_32767"})
        EXPECT_TRUE(bitmap::deferred(data_file(stem)).empty()) << stem;
    // Broken image data shows when the pixels are first used: transparent, of the size read.
    const bitmap broken = bitmap::deferred(data_file("flipped"));
    ASSERT_EQ(broken.width(), 4);
    EXPECT_EQ(pixel(broken, 3, 3), (std::array<int, 4>{0, 0, 0, 0}));

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaro_deferred_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::wstring name = from_utf8((folder / "gone").string());
    std::filesystem::copy_file(std::filesystem::path(to_utf8(data_file("rgb_2x2") + L".png")),
                               folder / "gone.png");
    const bitmap eager(name);
    const bitmap lazy = bitmap::deferred(name);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(pixel(eager, 1, 1), (std::array<int, 4>{255, 255, 255, 255}));
    ASSERT_EQ(lazy.width(), 2);
    EXPECT_TRUE(lazy.opaque()) << "an RGB file is opaque before it is decoded";
    EXPECT_EQ(pixel(lazy, 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(lazy.opaque());
}

TEST(Bitmap, UnusableFilesGiveTheEmptyBitmap)
{
    for (const char* stem : {"missing", "palette", "rgb16", "grey", "truncated", "bad_data", "flipped",
                             "bad_header", "not_png", "huge_70000", "huge_32767"}) {
        SCOPED_TRACE(stem);
        auto b = make_bitmap(data_file(stem));
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->empty());
        EXPECT_EQ(b->width(), 0);
        EXPECT_EQ(b->height(), 0);
        EXPECT_EQ(b->byte_count(), 0u);
    }
}

TEST(Bitmap, AllocationRefusesOversizedImages)
{
    bitmap b;
    EXPECT_FALSE(b.allocate(70000, 70000, true));
    EXPECT_FALSE(b.allocate(32767, 32767, true));
    EXPECT_FALSE(b.allocate(-1, 5, false));
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(b.allocate(3, 2, true));
    EXPECT_EQ(b.byte_count(), 24u);
}

// Small and large pixel buffers alike hold every byte written to them; a large one starts on a
// huge page boundary, and a large canvas and bitmap draw and copy as small ones do.
TEST(PixelMemory, BuffersOfEverySizeHoldTheirBytes)
{
    for (std::size_t bytes : {std::size_t(1), std::size_t(4095), (std::size_t(1) << 20) - 1, std::size_t(1) << 20,
                              std::size_t(996 * 630 * 4), (std::size_t(4) << 20) + 1}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<unsigned char*>(allocate_pixels(bytes));
        ASSERT_NE(p, nullptr);
        if (bytes >= (std::size_t(1) << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20), 0u);
        }
        for (std::size_t i = 0; i < bytes; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + bytes);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            wrong += p[i] != static_cast<unsigned char>(i * 7 + bytes);
        EXPECT_EQ(wrong, 0u);
        release_pixels(p, bytes);
    }
    canvas c(size(1000, 700));
    c.fill_rect(rect(1000, 700, 0, 0), make_colour(0x102030), 255);
    c.fill_rect(rect(2, 2, 997, 697), make_colour(0xFF0000), 255);
    auto b = make_bitmap_from_canvas(rect(1000, 700, 0, 0), c);
    ASSERT_EQ(b->byte_count(), 1000u * 700u * 4u);
    EXPECT_EQ(pixel(*b, 0, 0), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(pixel(*b, 998, 698), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*b, 999, 699), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
}

TEST(Bitmap, CopyFromCanvasTakesTheAreaOpaque)
{
    canvas c(size(8, 8));
    c.fill_rect(rect(8, 8, 0, 0), make_colour(0x102030), 255);
    c.fill_rect(rect(2, 2, 3, 3), make_colour(0xFF0000), 255);
    auto b = make_bitmap_from_canvas(rect(4, 4, 2, 2), c);
    ASSERT_EQ(b->width(), 4);
    EXPECT_FALSE(b->has_alpha());
    EXPECT_EQ(pixel(*b, 0, 0), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(pixel(*b, 1, 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*b, 3, 3), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
}

TEST(Colour, MakeColourSwapsRedAndBlue)
{
    EXPECT_EQ(make_colour(0x123456).ref(), 0x00563412u);
    EXPECT_EQ(make_colour(0x123456).red(), 0x12);
}

TEST(Font, HeightFollowsPointsAt96Dpi)
{
    EXPECT_EQ(make_font(L"Arial", 10, false, false, false)->height(), -13);
    EXPECT_EQ(font_height_for_points(8), -11);
    EXPECT_EQ(font_height_for_points(9), -12);
    font f(L"Arial", 8, true, false, true, true);
    reset_font(f, L"Tahoma", 11, false, false, true);
    EXPECT_EQ(f.face(), L"Tahoma");
    EXPECT_EQ(f.height(), -15);
    EXPECT_FALSE(f.underline());
    EXPECT_FALSE(f.cleartype());
    EXPECT_TRUE(f.italic());
}
