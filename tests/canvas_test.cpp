#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/path.h"
#include "platform/pixel_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using namespace tessaro;

namespace
{

using bgra = std::array<int, 4>;

bgra at(const canvas& c, int x, int y)
{
    const uint8_t* p = c.pixels() + y * c.stride() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

bgra opaque(uint32_t rgb)
{
    return {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF), 255};
}

void set(bitmap& b, int x, int y, bgra v)
{
    uint8_t* p = b.bits() + y * b.stride() + x * 4;
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v[std::size_t(i)]);
}

// An opaque image whose pixel (x, y) is coloured by the function.
template <typename F> bitmap make_image(int w, int h, F colour_of)
{
    bitmap b;
    b.allocate(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(b, x, y, opaque(colour_of(x, y)));
    return b;
}

bool near(const bgra& a, const bgra& b, int tolerance = 1)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// The box of pixels that differ from the background.
rect ink_box(const canvas& c, bgra background)
{
    int left = c.width(), top = c.height(), right = -1, bottom = -1;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (at(c, x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return rect();
    return rect(right - left + 1, bottom - top + 1, left, top);
}

const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;

} // namespace

TEST(Canvas, ZeroSizeHasNoBackBufferAndDrawsNothing)
{
    canvas c(size(0, 10));
    EXPECT_FALSE(c.has_back_buffer());
    EXPECT_EQ(c.pixels(), nullptr);
    c.fill_rect(rect(5, 5, 0, 0), make_colour(red), 255);
    c.draw_text(make_colour(red), L"x", rect(5, 5, 0, 0), font(L"Arial", 8, false, false, false, true), 4);
    EXPECT_EQ(c.get_clip(), rect());
    // Text is still measured.
    EXPECT_GT(c.text_extent(font(L"Arial", 10, false, false, false, true), L"Hello").width, 0);
}

TEST(Canvas, FillBlendsBelowFullOpacityAndOverwritesAtFull)
{
    canvas c(size(4, 4));
    c.fill_rect(rect(4, 4, 0, 0), make_colour(0xC86400), 255);
    EXPECT_EQ(at(c, 0, 0), opaque(0xC86400));
    c.fill_rect(rect(2, 4, 0, 0), make_colour(white), 128);
    // Half way from (200, 100, 0) to white.
    EXPECT_TRUE(near(at(c, 0, 0), bgra{128, 178, 228, 255})) << at(c, 0, 0)[0];
    EXPECT_EQ(at(c, 2, 0), opaque(0xC86400));
    c.fill_rect(rect(4, 4, 0, 0), make_colour(0x000000), 128);
    EXPECT_TRUE(near(at(c, 2, 0), bgra{0, 50, 100, 255}));
    c.fill_rect(rect(4, 4, 0, 0), make_colour(blue), 255);
    EXPECT_EQ(at(c, 3, 3), opaque(blue));
}

TEST(Canvas, FrameRectDrawsOnlyTheOutline)
{
    canvas c(size(6, 6));
    c.frame_rect(make_colour(red), rect(4, 4, 1, 1));
    EXPECT_EQ(at(c, 1, 1), opaque(red));
    EXPECT_EQ(at(c, 4, 4), opaque(red));
    EXPECT_EQ(at(c, 2, 2), opaque(0));
    EXPECT_EQ(at(c, 5, 5), opaque(0));
}

TEST(Canvas, BitmapsBlendWithTheirAlphaAndTheOpacity)
{
    bitmap b;
    b.allocate(2, 1, true);
    set(b, 0, 0, {25, 50, 100, 128}); // premultiplied (200, 100, 50) at half
    set(b, 1, 0, {0, 0, 0, 0});
    canvas c(size(4, 2));
    c.fill_rect(rect(4, 2, 0, 0), make_colour(white), 255);
    c.draw_bitmap(point(1, 0), b, 255);
    EXPECT_TRUE(near(at(c, 1, 0), bgra{25 + 127, 50 + 127, 100 + 127, 255}));
    EXPECT_EQ(at(c, 2, 0), opaque(white));

    bitmap solid = make_image(1, 1, [](int, int) { return red; });
    c.draw_bitmap(point(0, 1), solid, 128);
    EXPECT_TRUE(near(at(c, 0, 1), bgra{127, 127, 255, 255}));
    c.draw_bitmap(point(3, 1), solid, 255);
    EXPECT_EQ(at(c, 3, 1), opaque(red));
}

TEST(Canvas, StretchingIsNearestNeighbourAndPartsPickTheSource)
{
    bitmap b = make_image(
        2, 2, [](int x, int y) { return y == 0 ? (x == 0 ? red : green) : (x == 0 ? blue : white); });
    canvas c(size(8, 8));
    c.draw_bitmap_stretched(rect(4, 4, 0, 0), b, 255);
    EXPECT_EQ(at(c, 0, 0), opaque(red));
    EXPECT_EQ(at(c, 1, 1), opaque(red));
    EXPECT_EQ(at(c, 2, 1), opaque(green));
    EXPECT_EQ(at(c, 1, 3), opaque(blue));
    EXPECT_EQ(at(c, 3, 3), opaque(white));
    EXPECT_EQ(at(c, 4, 4), opaque(0));
    c.draw_bitmap_part(rect(1, 1, 1, 0), point(6, 6), b, 255);
    EXPECT_EQ(at(c, 6, 6), opaque(green));
    EXPECT_EQ(at(c, 7, 6), opaque(0));
    c.draw_bitmap_part_stretched(rect(1, 1, 0, 1), rect(2, 2, 4, 0), b, 255);
    EXPECT_EQ(at(c, 5, 1), opaque(blue));
}

TEST(Canvas, NinePiecesWithZeroInsetsEqualAStretchedDraw)
{
    bitmap b = make_image(5, 3, [](int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 80); });
    canvas sliced(size(20, 12)), stretched(size(20, 12));
    sliced.draw_bitmap_sliced(insets{}, rect(13, 9, 3, 2), b, 255);
    stretched.draw_bitmap_stretched(rect(13, 9, 3, 2), b, 255);
    ASSERT_EQ(sliced.byte_count(), stretched.byte_count());
    EXPECT_EQ(0, std::memcmp(sliced.pixels(), stretched.pixels(), sliced.byte_count()));
}

TEST(Canvas, NinePiecesPlaceCornersEdgesAndCentre)
{
    // 3 x 3 cells of 2 px: corners red, edges green, centre blue.
    bitmap b = make_image(6, 6, [](int x, int y) {
        const bool mid_x = x / 2 == 1, mid_y = y / 2 == 1;
        return mid_x && mid_y ? blue : (mid_x || mid_y ? green : red);
    });
    canvas c(size(20, 20));
    c.draw_bitmap_sliced(insets{2, 2, 2, 2}, rect(10, 8, 1, 1), b, 255);
    EXPECT_EQ(at(c, 1, 1), opaque(red));
    EXPECT_EQ(at(c, 10, 8), opaque(red)); // bottom-right corner at the rect's corner
    EXPECT_EQ(at(c, 5, 1), opaque(green));
    EXPECT_EQ(at(c, 1, 5), opaque(green));
    EXPECT_EQ(at(c, 5, 5), opaque(blue));
    EXPECT_EQ(at(c, 11, 5), opaque(0));

    // Insets larger than the rect: the centre and the edges vanish, only corners remain.
    canvas small(size(20, 20));
    small.draw_bitmap_sliced(insets{2, 2, 2, 2}, rect(3, 3, 5, 5), b, 255);
    int corners = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bgra p = at(small, x, y);
            EXPECT_NE(p, opaque(green));
            EXPECT_NE(p, opaque(blue));
            corners += p == opaque(red);
        }
    EXPECT_GT(corners, 0);
    EXPECT_EQ(at(small, 5, 5), opaque(red));
}

TEST(Canvas, PatternStartsAtThePaintedAreasCorner)
{
    bitmap tile = make_image(4, 4, [](int x, int y) { return x == 0 && y == 0 ? red : blue; });
    canvas c(size(40, 40));
    // A widget at device (7, 5): origin and clip there, painting its own rect.
    c.set_origin(point(7, 5));
    c.set_clip(rect(20, 20, 7, 5));
    c.fill_pattern(rect(20, 20, 0, 0), tile);
    EXPECT_EQ(at(c, 7, 5), opaque(red));
    EXPECT_EQ(at(c, 11, 9), opaque(red));
    EXPECT_EQ(at(c, 8, 5), opaque(blue));
    EXPECT_EQ(at(c, 6, 5), opaque(0));
    EXPECT_EQ(at(c, 27, 5), opaque(0));
    // Without a clip region the tiles start at the rect's logical corner.
    canvas d(size(10, 10));
    d.fill_pattern(rect(6, 6, 3, 2), tile);
    EXPECT_EQ(at(d, 3, 2), opaque(red));
    EXPECT_EQ(at(d, 7, 6), opaque(red));
    EXPECT_EQ(at(d, 2, 2), opaque(0));
}

TEST(Canvas, ClipAndOriginBoundDrawing)
{
    canvas c(size(10, 10));
    EXPECT_EQ(c.get_clip(), rect());
    c.set_clip(rect(4, 3, 2, 2));
    EXPECT_EQ(c.get_clip(), rect(4, 3, 2, 2));
    c.fill_rect(rect(10, 10, 0, 0), make_colour(red), 255);
    EXPECT_EQ(at(c, 2, 2), opaque(red));
    EXPECT_EQ(at(c, 5, 4), opaque(red));
    EXPECT_EQ(at(c, 6, 4), opaque(0));
    EXPECT_EQ(at(c, 2, 5), opaque(0));
    c.clear_clip();
    c.set_origin(point(5, 5));
    c.fill_rect(rect(1, 1, 1, 1), make_colour(green), 255);
    EXPECT_EQ(at(c, 6, 6), opaque(green));
    c.set_clip(rect(-3, 2, 0, 0));
    EXPECT_EQ(c.get_clip(), rect(0, 2, 0, 0));
}

TEST(Canvas, TextPlacement)
{
    const font f(L"Arial", 10, false, false, false, true);
    const bgra black = opaque(0);

    canvas centred(size(200, 60));
    centred.draw_text(make_colour(white), L"Tessaro", rect(200, 60, 0, 0), f, text_middle_centre);
    const rect ink = ink_box(centred, black);
    ASSERT_FALSE(ink.is_empty());
    EXPECT_NEAR(ink.x + ink.width / 2.0, 100.0, 3.0);
    EXPECT_NEAR(ink.y + ink.height / 2.0, 30.0, 4.0);

    canvas left(size(200, 60));
    left.draw_text(make_colour(white), L"Tessaro", rect(200, 60, 0, 0), f, text_bottom_right);
    const rect right_ink = ink_box(left, black);
    EXPECT_GT(right_ink.x, 120);
    EXPECT_GT(right_ink.y, 40);

    const std::wstring words = L"one two three four five six seven eight nine ten";
    const int line = centred.text_extent(f, L"one").height;
    canvas wrapped(size(80, 200));
    wrapped.draw_text(make_colour(white), words, rect(80, 200, 0, 0), f, text_wrapped);
    const rect lines = ink_box(wrapped, black);
    EXPECT_LE(lines.x + lines.width, 80);
    EXPECT_GT(lines.height, 2 * line);
    EXPECT_GT(wrapped.measure_text_height(f, words, 80), 2 * line);
    EXPECT_EQ(wrapped.measure_text_height(f, L"one", 400), line);

    // A path too long for its rect is shortened, and nothing is drawn outside the rect.
    const std::wstring path = L"/home/someone/music/projects/a very long folder name/song.tessaro_project";
    EXPECT_GT(centred.text_extent(f, path).width, 150);
    canvas shortened(size(200, 30));
    shortened.draw_text(make_colour(white), path, rect(150, 30, 0, 0), f, text_middle_left);
    const rect path_ink = ink_box(shortened, black);
    EXPECT_LT(path_ink.x + path_ink.width, 151);
    EXPECT_GT(path_ink.width, 100);
}

// Solid rects, unscaled pictures and texts are blended by the canvas itself; each must give what
// cairo's own drawing of the same thing gives, under an origin and a clip, at the buffer's edges.
TEST(Canvas, QuickPathsPaintWhatCairoPaints)
{
    auto stripes = [](int x, int y) {
        return uint32_t((x * 37 + y * 11) % 256) << 8 | uint32_t(x * 5 % 256);
    };
    auto background = [&](canvas& c) {
        c.draw_bitmap_stretched(rect(40, 30, 0, 0), make_image(40, 30, stripes), 255);
    };
    auto same = [](const canvas& a, const canvas& b, int tolerance) {
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += !near(at(a, x, y), at(b, x, y), tolerance);
        return differing;
    };
    for (int opacity : {1, 77, 128, 254, 255}) {
        canvas quick(size(40, 30)), reference(size(40, 30));
        for (canvas* c : {&quick, &reference}) {
            background(*c);
            c->set_origin(point(-3, 4));
            c->set_clip(rect(30, 20, 2, 3));
        }
        quick.fill_rect(rect(50, 12, -5, 1), make_colour(0x3080F0), opacity);
        reference.fill_path(path().rectangle(-5, 1, 50, 12), make_colour(0x3080F0), opacity);
        EXPECT_EQ(same(quick, reference, 1), 0) << "opacity " << opacity;
    }

    // A picture with partly transparent pixels, unscaled against the same picture doubled and
    // halved again by cairo's scaling path.
    bitmap picture;
    picture.allocate(12, 9, true);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const int alpha = (x * 23 + y * 7) % 256;
            set(picture, x, y, {alpha * x / 12, alpha / 2, alpha * y / 9, alpha});
        }
    bitmap doubled;
    doubled.allocate(24, 18, true);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x)
            std::memcpy(doubled.bits() + y * doubled.stride() + x * 4,
                        picture.bits() + y / 2 * picture.stride() + x / 2 * 4, 4);
    for (int opacity : {60, 255}) {
        canvas quick(size(40, 30)), reference(size(40, 30));
        for (canvas* c : {&quick, &reference}) {
            background(*c);
            c->set_clip(rect(20, 20, 5, 5));
        }
        quick.draw_bitmap(point(-4, 20), picture, opacity);
        quick.draw_bitmap_part(rect(6, 5, 3, 2), point(16, 8), picture, opacity);
        reference.draw_bitmap_part_stretched(rect(24, 18, 0, 0), rect(12, 9, -4, 20), doubled, opacity);
        reference.draw_bitmap_part_stretched(rect(12, 10, 6, 4), rect(6, 5, 16, 8), doubled, opacity);
        EXPECT_EQ(same(quick, reference, 1), 0) << "opacity " << opacity;
    }

    // Text through the cached mask against text drawn by cairo in a box too large for a mask; only
    // the first rows, where both boxes hold the same glyphs, are compared.
    const font f(L"DejaVu Sans", 11, false, false, false, true);
    canvas masked(size(400, 400)), drawn(size(400, 400));
    masked.draw_text(make_colour(0xF0E0A0), L"Tessaro gain 0.0 dB", rect(380, 24, 4, 3), f, text_top_left);
    drawn.draw_text(make_colour(0xF0E0A0), L"Tessaro gain 0.0 dB", rect(380, 390, 4, 3), f, text_top_left);
    int ink = 0, differing = 0;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 400; ++x) {
            ink += at(drawn, x, y) != opaque(0);
            differing += !near(at(masked, x, y), at(drawn, x, y), 2);
        }
    EXPECT_GT(ink, 50);
    EXPECT_LE(differing, ink / 20);
}

// The text mask's blend works on two channels at once: every coverage over every kind of pixel
// (dark, light, partly transparent, saturating) gives, channel for channel, the colour scaled by
// the coverage plus the pixel scaled by the rest, each product rounded and the sum held at 255.
TEST(Canvas, TextMaskBlendRoundsEachChannelAsOneAtATime)
{
    const auto mul = [](uint32_t a, uint32_t b) {
        const uint32_t t = a * b + 0x80;
        return (t + (t >> 8)) >> 8;
    };
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xF0E0A0, 0x10FF01};
    const uint32_t pixels[] = {0xFF000000, 0xFFFFFFFF, 0x80402010, 0x00000000, 0xFF7F80FE, 0xC0C0C0C0};
    std::vector<uint8_t> coverage(256);
    for (int m = 0; m < 256; ++m)
        coverage[std::size_t(m)] = uint8_t(m);
    for (const uint32_t rgb : colours)
        for (const uint32_t pixel : pixels) {
            std::vector<uint32_t> row(256, pixel);
            pixel_blend::colour_through_mask({reinterpret_cast<uint8_t*>(row.data()), 256 * 4}, rect(256, 1, 0, 0),
                                             rgb, {coverage.data(), 256}, point(0, 0));
            const uint32_t solid = 0xFF000000u | rgb;
            for (uint32_t m = 0; m < 256; ++m) {
                uint32_t want = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    want |= std::min(mul(solid >> shift & 0xFF, m) + mul(pixel >> shift & 0xFF, 255 - m), 255u)
                            << shift;
                ASSERT_EQ(row[m], want) << std::hex << "colour " << rgb << " pixel " << pixel << " coverage " << m;
            }
        }
}

// Pictures blend four pixels at a time: every source alpha at every opacity over every kind of
// pixel gives, channel for channel, the source weakened by the opacity plus the pixel scaled by
// the rest of the weakened alpha, each product rounded and the sum held at 255; a row whose
// length is no multiple of four ends the same.
TEST(Canvas, PictureBlendRoundsEachChannelAsOneAtATime)
{
    const auto mul = [](uint32_t a, uint32_t b) {
        const uint32_t t = a * b + 0x80;
        return (t + (t >> 8)) >> 8;
    };
    const uint32_t pixels[] = {0xFF000000, 0xFFFFFFFF, 0x80402010, 0x00000000, 0xFF7F80FE, 0xC0C0C0C0};
    // Four opaque sources, premultiplied sources of every alpha, and some whose colours exceed it
    // (held at 255).
    std::vector<uint32_t> sources{0xFF000000u, 0xFFFFFFFFu, 0xFF102030u, 0xFF80FF01u};
    for (uint32_t a = 0; a < 256; ++a)
        sources.push_back(a << 24 | (a * 3 / 4) << 16 | (a / 2) << 8 | (a & 0x0F));
    for (const uint32_t odd : {0x00000000u, 0x10FFFFFFu, 0xFF000000u, 0x7F7F7F7Fu, 0x00010203u})
        sources.push_back(odd);
    const int width = int(sources.size());
    for (const int opacity : {255, 254, 128, 1, 0})
        for (const uint32_t pixel : pixels) {
            std::vector<uint32_t> row(std::size_t(width) + 1, pixel);
            pixel_blend::over({reinterpret_cast<uint8_t*>(row.data()), (width + 1) * 4}, rect(width, 1, 1, 0),
                              {reinterpret_cast<const uint8_t*>(sources.data()), width * 4}, point(0, 0),
                              uint8_t(opacity));
            ASSERT_EQ(row[0], pixel);
            for (int x = 0; x < width; ++x) {
                uint32_t source = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    source |= mul(sources[std::size_t(x)] >> shift & 0xFF, uint32_t(opacity)) << shift;
                const uint32_t rest = 255 - (source >> 24);
                uint32_t want = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    want |= std::min((source >> shift & 0xFF) + mul(pixel >> shift & 0xFF, rest), 255u) << shift;
                ASSERT_EQ(row[std::size_t(x) + 1], want)
                    << std::hex << "source " << sources[std::size_t(x)] << " pixel " << pixel << " opacity " << opacity;
            }
        }
}

// The skin names Windows faces; each must draw with the installed metric twin, and numeric fonts
// with the monospaced face, exactly as if that family had been named.
TEST(Canvas, SkinFacesDrawWithTheInstalledFamilies)
{
    auto drawn = [](const font& f) {
        canvas c(size(160, 24));
        c.draw_text(make_colour(white), L"Tessaro 0123:45", rect(160, 24, 0, 0), f, text_middle_left);
        return std::vector<uint8_t>(c.pixels(), c.pixels() + std::size_t(c.stride()) * 24);
    };
    struct mapping {
        const wchar_t* face;
        bool numeric;
        const wchar_t* family;
    };
    const mapping mappings[] = {
        {L"Tahoma", false, L"Liberation Sans"},
        {L"Arial", false, L"Liberation Sans"},
        {L"Microsoft Sans Serif", false, L"Liberation Sans"},
        {L"Trebuchet MS", false, L"Liberation Sans"},
        {L"Lucida Sans Unicode", false, L"Liberation Sans"},
        {L"", false, L"Liberation Sans"},
        {L"Lucida Console", false, L"DejaVu Sans Mono"},
        {L"Terminal", false, L"DejaVu Sans Mono"},
        {L"Tahoma", true, L"DejaVu Sans Mono"},
        {L"Arial", true, L"DejaVu Sans Mono"},
    };
    for (const mapping& m : mappings) {
        font named(m.face, 9, true, false, false, true);
        named.set_numeric(m.numeric);
        const font twin(m.family, 9, true, false, false, true);
        EXPECT_EQ(font_family(named), font_family(twin)) << std::string(m.face, m.face + std::wcslen(m.face));
        EXPECT_TRUE(drawn(named) == drawn(twin)) << std::string(m.face, m.face + std::wcslen(m.face));
    }
    // The twins are installed: fontconfig does not fall back from them to another family.
    EXPECT_TRUE(drawn(font(L"Liberation Sans", 9, false, false, false, true)) !=
                drawn(font(L"DejaVu Sans", 9, false, false, false, true)));
    // The numeric role survives a reset of the font.
    font display(L"Arial", 9, true, false, false, true);
    display.set_numeric(true);
    reset_font(display, L"Tahoma", 8, true, true, false);
    EXPECT_EQ(font_family(display), "DejaVu Sans Mono");
}
