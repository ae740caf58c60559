#include "platform/font.h"

#include "platform/utf.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace tessaro
{

namespace
{

constexpr int screen_dpi = 96;

constexpr const char* sans = "Liberation Sans";
constexpr const char* mono = "DejaVu Sans Mono";

struct face_mapping {
    const wchar_t* face; // lower case
    const char* family;
};

constexpr face_mapping face_mappings[] = {
    {L"", sans},
    {L"arial", sans},
    {L"tahoma", sans},
    {L"verdana", sans},
    {L"microsoft sans serif", sans},
    {L"ms sans serif", sans},
    {L"trebuchet ms", sans},
    {L"lucida sans unicode", sans},
    {L"segoe ui", sans},
    {L"system", sans},
    {L"small fonts", sans},
    {L"times new roman", "Liberation Serif"},
    {L"courier new", "Liberation Mono"},
    {L"lucida console", mono},
    {L"terminal", mono},
    {L"fixedsys", mono},
    {L"consolas", mono},
    {L"courier", mono},
};

} // namespace

std::string font_family(const font& f)
{
    std::wstring face = f.face();
    std::transform(face.begin(), face.end(), face.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(c)); });
    for (const face_mapping& m : face_mappings)
        if (face == m.face)
            return f.numeric() ? mono : m.family;
    return f.numeric() ? mono : to_utf8(f.face());
}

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
