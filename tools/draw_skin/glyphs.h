// The skin's icons, drawn as shapes: filled and 1.5-pixel stroked outlines on a 12 or 16 pixel grid.
#pragma once

#include "platform/canvas.h"

namespace tessaro::skin_art
{

enum class glyph {
    play,
    stop,
    record,
    rewind,
    backward,
    forward,
    loop,
    clip,
    sync,
    arrow_up,
    arrow_down,
    arrow_left,
    arrow_right,
    chevron_up,
    chevron_down,
    chevron_left,
    chevron_right,
    tree_right,
    tree_down,
    close,
    tick,
    store,
    lock,
    menu,
    automation,
    select,
    zoom_horizontal,
    zoom_vertical,
    undo,
    redo,
    speaker_off,
    headphones,
    accent,
    stretch,
    cycle,
    length,
    velocity,
    folder,
    books,
    go_back,
    go_forward,
    fullscreen,
    mixer,
    midi,
    knob,
    editor,
    gear,
    keys,
    roll,
    lanes,
    document,
    options,
    send,
    chain_in,
    chain_out,
    keytrack,
    prepost,
    thru,
    sends,
    levels,
    plug,
    updown,
};

// Draws the glyph centred on (centre_x, centre_y) in a square box of that side.
void draw_glyph(canvas& c, glyph g, double centre_x, double centre_y, double box, colour ink);

} // namespace tessaro::skin_art
