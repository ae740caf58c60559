// The colours of the platform's own popup menus and message boxes. The platform cannot read the
// skin, so the GUI hands its colours over once the skin is loaded; until then the default skin's
// colours apply.
#pragma once

#include "platform/colour.h"

namespace tessaro
{

struct popup_colours {
    colour panel;    // the menu or box surface
    colour raised;   // buttons at rest
    colour line;     // borders and separators
    colour text;     // enabled text
    colour hover;    // the item or button under the pointer or the keys
    colour selected; // a pressed button, the check mark's surface
    colour disabled; // greyed items, on the panel only
    colour accent;   // the default button's border, check marks
};

// The default skin's colours.
popup_colours default_popup_colours();

// The WCAG contrast ratio of two colours (1 to 21).
double contrast_ratio(colour a, colour b);

// The colours with every text legible on every surface it is drawn on: text at least 4.5:1 on
// panel, raised, hover and selected, disabled at least 3:1 on panel (greyed items are never drawn
// on another surface). Text that falls short is moved towards black or white, whichever the
// surfaces allow.
popup_colours legible(popup_colours c);

// GUI thread only: menus and boxes opened from now on use legible(c).
void set_popup_colours(const popup_colours& c);
const popup_colours& get_popup_colours();

} // namespace tessaro
