/*
 * Checks the rect, size and point helpers: clamping of negative extents, corner setters,
 * intersection without overflow, and shrinking by an inset or by four margins.
 */
#include "platform/geometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessaro;

namespace
{

// Expected rects in (x, y, width, height) order.
void expect_rect(const rect& r, int32_t x, int32_t y, int32_t w, int32_t h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

} // namespace

TEST(Geometry, ConstructorsClampNegativeExtents)
{
    // The rect constructor takes width, height, x, y, unlike expect_rect's x, y, width, height. A
    // width of -5 clamps to 0, which makes the rect empty.
    rect r(-5, 10, 1, 2);
    expect_rect(r, 1, 2, 0, 10);
    EXPECT_TRUE(r.is_empty());
    EXPECT_FALSE(rect(3, 4, 0, 0).is_empty());
    EXPECT_EQ(size(-1, 7), size(0, 7));
    EXPECT_EQ(point_max({1, 9}, {5, 2}), point(5, 9));
    EXPECT_EQ(point_min({1, 9}, {5, 2}), point(1, 2));
}

TEST(Geometry, Corners)
{
    expect_rect(rect::from_corners({2, 3}, {12, 8}), 2, 3, 10, 5);
    // A second corner above and left of the first gives zero extents at the first corner.
    expect_rect(rect::from_corners({12, 8}, {2, 3}), 12, 8, 0, 0);
    rect r;
    r.set_corners({-4, -4}, {4, 0});
    expect_rect(r, -4, -4, 8, 4);
    EXPECT_EQ(r.right(), 4);
    EXPECT_EQ(r.bottom(), 0);
}

TEST(Geometry, Intersection)
{
    const rect a(10, 10, 0, 0);
    expect_rect(rect::intersection(a, rect(10, 10, 5, 5)), 5, 5, 5, 5);
    rect apart = rect::intersection(a, rect(5, 5, 20, 20));
    expect_rect(apart, 20, 20, 0, 0);
    EXPECT_TRUE(apart.is_empty());
    expect_rect(rect::intersection(a, rect(4, 4, 3, 3)), 3, 3, 4, 4);
    rect in_place = a;
    // The 100×2 rect at (-50, 4) overlaps the 10×10 rect at the origin on x from 0 to 10 and y
    // from 4 to 6.
    in_place.intersect(rect(100, 2, -50, 4));
    expect_rect(in_place, 0, 4, 10, 2);
    // Far-off coordinates must not overflow.
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    expect_rect(rect::intersection(rect(big, big, big - 10, 0), rect(big, big, 0, big - 10)), big - 10,
                big - 10, 10, 10);
}

TEST(Geometry, InsetAndDeflate)
{
    rect narrow(4, 20, 0, 0);
    // An inset of 3 on a 4×20 rect gives 4 − 6, which clamps width to 0; height becomes 20 − 6 =
    // 14.
    narrow.inset(3);
    expect_rect(narrow, 3, 3, 0, 14);
    rect grown(4, 4, 10, 10);
    grown.inset(-2);
    expect_rect(grown, 8, 8, 8, 8);

    rect r(100, 50, 0, 0);
    // The margins go left, right, top, bottom. The result is 100 − 2 − 3 = 95 wide and 50 − 4 − 5
    // = 41 high, placed at (2, 4).
    r.deflate({2, 3, 4, 5});
    expect_rect(r, 2, 4, 95, 41);
    // Negative margins that sum below zero move the rect but do not grow it.
    rect s(10, 10, 0, 0);
    s.deflate({-3, 1, 0, 0});
    expect_rect(s, -3, 0, 10, 10);
    rect t(10, 10, 0, 0);
    // Margins larger than the rect clamp both extents to 0 while still moving its corner to (8,
    // 20).
    t.deflate({8, 8, 20, 0});
    expect_rect(t, 8, 20, 0, 0);
}
