/*
 * Defines how a state is looked up from a variant bit and how surfaces, wells and glyph inks
 * change with state. draw_surface and draw_well first turn a disabled state into its enabled one.
 * Their disabled look comes only from draw_faded, which renders the enabled look on its own layer
 * and then blends it onto the target at disabled_opacity. glyph_colour takes the state as given,
 * so callers can keep a glyph legible in a disabled colour over a faded surface.
 */
#include "tools/draw_skin/look.h"

#include "platform/bitmap.h"
#include "platform/path.h"

#include <cmath>
#include <cstring>

namespace tessaro::skin_art
{

state state_of_variant(int i)
{
    // Variant bit i picks states[i]. For example, bit 4 is disabled and bit 5 is
    // disabled_selected. Any index outside 0 to 5, including negative ones, gives base.
    constexpr state states[] = {state::hover,          state::pressed,  state::selected,
                                state::selected_hover, state::disabled, state::disabled_selected};
    return i >= 0 && i < 6 ? states[i] : state::base;
}

bool is_selected(state s)
{
    return s == state::selected || s == state::selected_hover || s == state::disabled_selected;
}

bool is_disabled(state s)
{
    return s == state::disabled || s == state::disabled_selected;
}

state enabled_state(state s)
{
    // disabled maps to base and disabled_selected to selected. Every other state is returned
    // unchanged.
    return s == state::disabled ? state::base : s == state::disabled_selected ? state::selected : s;
}

void draw_faded(canvas& target, int32_t width, int32_t height, state s,
                const std::function<void(canvas&, state)>& draw)
{
    if (!is_disabled(s)) {
        draw(target, s);
        return;
    }
    // The layer is the image's size and is cleared first, so whatever draw leaves untouched stays
    // empty when the layer is blended.
    canvas layer(size(width, height));
    layer.erase(rect(width, height, 0, 0));
    draw(layer, enabled_state(s));
    bitmap copy;
    // If the copy cannot be allocated, nothing at all is drawn for the disabled image.
    if (!copy.allocate(width, height, true))
        return;
    // Rows are copied one at a time, using each side's own stride, because the bitmap's row length
    // may differ from the canvas's.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(copy.bits() + std::size_t(y) * copy.stride(),
                    layer.pixels() + std::size_t(y) * layer.stride(), std::size_t(copy.stride()));
    target.draw_bitmap(point(0, 0), copy, disabled_opacity);
}

colour mix(colour a, colour b, double amount)
{
    // Each channel is interpolated linearly and rounded. Amount 0 gives a and amount 1 gives b.
    // For red channels 0x10 and 0x30 at 0.25: 16 + 32 × 0.25 = 24. Red goes in the low byte, the
    // same packing rgb() produces.
    auto channel = [amount](int x, int y) { return uint32_t(std::lround(x + (y - x) * amount)); };
    return colour(channel(a.red(), b.red()) | channel(a.green(), b.green()) << 8 |
                  channel(a.blue(), b.blue()) << 16);
}

void draw_surface(canvas& c, double x, double y, double width, double height, state s, double radius)
{
    s = enabled_state(s);
    colour fill = raised_colour, border = line_colour;
    switch (s) {
    case state::hover:
        fill = hover_colour;
        border = line_hover_colour;
        break;
    case state::pressed:
        fill = pressed_colour;
        border = line_colour;
        break;
    case state::selected:
        fill = selected_colour;
        border = accent_colour;
        break;
    case state::selected_hover:
        fill = selected_hover_colour;
        border = accent_light_colour;
        break;
    default:
        break;
    }
    // The border colour fills the whole rounded rectangle. The fill is then inset by 1 pixel with
    // a radius 1 smaller, leaving a 1-pixel border. The radius must be at least 1 for the inner
    // radius to stay non-negative.
    c.fill_path(path().rounded_rectangle(x, y, width, height, radius), border, 255);
    c.fill_path(path().rounded_rectangle(x + 1, y + 1, width - 2, height - 2, radius - 1), fill, 255);
    if (s == state::pressed) {
        // The held-down look: a darker inner top edge.
        c.fill_path(path().rectangle(x + 2, y + 1, width - 4, 1), shadow_colour, 255);
    } else if (s == state::base || s == state::hover) {
        // A faint lighter top edge; the only lightness step the flat surfaces have.
        c.fill_path(path().rectangle(x + 2, y + 1, width - 4, 1), rgb(0xFFFFFF), 10);
    }
}

void draw_well(canvas& c, double x, double y, double width, double height, state s, double radius)
{
    s = enabled_state(s);
    const colour border = s == state::hover || s == state::selected_hover ? line_hover_colour
                          : is_selected(s)                                ? accent_colour
                                                                          : line_colour;
    // Only pressed darkens the well. The other states change just its border.
    const colour fill = s == state::pressed ? rgb(0x0F1114) : rgb(0x14161A);
    c.fill_path(path().rounded_rectangle(x, y, width, height, radius), border, 255);
    c.fill_path(path().rounded_rectangle(x + 1, y + 1, width - 2, height - 2, radius - 1), fill, 255);
}

// The state is used as given, not through enabled_state, so disabled states get their own inks
// here.
colour glyph_colour(state s, colour on_colour)
{
    switch (s) {
    case state::hover:
        return bright_colour;
    case state::selected:
        return on_colour;
    case state::selected_hover:
        return mix(on_colour, bright_colour, 0.25);
    case state::disabled:
        return disabled_colour;
    case state::disabled_selected:
        return mix(disabled_colour, on_colour, 0.35);
    default:
        return text_colour;
    }
}

double press_offset(state s)
{
    // Returns 1 only for pressed. Every other state, including selected ones, gets 0.
    return s == state::pressed ? 1 : 0;
}

} // namespace tessaro::skin_art
