// Keys as the windows report them to their owners.
#pragma once

namespace tessaro
{

// kind 0: a character from 32 to 255 except 127 (code = the character);
// kind 1: a letter or digit while Ctrl is held and Alt is not (code = upper-case letter or digit);
// kind 3: a special key, whatever modifiers are held (code = special_key_code). Kind 2 is unused.
struct key_event {
    int kind = 0;
    int code = 0;
};

enum key_event_kind : int { key_character = 0, key_control = 1, key_special = 3 };

// The special key code of an X key symbol (1 backspace ... 43 keypad divide, see the table in the
// source), or 0 when the key is not special.
int special_key_code(unsigned long keysym);

// The code of a Ctrl key event for a key symbol: 'A'..'Z' for letters of either case, '0'..'9' for
// digits; 0 for every other key.
int control_key_code(unsigned long keysym);

} // namespace tessaro
