// A container that places its visible children one after another in a column or a row and
// stretches them across. Arrangements: 0 column from the top down, 1 column from the bottom up,
// 2 row from left to right (the default), 3 row from right to left. Children keep their own
// length along the bar; their margins and the bar's spacing separate them; hidden children take
// no room. Positions are relative to the bar's padded area.
#pragma once

#include "gui/toolkit/widget.h"

#include <memory>

namespace tessaro
{

enum bar_arrangement : int { bar_down = 0, bar_up = 1, bar_right = 2, bar_left = 3 };

class bar : public widget
{
  public:
    bar();
    explicit bar(int arrangement);
    ~bar() override;

    void arrange() override;

    int arrangement() const;
    // Takes effect at the next layout of the bar.
    void set_arrangement(int arrangement);
    int spacing() const;
    void set_spacing(int pixels);
    bool is_column() const { return arrangement() == bar_down || arrangement() == bar_up; }

    // The natural length along the arrangement: padding on both ends plus, for each visible and
    // shown child, its length and margins along the bar, with the spacing between them.
    int measure() const;

  private:
    struct bar_imp;
    std::unique_ptr<bar_imp> bar_imp_;
};

} // namespace tessaro
