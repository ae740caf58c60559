// Tiles the widget's rect with a bitmap.
#pragma once

#include "gui/toolkit/widget_painter.h"

namespace tessaro
{

class bitmap;

class pattern_painter : public widget_painter
{
  public:
    // The bitmap is not owned; null draws nothing.
    explicit pattern_painter(const bitmap* image = nullptr) : image_(image) {}
    void set_bitmap(const bitmap* image) { image_ = image; }
    void paint(widget& w, canvas& c) override;

  private:
    const bitmap* image_;
};

} // namespace tessaro
