/*
 * Records drawing steps in call order for the canvas to replay. Each builder appends one element
 * and returns the path so calls chain, and the shapes use only those steps, each ending with close
 * so that it forms its own sub-path.
 */
#include "platform/path.h"

#include <algorithm>
#include <numbers>

namespace tessaro
{

path& path::move_to(double x, double y)
{
    elements_.push_back({step::move, {x, y}});
    return *this;
}

path& path::line_to(double x, double y)
{
    elements_.push_back({step::line, {x, y}});
    return *this;
}

path& path::curve_to(double x1, double y1, double x2, double y2, double x3, double y3)
{
    elements_.push_back({step::curve, {x1, y1, x2, y2, x3, y3}});
    return *this;
}

path& path::arc(double centre_x, double centre_y, double radius, double start, double end)
{
    elements_.push_back({step::arc, {centre_x, centre_y, radius, start, end}});
    return *this;
}

path& path::close()
{
    elements_.push_back({step::close, {}});
    return *this;
}

path& path::rectangle(double x, double y, double width, double height)
{
    return move_to(x, y).line_to(x + width, y).line_to(x + width, y + height).line_to(x, y + height).close();
}

path& path::rounded_rectangle(double x, double y, double width, double height, double radius)
{
    // Holds the radius to half the shorter side so that opposite corners can at most meet: a 40 by
    // 10 box asked for radius 8 gets radius 5.
    radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
    if (radius <= 0)
        return rectangle(x, y, width, height);
    constexpr double quarter = std::numbers::pi / 2;
    // The corners run clockwise from the top edge: top-right from -quarter to 0, then
    // bottom-right, bottom-left and top-left.
    move_to(x + radius, y);
    arc(x + width - radius, y + radius, radius, -quarter, 0);
    arc(x + width - radius, y + height - radius, radius, 0, quarter);
    arc(x + radius, y + height - radius, radius, quarter, 2 * quarter);
    arc(x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
    return close();
}

path& path::circle(double centre_x, double centre_y, double radius)
{
    // The move lands on angle 0, where the arc starts.
    move_to(centre_x + radius, centre_y);
    arc(centre_x, centre_y, radius, 0, 2 * std::numbers::pi);
    return close();
}

} // namespace tessaro
