// The drawing helpers of the glyphs: a unit square mapped to pixels, with the shapes they are made of.
#pragma once

#include "platform/canvas.h"
#include "platform/path.h"
#include "tools/draw_skin/glyphs.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace tessaro::skin_art
{

constexpr double pi = std::numbers::pi;
// Strokes are 1.5 pixels on the 12 and 16 pixel grids and grow with larger pictures.
constexpr double stroke_width = 1.5;

// Maps the glyph's unit square (-1 .. 1 on both axes) to pixels.
struct pen {
    canvas& c;
    double cx, cy, k;
    colour ink;

    double x(double u) const { return cx + u * k; }
    double y(double v) const { return cy + v * k; }

    path poly(std::initializer_list<std::pair<double, double>> points, bool closed = true) const
    {
        path p;
        bool first = true;
        for (const auto& [u, v] : points) {
            if (first)
                p.move_to(x(u), y(v));
            else
                p.line_to(x(u), y(v));
            first = false;
        }
        if (closed)
            p.close();
        return p;
    }
    void fill(const path& p, int opacity = 255) const { c.fill_path(p, ink, opacity); }
    void stroke(const path& p, double width = stroke_width) const
    {
        c.stroke_path(p, std::max(width, width * k / 8), ink, 255);
    }
    void fill_poly(std::initializer_list<std::pair<double, double>> points) const { fill(poly(points)); }
    void line(std::initializer_list<std::pair<double, double>> points) const { stroke(poly(points, false)); }
    void box(double u, double v, double w, double h, double r = 0) const
    {
        fill(path().rounded_rectangle(x(u), y(v), w * k, h * k, r));
    }
    void frame(double u, double v, double w, double h, double r = 1) const
    {
        stroke(path().rounded_rectangle(x(u), y(v), w * k, h * k, r));
    }
    void disc(double u, double v, double r) const { fill(path().circle(x(u), y(v), r * k)); }
    void ring(double u, double v, double r) const { stroke(path().circle(x(u), y(v), r * k)); }
    void arc(double u, double v, double r, double a0, double a1) const
    {
        path p;
        p.move_to(x(u) + r * k * std::cos(a0), y(v) + r * k * std::sin(a0));
        p.arc(x(u), y(v), r * k, a0, a1);
        stroke(p);
    }
    // An arrow head at (u, v) pointing along the angle.
    void head(double u, double v, double angle, double length = 0.42) const
    {
        const double back = angle + pi;
        fill(path()
                 .move_to(x(u + std::cos(angle) * length * 0.5), y(v + std::sin(angle) * length * 0.5))
                 .line_to(x(u + std::cos(back + 0.6) * length), y(v + std::sin(back + 0.6) * length))
                 .line_to(x(u + std::cos(back - 0.6) * length), y(v + std::sin(back - 0.6) * length))
                 .close());
    }
};

// The glyphs of pages, tools and rack buttons.
void draw_tool_glyph(const pen& p, glyph g);

} // namespace tessaro::skin_art
