// Shows exactly one of its children, filling the padded area less that child's margins, and
// hides the others. The selected child is given by pointer or by index; the pointer wins. Each
// child hears of a change of its visibility through widget::on_visible.
#pragma once

#include "gui/toolkit/widget.h"

#include <memory>

namespace tessaro
{

class tabs : public widget
{
  public:
    tabs();
    ~tabs() override;

    void arrange() override;

    // Each takes effect at the next layout.
    void select(widget* child);
    void select_index(int index);
    widget* selected() const;
    int selected_index() const;
    // The child this layout shows, or null.
    widget* selected_child() const;

  private:
    struct tabs_imp;
    std::unique_ptr<tabs_imp> tabs_imp_;
};

} // namespace tessaro
