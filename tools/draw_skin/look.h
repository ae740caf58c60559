// The default skin's visual language: its colours, the widget states an image is drawn for, and the
// surfaces every button, field and frame is made of.
#pragma once

#include "platform/canvas.h"
#include "platform/colour.h"

#include <cstdint>
#include <functional>

namespace tessaro::skin_art
{

constexpr colour rgb(uint32_t value)
{
    return colour(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
}

inline constexpr colour window_colour = rgb(0x1B1E23);
inline constexpr colour panel_colour = rgb(0x23272E);
inline constexpr colour raised_colour = rgb(0x2C313A);
inline constexpr colour hover_colour = rgb(0x353B45);
inline constexpr colour pressed_colour = rgb(0x181B20);
inline constexpr colour selected_colour = rgb(0x1D3A55);
inline constexpr colour selected_hover_colour = rgb(0x23476A);
inline constexpr colour line_colour = rgb(0x3A404A);
inline constexpr colour line_hover_colour = rgb(0x4A515C);
inline constexpr colour shadow_colour = rgb(0x111317);
inline constexpr colour text_colour = rgb(0xE8EBF0);
inline constexpr colour bright_colour = rgb(0xFFFFFF);
inline constexpr colour text2_colour = rgb(0xA7B0BC);
inline constexpr colour disabled_colour = rgb(0x848C9A);
inline constexpr colour accent_colour = rgb(0x4FB3FF);
inline constexpr colour accent_light_colour = rgb(0x8FD0FF);
inline constexpr colour green_colour = rgb(0x4CCB7A);
inline constexpr colour amber_colour = rgb(0xF2A93B);
inline constexpr colour red_colour = rgb(0xF0565B);

// The state one image file shows: the base image or one of its variants.
enum class state { base, hover, pressed, selected, selected_hover, disabled, disabled_selected };

// The variant with skin_variant bit i (0 to 5).
state state_of_variant(int i);
bool is_selected(state s);
bool is_disabled(state s);
// The enabled state a disabled one is drawn from before it is faded.
state enabled_state(state s);

// Disabled images are their enabled look at this opacity over what lies behind them.
inline constexpr int disabled_opacity = 115;

// Draws the enabled look with draw, and for a disabled state fades it to disabled_opacity.
void draw_faded(canvas& target, int32_t width, int32_t height, state s,
                const std::function<void(canvas&, state)>& draw);

// A button or field surface: fill and 1-pixel border by state, 3-pixel corners unless given.
void draw_surface(canvas& c, double x, double y, double width, double height, state s, double radius = 3);
// A recessed well (displays, meter and slider tracks): darker than the window, inner border.
void draw_well(canvas& c, double x, double y, double width, double height, state s, double radius = 3);

// The colour of a glyph on a surface in that state; on_colour is the "on" look of a selected toggle.
colour glyph_colour(state s, colour on_colour);
// Glyphs move 1 pixel down while pressed.
double press_offset(state s);

colour mix(colour a, colour b, double amount);

} // namespace tessaro::skin_art
