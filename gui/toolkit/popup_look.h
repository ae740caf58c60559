// The colours the platform's popup menus and message boxes take from the skin.
#pragma once

#include "platform/popup_colours.h"

namespace tessaro
{

class skin;

// Panel from the main background's slot bar, button surfaces from the head button frame, borders
// from the separator, text, disabled text and accent from the palette. What the skin lacks keeps
// the default skin's colour.
popup_colours skin_popup_colours(const skin& s);

} // namespace tessaro
