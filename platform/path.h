// An outline of lines, curves and arcs in logical coordinates, filled or stroked by the canvas
// with anti-aliasing. The skin's icons and rounded surfaces are drawn with it.
#pragma once

#include <vector>

namespace tessaro
{

class path
{
  public:
    enum class step { move, line, curve, arc, close };

    struct element {
        step kind = step::move;
        // move, line: x, y; curve: three points; arc: centre x, y, radius, start and end angle (radians,
        // clockwise in screen space).
        double values[6] = {};
    };

    path& move_to(double x, double y);
    path& line_to(double x, double y);
    path& curve_to(double x1, double y1, double x2, double y2, double x3, double y3);
    path& arc(double centre_x, double centre_y, double radius, double start, double end);
    path& close();

    // Shapes made of the steps above, each a closed sub-path.
    path& rectangle(double x, double y, double width, double height);
    path& rounded_rectangle(double x, double y, double width, double height, double radius);
    path& circle(double centre_x, double centre_y, double radius);

    bool empty() const { return elements_.empty(); }
    const std::vector<element>& elements() const { return elements_; }

  private:
    std::vector<element> elements_;
};

} // namespace tessaro
