// Fills the widget's rect, less four insets, with a plain colour or the colour a colour set picks
// for the widget; an inner painter, when given, paints first.
#pragma once

#include "gui/toolkit/widget_painter.h"
#include "platform/canvas.h"
#include "platform/colour.h"

#include <optional>

namespace tessaro
{

class colour_set;

class solid_painter : public widget_painter
{
  public:
    solid_painter() = default;
    explicit solid_painter(colour c, insets cuts = {}, widget_painter* inner = nullptr)
        : plain(c), cuts(cuts), inner(inner)
    {
    }
    explicit solid_painter(const colour_set* set, insets cuts = {}, widget_painter* inner = nullptr)
        : set(set), cuts(cuts), inner(inner)
    {
    }
    void paint(widget& w, canvas& c) override;

    std::optional<colour> plain;
    // Used when there is no plain colour; not owned.
    const colour_set* set = nullptr;
    insets cuts;
    // Not owned.
    widget_painter* inner = nullptr;
};

} // namespace tessaro
