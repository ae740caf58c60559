// Every image set of the skin: its number, file name, the size its widgets expect, the state
// variants they show and how it is cut. The skin loader reads the names and cuts from here and the
// skin drawing tool draws the sizes and variants listed, so the two cannot drift apart.
#pragma once

#include "platform/canvas.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tessaro
{

// The state variants of an image set, in the order of the image set's fields after the base image.
enum skin_variant : unsigned {
    skin_hover = 1u << 0,             // "_o"
    skin_pressed = 1u << 1,           // "_d"
    skin_selected = 1u << 2,          // "_s"
    skin_selected_hover = 1u << 3,    // "_os"
    skin_disabled = 1u << 4,          // "_x"
    skin_disabled_selected = 1u << 5, // "_xs"
};

inline constexpr int skin_variant_count = 6;
// The file-name suffix of variant i (0 to 5, the order of skin_variant).
const char* skin_variant_suffix(int i);

struct skin_image_info {
    int number = 0;
    const char* prefix = ""; // "fix_", "ico_" or "var_"
    const char* name = "";
    int32_t width = 0;
    int32_t height = 0;
    unsigned variants = 0; // skin_variant bits the widgets show; the base image is always drawn
    bool sliced = false;
    insets cuts;

    // Prefix + name, the file name without folder, variant and extension.
    std::string file_stem() const { return std::string(prefix) + name; }
};

inline constexpr int skin_image_set_count = 159;

// All image sets, indexed by their number.
std::span<const skin_image_info, skin_image_set_count> skin_image_table();

// The palette image: a grid of 18-pixel swatches, five columns by ten rows for the colour sets and
// twelve single swatches below in the first column.
inline constexpr int skin_palette_swatch = 18;
inline constexpr int32_t skin_palette_width = 5 * skin_palette_swatch;
inline constexpr int32_t skin_palette_height = 22 * skin_palette_swatch;
// The smallest palette that holds every sampling point (the swatch centres).
inline constexpr int32_t skin_palette_min_width = 4 * skin_palette_swatch + skin_palette_swatch / 2 + 1;
inline constexpr int32_t skin_palette_min_height = 21 * skin_palette_swatch + skin_palette_swatch / 2 + 1;
inline constexpr int skin_colour_count = 62;

// The three backgrounds, in table order, and their size (the main window's client area).
inline constexpr std::array<const char*, 3> skin_background_names = {"bgr_normal", "bgr_large", "bgr_rack"};
inline constexpr int32_t skin_background_width = 996;
inline constexpr int32_t skin_background_height = 630;

// The windows' icon: a square picture beside the backgrounds.
inline constexpr const char* skin_app_icon_name = "app_icon";
inline constexpr int32_t skin_app_icon_size = 64;

} // namespace tessaro
