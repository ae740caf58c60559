#include "gui/main/gui_caption_bar.h"

#include "gui/main/gui_options_support.h"
#include "gui/toolkit/label.h"

namespace tessaro
{

void gui_caption_bar::add_caption(label* caption, flexbar* row)
{
    captions.emplace_back(caption, row);
}

void gui_caption_bar::arrange()
{
    // Widths that do not change flag nothing, so the next pass finds the bar settled.
    for (auto& [caption, row] : captions) {
        fit_caption(*caption);
        if (row)
            row->set_width(row->measure());
    }
    flexbar::arrange();
}

} // namespace tessaro
