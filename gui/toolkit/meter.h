// A two-channel level meter drawn from one skin image: the left half of the picture for the left
// channel, the right half for the right, each showing its lower part in proportion to the level.
// Rising levels show at once; falling ones ease off by a tenth of the distance per update.
#pragma once

#include "gui/toolkit/widget.h"

#include <memory>

namespace tessaro
{

class image_set;

class meter : public widget
{
  public:
    meter();
    ~meter() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;

    // Levels that are not finite count as 0, so that a NaN from a plug-in does not stick.
    void set_levels(float left, float right);
    float left_level() const;
    float right_level() const;

    // Set directly by pages.
    void set_image(const image_set* picture);
    void set_dimmed(bool dimmed);
    // A meter in a row shorter than its picture draws the picture scaled to its own box (1 pixel
    // in from each edge), so that a full-scale level fills the box and the colour bands keep their
    // places; otherwise the picture is drawn at its natural size.
    void set_fitted(bool fitted);

  private:
    struct meter_imp;
    std::unique_ptr<meter_imp> m_;
};

} // namespace tessaro
