// A splitter handle: dragging it resizes a target widget along one of its edges and lays out a
// flexbar again, so that neighbouring panes trade room. Edges: 0 the target's right edge,
// 1 its bottom edge, 2 its left edge, 3 its top edge. Pages give the sash the left button.
#pragma once

#include "gui/toolkit/widget.h"

#include <functional>
#include <memory>

namespace tessaro
{

class flexbar;

enum sash_edge : int { sash_right = 0, sash_bottom = 1, sash_left = 2, sash_top = 3 };

class sash : public widget
{
  public:
    sash();
    ~sash() override;

    void on_mouse(int kind, point at) override;

    // Not owned.
    void set_target(widget* target);
    void set_relayout(flexbar* container);
    void set_edge(int edge);
    widget* target() const;
    int edge() const;

    // Where the pointer is on the screen; the sash measures its drag in screen coordinates, so
    // that its own move with the layout does not disturb the measurement. Replaceable for tests.
    std::function<point()> pointer_on_screen;

  private:
    struct sash_imp;
    std::unique_ptr<sash_imp> sash_imp_;
};

} // namespace tessaro
