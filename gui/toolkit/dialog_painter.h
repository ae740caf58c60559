// The window background painted under every widget before its own painters: a part of the chosen
// background bitmap at the widget's window position, or a fallback colour when there are no
// backgrounds. Transparent parts of a widget's images then blend over the window background.
#pragma once

#include "gui/toolkit/widget_painter.h"
#include "platform/colour.h"

#include <optional>
#include <vector>

namespace tessaro
{

class bitmap;

class dialog_painter : public widget_painter
{
  public:
    // The bitmap is not owned.
    void add_background(const bitmap* image) { backgrounds.push_back(image); }
    void paint(widget& w, canvas& c) override;
    // True unless the background blends (it has transparent pixels).
    bool paints_by_place(const widget& w) const override;

    std::vector<const bitmap*> backgrounds;
    std::optional<colour> fallback;

  private:
    // The background the widget's dialog shows, if any.
    const bitmap* chosen(const widget& w) const;
};

} // namespace tessaro
