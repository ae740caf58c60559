/*
 * Lays out a bar's visible children along its axis and measures its natural length. arrange keeps
 * each child's own length and stretches it across the bar less its margins, stepping a running
 * offset along the bar. For bar_up and bar_left the offset starts at the far end and moves back,
 * so the first child lands at the bottom or the right. measure also skips children that are not
 * shown.
 */
#include "gui/toolkit/bar.h"

#include "gui/toolkit/widget_imp.h"

#include <algorithm>

namespace tessaro
{

struct bar::bar_imp {
    int arrangement = bar_right;
    int spacing = 0;
};

bar::bar() : bar_imp_(std::make_unique<bar_imp>()) {}

bar::bar(int arrangement) : bar()
{
    bar_imp_->arrangement = arrangement;
}

bar::~bar() = default;

int bar::arrangement() const
{
    return bar_imp_->arrangement;
}

void bar::set_arrangement(int arrangement)
{
    if (bar_imp_->arrangement == arrangement)
        return;
    bar_imp_->arrangement = arrangement;
    relayout();
}

int bar::spacing() const
{
    return bar_imp_->spacing;
}

void bar::set_spacing(int pixels)
{
    if (bar_imp_->spacing == pixels)
        return;
    bar_imp_->spacing = pixels;
    relayout();
}

void bar::arrange()
{
    widget_imp& me = imp();
    const spacing4& pad = me.padding();
    const int inner_width = width() - pad.left - pad.right;
    const int inner_height = height() - pad.top - pad.bottom;
    const int a = bar_imp_->arrangement;
    const int gap = bar_imp_->spacing;
    // Example for bar_left with inner width 100 and gap 4: a 30-wide child without margins goes to
    // x 70 and running drops to 66. A following 20-wide child then goes to x 46.
    int running = a == bar_up ? inner_height : a == bar_left ? inner_width : 0;
    for (widget_imp* child : me.children()) {
        if (!child->is_visible())
            continue;
        const spacing4& m = child->margin();
        const size s = child->get_size();
        switch (a) {
        case bar_down:
            child->set_size(inner_width - m.left - m.right, s.height);
            child->set_position(m.left, running + m.top);
            // The step rereads the size after set_size instead of reusing s.
            running += child->get_size().height + m.top + m.bottom + gap;
            break;
        case bar_up:
            child->set_size(inner_width - m.left - m.right, s.height);
            running -= child->get_size().height + m.top;
            child->set_position(m.left, running);
            running -= m.bottom + gap;
            break;
        case bar_left:
            child->set_size(s.width, inner_height - m.top - m.bottom);
            running -= child->get_size().width + m.left;
            child->set_position(running, m.top);
            running -= m.right + gap;
            break;
        default:
            child->set_size(s.width, inner_height - m.top - m.bottom);
            child->set_position(running + m.left, m.top);
            running += child->get_size().width + m.left + m.right + gap;
            break;
        }
    }
}

// Example: a row with padding 2 + 2, spacing 5 and two margin-free children 10 and 20 wide gives 4
// + 10 + 5 + 20 + 5 - 5 = 39. With no counted child, no spacing is taken off and only the padding
// remains.
int bar::measure() const
{
    const widget_imp& me = imp();
    const bool column = is_column();
    int length = column ? me.padding().top + me.padding().bottom : me.padding().left + me.padding().right;
    bool any = false;
    for (const widget_imp* child : me.children()) {
        if (!child->is_visible() || !child->is_shown())
            continue;
        const spacing4& m = child->margin();
        length +=
            column ? child->get_size().height + m.top + m.bottom : child->get_size().width + m.left + m.right;
        length += bar_imp_->spacing;
        any = true;
    }
    if (any)
        length -= bar_imp_->spacing;
    return length;
}

} // namespace tessaro
