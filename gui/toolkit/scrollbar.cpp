/*
 * Builds a scroll bar as a flexbar of five children around a scroller and keeps the arrow buttons'
 * enabled state in step with the scroller's position and range. Range, position and orientation
 * calls go to the scroller. Its scrolled signal refreshes the arrows, repaints and is passed on as
 * the bar's own scrolled signal. Arrow clicks move the scroller by the current step. The step
 * buttons only emit stepped with -1 or +1 and leave the position to the handlers.
 */
#include "gui/toolkit/scrollbar.h"

#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scroller.h"

namespace tessaro
{

struct scrollbar::scrollbar_imp {
    scroller* body = nullptr;
    scroll_button* back = nullptr;
    scroll_button* forward = nullptr;
    scroll_button* back_step = nullptr;
    scroll_button* forward_step = nullptr;
    bool auto_hide = true;
    int step = 1;
    boost::signals2::connection back_click;
    boost::signals2::connection forward_click;

    // The back arrow is usable above position 0 and the forward arrow below the last position.
    // When total does not exceed visible, total - visible is 0 or less, so the forward arrow is
    // disabled.
    void update_arrows()
    {
        back->set_enabled(body->position() > 0);
        forward->set_enabled(body->position() < body->total() - body->visible());
    }
};

scrollbar::scrollbar() : flexbar(bar_down), scrollbar_imp_(std::make_unique<scrollbar_imp>())
{
    scrollbar_imp& s = *scrollbar_imp_;
    // Adding order is layout order, so the step buttons come first and the arrows last.
    s.back_step = imp().add(new scroll_button);
    s.forward_step = imp().add(new scroll_button);
    s.body = imp().add(new scroller);
    s.back = imp().add(new scroll_button);
    s.forward = imp().add(new scroll_button);
    s.back_step->imp().set_visible(false);
    s.forward_step->imp().set_visible(false);
    set_flexible(s.body);
    s.body->connect_scrolled([this](int position) {
        scrollbar_imp_->update_arrows();
        repaint();
        scrolled(position);
    });
    s.back_step->connect_clicked([this] { stepped(-1); });
    s.forward_step->connect_clicked([this] { stepped(1); });
    set_step(1);
    s.update_arrows();
}

scrollbar::~scrollbar() = default;

void scrollbar::set_range(int total, int visible)
{
    scrollbar_imp& s = *scrollbar_imp_;
    const bool changed = total != s.body->total() || visible != s.body->visible();
    s.body->set_range(total, visible);
    // With auto-hide, total 100 and visible 40 shows the bar, while total 40 and visible 40 hides
    // it.
    if (s.auto_hide)
        imp().set_visible(visible < total);
    if (changed)
        s.update_arrows();
}

void scrollbar::set_position(int position)
{
    scrollbar_imp_->body->set_position(position);
}

int scrollbar::position() const
{
    return scrollbar_imp_->body->position();
}

void scrollbar::set_step(int units)
{
    scrollbar_imp& s = *scrollbar_imp_;
    s.step = units;
    // The old arrow handlers are dropped first; otherwise each call would add another handler and
    // one click would scroll several times.
    s.back_click.disconnect();
    s.forward_click.disconnect();
    s.back_click =
        s.back->connect_clicked([this] { scrollbar_imp_->body->scroll_by(-scrollbar_imp_->step); });
    s.forward_click =
        s.forward->connect_clicked([this] { scrollbar_imp_->body->scroll_by(scrollbar_imp_->step); });
}

int scrollbar::step() const
{
    return scrollbar_imp_->step;
}

void scrollbar::set_horizontal(bool horizontal)
{
    scrollbar_imp& s = *scrollbar_imp_;
    if (s.body->horizontal() == horizontal)
        return;
    s.body->set_horizontal(horizontal);
    set_arrangement(horizontal ? bar_right : bar_down);
    relayout();
}

bool scrollbar::horizontal() const
{
    return scrollbar_imp_->body->horizontal();
}

void scrollbar::set_auto_hide(bool auto_hide)
{
    scrollbar_imp_->auto_hide = auto_hide;
}

void scrollbar::arrange()
{
    flexbar::arrange();
    scrollbar_imp_->update_arrows();
}

void scrollbar::on_wheel(point, int steps)
{
    // This goes to the scroller's set_position directly, so the wheel moves by raw units, not by
    // the arrow step.
    scrollbar_imp_->body->set_position(scrollbar_imp_->body->position() + steps);
}

boost::signals2::connection scrollbar::connect_scrolled(std::function<void(int)> handler)
{
    return connect_kept(*this, scrolled, std::move(handler));
}

boost::signals2::connection scrollbar::connect_stepped(std::function<void(int)> handler)
{
    return connect_kept(*this, stepped, std::move(handler));
}

scroller& scrollbar::get_scroller() const
{
    return *scrollbar_imp_->body;
}

scroll_button& scrollbar::back_arrow() const
{
    return *scrollbar_imp_->back;
}

scroll_button& scrollbar::forward_arrow() const
{
    return *scrollbar_imp_->forward;
}

scroll_button& scrollbar::back_step() const
{
    return *scrollbar_imp_->back_step;
}

scroll_button& scrollbar::forward_step() const
{
    return *scrollbar_imp_->forward_step;
}

} // namespace tessaro
