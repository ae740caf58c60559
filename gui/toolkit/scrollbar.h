// A scroll bar: a flexbar holding a scroller between arrow buttons, with optional step buttons.
// Children in order: back step, forward step (both hidden at start), the scroller (the flexible
// child), back arrow, forward arrow. It is a column (vertical) at start. With auto-hide (the
// default) it is visible only while the content does not fit.
#pragma once

#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/widget_signal.h"

#include <memory>

namespace tessaro
{

class scroll_button;
class scroller;

class scrollbar : public flexbar
{
  public:
    scrollbar();
    ~scrollbar() override;

    void arrange() override;
    // Moves the position by the steps.
    void on_wheel(point at, int steps) override;

    // Note the order: the total number of units first, then how many are visible.
    void set_range(int total, int visible);
    void set_position(int position);
    int position() const;
    // Units per arrow click.
    void set_step(int units);
    int step() const;
    void set_horizontal(bool horizontal);
    bool horizontal() const;
    void set_auto_hide(bool auto_hide);

    // Told the new position whenever it changes; told -1 or +1 when a step button is clicked.
    // The connections end with the scroll bar.
    boost::signals2::connection connect_scrolled(std::function<void(int)> handler);
    boost::signals2::connection connect_stepped(std::function<void(int)> handler);

    tessaro::scroller& get_scroller() const;
    scroll_button& back_arrow() const;
    scroll_button& forward_arrow() const;
    scroll_button& back_step() const;
    scroll_button& forward_step() const;

    widget_signal<void(int)> scrolled;
    widget_signal<void(int)> stepped;

  private:
    struct scrollbar_imp;
    std::unique_ptr<scrollbar_imp> scrollbar_imp_;
};

} // namespace tessaro
