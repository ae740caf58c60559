#include "gui/toolkit/skin.h"

#include <array>

namespace tessaro
{

namespace
{

// A font of a style: a face of its own (else the style's main face), the size, bold, italic and
// ClearType (-1: the style's main setting).
struct font_cell {
    const wchar_t* face;
    int points;
    bool bold;
    bool italic;
    int cleartype;
};

struct font_style_row {
    const wchar_t* face;
    bool cleartype;
    std::array<font_cell, 7> fonts; // fonts 0 to 6; 7 to 11 are the same in every style
};

constexpr font_cell f(int points, bool bold = false, bool italic = false)
{
    return {nullptr, points, bold, italic, -1};
}

constexpr font_cell face(const wchar_t* name, int points, int cleartype = -1)
{
    return {name, points, false, false, cleartype};
}

constexpr font_cell b = f(8, true), b9 = f(9, true), i = f(8, false, true);

constexpr std::array<font_style_row, 13> styles = {{
    {L"Tahoma", false, {f(8), f(8), b, f(8), f(8, true), f(8, true), f(8)}},
    {L"Terminal", true, {f(7), f(7), f(7), f(7), {nullptr, 9, true, false, 0}, f(7), f(9)}},
    {L"Arial", true, {f(8), f(8), b, i, b9, b9, f(8)}},
    {L"Arial", true, {f(8), b, b, i, b9, b9, f(8)}},
    {L"Tahoma", true, {f(8), f(8), b, i, b9, b9, f(8)}},
    {L"Trebuchet MS", true, {f(8), b, b, i, b9, b9, f(8)}},
    {L"Arial",
     true,
     {f(8), face(L"Lucida Sans Unicode", 8), b, i, b9, face(L"Lucida Sans Unicode", 8), f(8)}},
    {L"Arial", true, {f(8), face(L"Lucida Console", 8), b, f(8), b9, face(L"Lucida Console", 8), f(8)}},
    {L"Arial", true, {f(8), face(L"Terminal", 7, 0), b, f(8), b9, b9, face(L"Terminal", 9)}},
    {L"Microsoft Sans Serif", false, {f(8), f(8), b, f(8), b9, b9, f(8)}},
    {L"Arial", true, {f(8), face(L"Fixedsys", 8, 0), b, f(8), b9, b9, f(8)}},
    {L"Arial", true, {f(8), face(L"System", 7), b, f(8), b9, face(L"System", 7), f(8)}},
    {L"Arial", true, {f(8), face(L"Small Fonts", 7, 0), b, f(8), b9, b9, f(8)}},
}};

// Fonts 7 to 11 of every style: the main face, 13 bold, 10 bold, 9 bold, 8 bold, 8.
constexpr std::array<font_cell, 5> title_fonts = {f(13, true), f(10, true), f(9, true), f(8, true), f(8)};

} // namespace

void make_skin_fonts(int font_style)
{
    make_skin_fonts(get_skin(), font_style);
}

void make_skin_fonts(skin& s, int font_style)
{
    if (s.fonts.size() < 12)
        return;
    const bool known = font_style >= 0 && font_style < int(styles.size());
    // An unknown style recreates only the title fonts, with no face and ClearType.
    const wchar_t* main_face = known ? styles[std::size_t(font_style)].face : L"";
    // Style 1 makes its title fonts without ClearType.
    const bool title_cleartype = known ? styles[std::size_t(font_style)].cleartype && font_style != 1 : true;
    if (known) {
        const font_style_row& row = styles[std::size_t(font_style)];
        for (std::size_t k = 0; k < row.fonts.size(); ++k) {
            const font_cell& cell = row.fonts[k];
            const bool cleartype = cell.cleartype < 0 ? row.cleartype : cell.cleartype != 0;
            reset_font(*s.fonts[k], cell.face ? cell.face : row.face, cell.points, cleartype, cell.bold,
                       cell.italic);
        }
    }
    for (std::size_t k = 0; k < title_fonts.size(); ++k) {
        const font_cell& cell = title_fonts[k];
        reset_font(*s.fonts[7 + k], main_face, cell.points, title_cleartype, cell.bold, cell.italic);
    }
}

} // namespace tessaro
