/*
 * Sets the look-ahead flags from a block's advance in quarter notes; jump_to treats the jump's
 * size as that advance, so a backward or zero jump clears both flags.
 */
#include "core/model/transport_state.h"

#include <cmath>

namespace tessaro
{

void transport_state::set_look_ahead(double position, double d)
{
    if (d > 0.0) {
        const double next = std::trunc(position + d);
        // Position 3.5 with d 0.75 reaches 4.25: the whole parts 3 and 4 differ, so beat_ahead is
        // set, and 4 is a multiple of 4, so bar_ahead is set too.
        const bool beat = next != std::trunc(position);
        beat_ahead = beat;
        bar_ahead = beat && std::fmod(next, 4.0) == 0.0;
    } else {
        beat_ahead = false;
        bar_ahead = false;
    }
}

void transport_state::jump_to(double position)
{
    const double d = position - song_position;
    song_position = position;
    set_look_ahead(position, d);
}

} // namespace tessaro
