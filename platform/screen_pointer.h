// Where the pointer is on the screen.
#pragma once

#include "platform/geometry.h"

namespace tessaro
{

// The pointer's screen position; 0, 0 without a display.
point screen_pointer();

} // namespace tessaro
