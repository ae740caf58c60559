// Scrolls one tall content column by pixels. Pages add their widgets to content(); the scroll bar
// beside it (hidden while everything fits) moves the content's children up.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class scrollbar;

class sheet : public flexbar
{
  public:
    // unit: the skin's base metric in pixels; arrows and wheel notches scroll by 3 units.
    explicit sheet(int unit = 6);
    ~sheet() override;

    void arrange() override;
    void on_wheel(point at, int steps) override;

    bar& content() const;
    tessaro::scrollbar& get_scrollbar() const;

  private:
    struct sheet_imp;
    std::unique_ptr<sheet_imp> sheet_imp_;
};

} // namespace tessaro
