// Rows of the project page's settings sheets: a caption with its control beside it.
#pragma once

namespace tessaro
{

class bar;
class flexbar;
class label;

// A row three units high whose caption (label style 4, painter 44, colour set 6) is 40 units wide.
flexbar* add_project_row(bar& content, const wchar_t* caption);
// A value label (style 11, painter 40, colour set 4) of the width in units; 0 leaves it flexible.
label* add_project_value(flexbar& row, int width_units);
// A section head (label style 16).
label* add_project_heading(bar& content, const wchar_t* text);
// The empty bar at a tab's top and the separator line below it (image style 6, set 139).
void add_project_separator(flexbar& page);

} // namespace tessaro
