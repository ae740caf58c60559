#include "platform/font.h"

#include <cmath>

namespace tessaro
{

namespace
{

constexpr int screen_dpi = 96;

} // namespace

int font_height_for_points(int points)
{
    // Rounded like the system's multiply-divide: halves away from zero.
    return -int(std::lround(double(points) * screen_dpi / 72.0));
}

font::font(const std::wstring& face, int points, bool bold, bool italic, bool underline, bool cleartype)
{
    reset(face, points, bold, italic, underline, cleartype);
}

void font::reset(const std::wstring& face, int points, bool bold, bool italic, bool underline, bool cleartype)
{
    face_ = face;
    points_ = points;
    height_ = font_height_for_points(points);
    bold_ = bold;
    italic_ = italic;
    underline_ = underline;
    cleartype_ = cleartype;
}

std::unique_ptr<font> make_font(const std::wstring& face, int points, bool bold, bool italic, bool underline)
{
    return std::make_unique<font>(face, points, bold, italic, underline, true);
}

void reset_font(font& holder, const std::wstring& face, int points, bool cleartype, bool bold, bool italic)
{
    holder.reset(face, points, bold, italic, false, cleartype);
}

} // namespace tessaro
