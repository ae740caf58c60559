/*
 * Asks the X server where the pointer is on the root window, and gives the default point on any
 * failure.
 */
#include "platform/screen_pointer.h"

#include "platform/x11_display.h"

namespace tessaro
{

point screen_pointer()
{
    x11_display* x = x11_display::current();
    if (!x)
        return point();
    Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    // XQueryPointer returns false when the pointer is on another screen than this root.
    if (!XQueryPointer(x->display(), x->root(), &root_return, &child_return, &root_x, &root_y, &win_x, &win_y,
                       &mask))
        return point();
    return point(root_x, root_y);
}

} // namespace tessaro
