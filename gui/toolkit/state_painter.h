// Draws the image an image set picks for the widget's state: in nine pieces over the widget's
// rect when the set is sliced, else at the widget's origin at natural size.
#pragma once

#include "gui/toolkit/widget_painter.h"

namespace tessaro
{

class image_set;

class state_painter : public widget_painter
{
  public:
    // The set is not owned; null draws nothing.
    explicit state_painter(const image_set* set = nullptr) : set(set) {}
    void paint(widget& w, canvas& c) override;

    const image_set* set;
};

} // namespace tessaro
