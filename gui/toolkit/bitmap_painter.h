// Copies the top-left part of a bitmap, of the widget's size, to the widget (no blending).
#pragma once

#include "gui/toolkit/widget_painter.h"

namespace tessaro
{

class bitmap;

class bitmap_painter : public widget_painter
{
  public:
    // The bitmap is not owned; null draws nothing.
    explicit bitmap_painter(const bitmap* image = nullptr) : image_(image) {}
    void set_bitmap(const bitmap* image) { image_ = image; }
    const bitmap* get_bitmap() const { return image_; }
    void paint(widget& w, canvas& c) override;

  private:
    const bitmap* image_;
};

} // namespace tessaro
