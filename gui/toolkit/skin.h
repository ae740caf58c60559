// The process-wide skin: layout metrics, colours, fonts, backgrounds, the colour, font and image
// sets chosen by widget state, and the painters built on them. Loaded once at start-up from a
// folder of PNG files and afterwards only read; only the fonts change, when another font style is
// picked. Entries are held through pointers, so references handed to widgets stay valid.
#pragma once

#include "gui/toolkit/bitmap_painter.h"
#include "gui/toolkit/colour_set.h"
#include "gui/toolkit/dialog_painter.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/pattern_painter.h"
#include "gui/toolkit/solid_painter.h"
#include "gui/toolkit/state_painter.h"
#include "platform/bitmap.h"
#include "platform/colour.h"
#include "platform/font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class skin
{
  public:
    skin() = default;
    // Releases the entries table by table in table order.
    ~skin();
    skin(const skin&) = delete;
    skin& operator=(const skin&) = delete;

    // [0] the layout unit u (6 pixels), then 12u, 7u, 20u, 20u.
    std::vector<int32_t> metrics;
    std::vector<std::unique_ptr<colour>> colours;
    std::vector<std::unique_ptr<font>> fonts;
    std::vector<std::unique_ptr<bitmap>> backgrounds;
    std::vector<std::unique_ptr<colour_set>> colour_sets;
    std::vector<std::unique_ptr<font_set>> font_sets;
    std::vector<std::unique_ptr<image_set>> image_sets;
    std::vector<std::unique_ptr<solid_painter>> solid_painters;
    std::vector<std::unique_ptr<bitmap_painter>> bitmap_painters;
    std::vector<std::unique_ptr<dialog_painter>> dialog_painters;
    std::vector<std::unique_ptr<state_painter>> state_painters;
    std::vector<std::unique_ptr<pattern_painter>> pattern_painters;
};

inline constexpr int skin_state_painter_count = 59;

// The skin, made empty on the first call and destroyed at process exit. GUI thread only.
skin& get_skin();

// Fills the process skin from the data folder's "GUI/<style name>", or "GUI/Default" when the name
// is no single existing folder. A second call changes nothing.
void load_skin(const std::wstring& style_name);
// The same for any skin object and data folder (the process skin uses the program's data folder).
void load_skin(skin& target, const std::wstring& data_folder, const std::wstring& style_name);

// Recreates the twelve fonts in place for a font style (0 to 12; any other number recreates only
// fonts 7 to 11), so widgets holding them draw with the new fonts at their next repaint.
void make_skin_fonts(int font_style);
void make_skin_fonts(skin& target, int font_style);

// The image set a state painter shows.
int skin_painter_image_set(int painter);

} // namespace tessaro
