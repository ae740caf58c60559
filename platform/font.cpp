/*
 * Describes skin fonts by mapping face names to installed families and by turning point sizes into
 * 96-dpi pixel heights. Each font also gets a number from a process-wide table shared by every
 * font that draws alike. reset and set_numeric both end in prepare, so the family and the number
 * follow every change of face, size, style or numeric role.
 */
#include "platform/font.h"

#include "platform/utf.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>
#include <mutex>
#include <utility>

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

// The lower-cased face must equal an entry exactly, and the first match wins; a face that matches
// nothing passes through unchanged.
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

std::string family_for(const std::wstring& face, bool numeric)
{
    // The numeric role overrides the face entirely.
    if (numeric)
        return mono;
    std::wstring lower = face;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(c)); });
    for (const face_mapping& m : face_mappings)
        if (lower == m.face)
            return m.family;
    return to_utf8(face);
}

// One number per distinct description, handed out as fonts are described (on any thread).
uint32_t intern_description(const std::string& family, int height, int style)
{
    static std::mutex guard;
    static std::map<std::pair<std::string, int>, uint32_t> known;
    const std::lock_guard<std::mutex> hold(guard);
    // The key packs the height and the four style bits: height -12 with bold and italic (style 3)
    // gives -12*16+3 = -189. The argument is evaluated before insertion, so ids start at 1 in
    // order of first appearance, and try_emplace leaves an existing id unchanged.
    const auto [at, added] = known.try_emplace({family, height * 16 + style}, uint32_t(known.size() + 1));
    return at->second;
}

} // namespace

const std::string& font_family(const font& f)
{
    return f.family();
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
    prepare();
}

void font::set_numeric(bool numeric)
{
    numeric_ = numeric;
    // Changing the role changes the family, so prepare assigns a new description number.
    prepare();
}

void font::prepare()
{
    family_ = family_for(face_, numeric_);
    // The style bits are bold 1, italic 2, underline 4 and cleartype 8.
    description_id_ = intern_description(
        family_, height_, int(bold_) | int(italic_) << 1 | int(underline_) << 2 | int(cleartype_) << 3);
}

std::unique_ptr<font> make_font(const std::wstring& face, int points, bool bold, bool italic, bool underline)
{
    // Fonts made here always use cleartype.
    return std::make_unique<font>(face, points, bold, italic, underline, true);
}

void reset_font(font& holder, const std::wstring& face, int points, bool cleartype, bool bold, bool italic)
{
    holder.reset(face, points, bold, italic, false, cleartype);
}

} // namespace tessaro
