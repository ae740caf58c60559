// The canvas keeps laid-out texts between draws: a text drawn again, or in a font changed in
// place, must look exactly as it would on a fresh canvas.
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessaro;

namespace
{

bool same_pixels(const canvas& a, const canvas& b)
{
    return a.byte_count() == b.byte_count() && std::memcmp(a.pixels(), b.pixels(), a.byte_count()) == 0;
}

void draw(canvas& c, const font& f, const std::wstring& text, int alignment)
{
    c.fill_rect(rect(c.width(), c.height(), 0, 0), colour(0x202020), 255);
    c.set_origin(point(5, 3));
    c.draw_text(colour(0xF0F0F0), text, rect(90, 30, 0, 0), f, alignment);
    c.set_origin(point(0, 0));
}

TEST(CanvasTextCache, RepeatedAndChangedTextsDrawAsOnAFreshCanvas)
{
    font f(L"DejaVu Sans", 9, false, false, false, true);
    canvas reused(size(120, 40));
    draw(reused, f, L"Row 12", text_middle_left);
    draw(reused, f, L"Row 12", text_middle_centre);
    canvas fresh(size(120, 40));
    draw(fresh, f, L"Row 12", text_middle_centre);
    EXPECT_TRUE(same_pixels(reused, fresh)) << "same text, other alignment";

    f.reset(L"DejaVu Sans", 14, true, false, false, true);
    draw(reused, f, L"Row 12", text_middle_centre);
    canvas fresh_bold(size(120, 40));
    draw(fresh_bold, f, L"Row 12", text_middle_centre);
    EXPECT_TRUE(same_pixels(reused, fresh_bold)) << "a font changed in place";
    EXPECT_FALSE(same_pixels(fresh, fresh_bold));

    // The numeric role changes the face: the text kept for the font as it was is not reused.
    f.set_numeric(true);
    draw(reused, f, L"Row 12", text_middle_centre);
    canvas fresh_numeric(size(120, 40));
    draw(fresh_numeric, f, L"Row 12", text_middle_centre);
    EXPECT_TRUE(same_pixels(reused, fresh_numeric)) << "a font given the numeric role";
    EXPECT_FALSE(same_pixels(fresh_bold, fresh_numeric));
    f.set_numeric(false);

    // Another font of the same description draws from what the first one left.
    const font twin(L"DejaVu Sans", 14, true, false, false, true);
    draw(reused, twin, L"Row 12", text_middle_centre);
    EXPECT_TRUE(same_pixels(reused, fresh_bold)) << "a twin font";

    for (int i = 0; i < 3000; ++i) // more texts than the canvas keeps
        reused.draw_text(colour(0xFFFFFF), std::to_wstring(i), rect(20, 10, 0, 0), f, text_top_left);
    draw(reused, f, L"Row 12", text_middle_centre);
    EXPECT_TRUE(same_pixels(reused, fresh_bold));
}

} // namespace
