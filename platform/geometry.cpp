/*
 * Provides the integer geometry helpers. Every extent is held in the range 0..INT32_MAX and every
 * shifted coordinate in the int32 range, with sums computed in 64 bits before they are narrowed.
 */
#include "platform/geometry.h"

#include <algorithm>
#include <limits>

namespace tessaro
{

namespace
{

// Extents are computed in 64 bits so that far-off coordinates cannot overflow.
int32_t clamp_extent(int64_t v)
{
    // Negative extents become 0 and values too large for int32 become INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

int32_t clamp_coordinate(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

point point_max(point a, point b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

point point_min(point a, point b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}

size::size(int32_t width_, int32_t height_) : width(clamp_extent(width_)), height(clamp_extent(height_)) {}

rect::rect(int32_t width_, int32_t height_, int32_t x_, int32_t y_)
    : x(x_), y(y_), width(clamp_extent(width_)), height(clamp_extent(height_))
{
}

rect rect::from_corners(point top_left, point bottom_right)
{
    rect r;
    r.set_corners(top_left, bottom_right);
    return r;
}

rect rect::intersection(const rect& a, const rect& b)
{
    rect r = a;
    r.intersect(b);
    return r;
}

void rect::set_corners(point top_left, point bottom_right)
{
    x = top_left.x;
    y = top_left.y;
    // Reversed corners give an empty side: (10,10) to (5,20) gives width 0 and height 10.
    width = clamp_extent(int64_t{bottom_right.x} - x);
    height = clamp_extent(int64_t{bottom_right.y} - y);
}

void rect::intersect(const rect& other)
{
    int32_t left = std::max(x, other.x);
    int32_t top = std::max(y, other.y);
    // (0,0,10,10) with (5,5,10,10) gives x 5 and width min(10,15)-5 = 5. Disjoint rects give a
    // negative value, clamped to 0.
    width = clamp_extent(std::min(right(), other.right()) - left);
    height = clamp_extent(std::min(bottom(), other.bottom()) - top);
    x = left;
    y = top;
}

void rect::inset(int32_t n)
{
    // A width of 4 inset by 3 gives -2, which is clamped to 0. A negative n grows the rect
    // instead.
    width = clamp_extent(int64_t{width} - 2 * int64_t{n});
    height = clamp_extent(int64_t{height} - 2 * int64_t{n});
    x = clamp_coordinate(int64_t{x} + n);
    y = clamp_coordinate(int64_t{y} + n);
}

void rect::deflate(const margins& m)
{
    // A negative sum of margins never widens the rect, but x still moves by the left margin.
    width = clamp_extent(int64_t{width} - std::max<int64_t>(0, int64_t{m.left} + m.right));
    height = clamp_extent(int64_t{height} - std::max<int64_t>(0, int64_t{m.top} + m.bottom));
    x = clamp_coordinate(int64_t{x} + m.left);
    y = clamp_coordinate(int64_t{y} + m.top);
}

} // namespace tessaro
