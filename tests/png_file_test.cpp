// Writing PNG files: what the loader reads back, and a failed write that leaves nothing behind.
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/path.h"
#include "platform/png_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace tessaro
{
namespace
{

TEST(png_file, opaque_and_transparent_images_read_back)
{
    test::test_folder folder;
    bitmap opaque;
    ASSERT_TRUE(opaque.allocate(3, 2, false));
    for (std::size_t i = 0; i < opaque.byte_count(); ++i)
        opaque.bits()[i] = i % 4 == 3 ? 255 : uint8_t(i * 17);
    ASSERT_TRUE(write_png_file(folder.file("opaque.png"), opaque));
    // The file is read back by its name without the ".png".
    const bitmap rgb(folder.file("opaque"));
    ASSERT_EQ(rgb.width(), 3);
    EXPECT_FALSE(rgb.has_alpha());
    // The whole buffer is compared byte for byte, the 255 bytes included.
    EXPECT_EQ(std::vector<uint8_t>(rgb.bits(), rgb.bits() + rgb.byte_count()),
              std::vector<uint8_t>(opaque.bits(), opaque.bits() + opaque.byte_count()));

    // Premultiplied pixels come back as they were, transparent ones as zeros.
    bitmap blended;
    ASSERT_TRUE(blended.allocate(2, 1, true));
    // The first pixel has alpha 128 with its channels below it; the second is fully transparent.
    const uint8_t pixels[8] = {25, 50, 100, 128, 0, 0, 0, 0};
    std::copy(pixels, pixels + 8, blended.bits());
    ASSERT_TRUE(write_png_file(folder.file("blended.png"), blended));
    const bitmap rgba(folder.file("blended"));
    ASSERT_TRUE(rgba.has_alpha());
    EXPECT_EQ(std::vector<uint8_t>(rgba.bits(), rgba.bits() + 8), std::vector<uint8_t>(pixels, pixels + 8));
}

TEST(png_file, failed_write_keeps_the_old_file)
{
    test::test_folder folder;
    bitmap empty;
    test::write_file(folder.dir / "kept.png", "old");
    // A bitmap that was never allocated cannot be written, and the old file must survive the
    // attempt.
    EXPECT_FALSE(write_png_file(folder.file("kept.png"), empty));
    EXPECT_EQ(test::read_file(folder.dir / "kept.png"), "old");
    bitmap image;
    ASSERT_TRUE(image.allocate(1, 1, false));
    // The write fails because the parent folder does not exist.
    EXPECT_FALSE(write_png_file(folder.file("missing/folder.png"), image));
    // Only kept.png is left, so neither failed write left a file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.dir), {}), 1);
}

TEST(canvas_shapes, fill_stroke_and_erase)
{
    canvas c(size(20, 20));
    c.fill_rect(rect(20, 20, 0, 0), make_colour(0x000000), 255);
    c.fill_path(path().circle(10, 10, 6).circle(10, 10, 3), make_colour(0xFF0000), 255);
    c.erase(rect(4, 4, 0, 0));
    // The pixel's bytes are packed so that p[3] is the top byte and p[0] the bottom; 0xFFFF0000 is
    // opaque red.
    auto at = [&c](int x, int y) {
        const uint8_t* p = c.pixels() + std::size_t(y) * c.stride() + std::size_t(x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(at(10, 5), 0xFFFF0000u);  // on the ring
    EXPECT_EQ(at(10, 10), 0xFF000000u); // the inner circle is a hole
    EXPECT_EQ(at(1, 1), 0u);            // erased
    c.stroke_path(path().move_to(2, 18).line_to(18, 18), 2, make_colour(0x00FF00), 255);
    // The alpha byte is masked off, so only the stroke's colour is checked.
    EXPECT_EQ(at(10, 18) & 0x00FFFFFFu, 0x00FF00u);
}

} // namespace
} // namespace tessaro
