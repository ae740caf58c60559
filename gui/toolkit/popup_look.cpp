#include "gui/toolkit/popup_look.h"

#include "gui/toolkit/skin.h"

#include <optional>

namespace tessaro
{

namespace
{

// Image sets: a head button frame drawn in every button state, and the vertical separator.
constexpr int button_frame_set = 122;
constexpr int separator_set = 138;
// Palette entries: plain labels (normal, disabled) and the highlight colour.
constexpr int text_entry = 0;
constexpr int disabled_entry = 1;
constexpr int accent_entry = 51;

std::optional<colour> opaque_pixel(const bitmap* image, int x, int y)
{
    if (!image || image->empty() || x < 0 || y < 0 || x >= image->width() || y >= image->height())
        return std::nullopt;
    const uint8_t* p = image->bits() + std::size_t(y) * std::size_t(image->stride()) + std::size_t(x) * 4;
    if (p[3] != 255)
        return std::nullopt;
    return colour(uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16);
}

std::optional<colour> centre_of(const skin& s, int set, int entry)
{
    if (set >= int(s.image_sets.size()) || !s.image_sets[std::size_t(set)])
        return std::nullopt;
    const bitmap& image = s.image_sets[std::size_t(set)]->loaded(entry);
    return opaque_pixel(&image, image.width() / 2, image.height() / 2);
}

void take(colour& target, std::optional<colour> value)
{
    if (value)
        target = *value;
}

} // namespace

popup_colours skin_popup_colours(const skin& s)
{
    popup_colours c = default_popup_colours();
    // The slot bar stands on a panel at the left of every background.
    if (!s.backgrounds.empty())
        take(c.panel, opaque_pixel(s.backgrounds.front().get(), 84, 220));
    take(c.raised, centre_of(s, button_frame_set, image_base));
    take(c.hover, centre_of(s, button_frame_set, image_hover));
    take(c.selected, centre_of(s, button_frame_set, image_selected));
    take(c.line, centre_of(s, separator_set, image_base));
    if (s.colours.size() > accent_entry) {
        c.text = *s.colours[text_entry];
        c.disabled = *s.colours[disabled_entry];
        c.accent = *s.colours[accent_entry];
    }
    return c;
}

} // namespace tessaro
