// The row scheme of the track setup page's two sheets: a section heading, then one row per setting
// of a caption and one value widget; the last row of a section keeps a gap below it.
#pragma once

#include <string>

namespace tessaro
{

class bar;
class dragger;
class image;
class label;

namespace setup_rows
{

void heading(bar& content, const wchar_t* text);
// A value label opening a menu; width in pixels, 0 for the rest of the row, -1 for its style's size.
label* value(bar& content, const wchar_t* caption, int width);
// A dragger of 10 units over minimum..maximum in steps of 1.
dragger* number(bar& content, const wchar_t* caption, int minimum, int maximum);
image* check(bar& content, const wchar_t* caption);
// Gives the last row added a bottom margin of one unit.
void end_section(bar& content);

} // namespace setup_rows

} // namespace tessaro
