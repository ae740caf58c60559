// Integer point, size and rectangle of the user interface and the editor windows.
#pragma once

#include <cstdint>

namespace tessaro
{

struct point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr point() = default;
    constexpr point(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const point&, const point&) = default;
};

point point_max(point a, point b);
point point_min(point a, point b);

struct size {
    int32_t width = 0;
    int32_t height = 0;

    constexpr size() = default;
    // Negative values are clamped at 0.
    size(int32_t width_, int32_t height_);
    friend constexpr bool operator==(const size&, const size&) = default;
};

// Used by rect::deflate.
struct margins {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// Every operation that produces a rect clamps a negative width or height to 0.
struct rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    constexpr rect() = default;
    // Note the argument order: the extent comes first.
    rect(int32_t width_, int32_t height_, int32_t x_, int32_t y_);

    static rect from_corners(point top_left, point bottom_right);
    static rect intersection(const rect& a, const rect& b);

    void set_corners(point top_left, point bottom_right);
    void intersect(const rect& other);
    void inset(int32_t n);
    void deflate(const margins& m);

    bool is_empty() const { return width == 0 || height == 0; }
    int64_t right() const { return int64_t{x} + width; }
    int64_t bottom() const { return int64_t{y} + height; }

    friend constexpr bool operator==(const rect&, const rect&) = default;
};

} // namespace tessaro
