// A bar of captions and controls that widens its captions to their texts, and the rows holding
// them to their content, as it is laid out: text is measured only for a window that shows, never
// while a page is merely built (a plug-in host may never open the editor).
#pragma once

#include "gui/toolkit/flexbar.h"

#include <utility>
#include <vector>

namespace tessaro
{

class label;

class gui_caption_bar : public flexbar
{
  public:
    gui_caption_bar() : flexbar(bar_right) {}

    // The caption, and the row of this bar that holds it (null when it is a child of this bar).
    void add_caption(label* caption, flexbar* row = nullptr);
    void arrange() override;

  private:
    std::vector<std::pair<label*, flexbar*>> captions;
};

} // namespace tessaro
