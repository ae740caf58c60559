/*
 * Translates X key symbols into the codes that key_event carries. special_key_code maps editing,
 * navigation, function and keypad keys to small fixed numbers, giving each keypad twin the same
 * code as its main-block key. control_key_code folds letters and digits into the code of a Ctrl
 * combination.
 */
#include "platform/key_event.h"

#include <X11/keysym.h>

namespace tessaro
{

int special_key_code(unsigned long keysym)
{
    switch (keysym) {
    case XK_BackSpace:
        return 1;
    case XK_Tab:
    // Shift+Tab arrives as ISO_Left_Tab and still counts as Tab.
    case XK_ISO_Left_Tab:
    case XK_KP_Tab:
        return 2;
    case XK_Return:
    case XK_KP_Enter:
        return 3;
    case XK_Escape:
        return 4;
    case XK_Clear:
    case XK_KP_Begin:
        return 5;
    case XK_Right:
    case XK_KP_Right:
        return 6;
    case XK_Left:
    case XK_KP_Left:
        return 7;
    case XK_Down:
    case XK_KP_Down:
        return 8;
    case XK_Up:
    case XK_KP_Up:
        return 9;
    case XK_Insert:
    case XK_KP_Insert:
        return 10;
    case XK_Delete:
    case XK_KP_Delete:
        return 11;
    case XK_Home:
    case XK_KP_Home:
        return 12;
    case XK_End:
    case XK_KP_End:
        return 13;
    case XK_Prior:
    case XK_KP_Prior:
        return 14;
    case XK_Next:
    case XK_KP_Next:
        return 15;
    case XK_KP_Multiply:
        return 38;
    case XK_KP_Add:
        return 39;
    case XK_KP_Separator:
        return 40;
    case XK_KP_Subtract:
        return 41;
    case XK_KP_Decimal:
        return 42;
    case XK_KP_Divide:
        return 43;
    default:
        break;
    }
    // F1..F12 take 16..27, so F5 gives 20; keypad digits take 28..37, just before the keypad
    // operators at 38..43.
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return 16 + int(keysym - XK_F1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return 28 + int(keysym - XK_KP_0);
    return 0;
}

int control_key_code(unsigned long keysym)
{
    // Both cases fold to upper case: a and A each give 'A' (65).
    if (keysym >= XK_a && keysym <= XK_z)
        return 'A' + int(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z)
        return 'A' + int(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9)
        return '0' + int(keysym - XK_0);
    return 0;
}

} // namespace tessaro
