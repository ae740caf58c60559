/*
 * Keeps the widget tree and runs the dialog's passes over it. A parent owns its children and
 * deletes their owning widgets when it removes them or is itself destroyed. Setters change a value
 * only when it differs, then flag the widget, and through host_ the dialog, for layout or repaint.
 * layout_tree sets host_, absolute positions and clips top-down and calls arrange on flagged
 * widgets. paint_tree then draws backdrop, background and widget, then the children, then the
 * overlay and foreground, while widening a dirty rect; notify_tree delivers updates even when
 * handlers delete widgets.
 */
#include "gui/toolkit/widget_imp.h"

#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget_painter.h"
#include "platform/canvas.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Raises wanted to the minimum, then lowers it to the maximum, where a maximum of 0 or less means
// no limit; e.g. wanted 50x10, minimum 20x20, maximum 40x0 gives 40x20.
size clamp_to(size wanted, size minimum, size maximum)
{
    int w = std::max(wanted.width, minimum.width);
    int h = std::max(wanted.height, minimum.height);
    if (maximum.width > 0)
        w = std::min(w, maximum.width);
    if (maximum.height > 0)
        h = std::min(h, maximum.height);
    // Negative results, possible when minimum and wanted are both negative, become zero.
    return size(std::max(w, 0), std::max(h, 0));
}

// The smallest rect holding both; an empty one counts as nothing.
rect union_of(const rect& a, const rect& b)
{
    if (a.is_empty())
        return b;
    if (b.is_empty())
        return a;
    // Edges held in 64 bits before narrowing; e.g. a at (0,0) 10x10 and b at (20,5) 5x10 give x 0,
    // y 0, width 25, height 15.
    const int64_t x = std::min(a.x, b.x);
    const int64_t y = std::min(a.y, b.y);
    const int64_t r = std::max(a.right(), b.right());
    const int64_t bottom = std::max(a.bottom(), b.bottom());
    return rect(int32_t(r - x), int32_t(bottom - y), int32_t(x), int32_t(y));
}

} // namespace

widget_imp::widget_imp(widget& owner) : owner_(owner) {}

widget_imp::~widget_imp()
{
    // Children first, each through its own destructor, in order of addition.
    std::vector<widget_imp*> doomed;
    // Swapping the list out and clearing every parent_ first means each child's destructor finds
    // no parent, so it neither erases from nor relayouts this dying widget while the loop runs.
    doomed.swap(children_);
    for (widget_imp* child : doomed)
        child->parent_ = nullptr;
    // Deletes the owning widget of each child rather than the widget_imp itself.
    for (widget_imp* child : doomed)
        delete &child->owner();
    // The host dialog drops its pointer to this widget before the memory goes.
    if (host_)
        host_->forget_widget(this);
    detach_from_parent();
    // Connections end before the kept guards are released.
    disconnect_all();
    kept_.clear();
}

void widget_imp::detach_from_parent()
{
    // A widget with no parent needs nothing done.
    if (!parent_)
        return;
    auto& siblings = parent_->children_;
    // Removes every entry for this widget; the parent is flagged because its content changed.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_->relayout();
    parent_ = nullptr;
}

widget* widget_imp::add_child(widget* child)
{
    // Null is ignored and returned as null.
    if (!child)
        return nullptr;
    widget_imp& c = child->imp();
    // Detaching first lets a widget move from another parent, or within this one, ending at the
    // back of the list.
    c.detach_from_parent();
    c.parent_ = this;
    children_.push_back(&c);
    relayout();
    // The child is flagged too, so the next layout pass arranges it under its new parent.
    c.relayout();
    return child;
}

void widget_imp::remove_child_at(int index)
{
    // An out-of-range index does nothing.
    if (index < 0 || index >= int(children_.size()))
        return;
    // The child unlinks itself as it is destroyed.
    delete &children_[index]->owner();
    relayout();
}

void widget_imp::clear_children()
{
    std::vector<widget_imp*> doomed;
    // Same pattern as the destructor: parents are cleared before deletion, so the layout flag is
    // set once at the end.
    doomed.swap(children_);
    for (widget_imp* child : doomed)
        child->parent_ = nullptr;
    for (widget_imp* child : doomed)
        delete &child->owner();
    relayout();
}

widget* widget_imp::release_child(widget* child)
{
    // Only a direct child is released; anything else returns null and changes nothing.
    if (!child || index_of_child(child) < 0)
        return nullptr;
    widget_imp& c = child->imp();
    // The host is forgotten for the whole subtree before detaching, so the dialog holds no pointer
    // into a subtree it no longer reaches; the caller now owns the widget.
    c.forget_host_tree();
    c.detach_from_parent();
    return child;
}

void widget_imp::forget_host_tree()
{
    if (host_)
        host_->forget_widget(this);
    host_ = nullptr;
    // Recurses so every descendant tells the host to forget it.
    for (widget_imp* child : children_)
        child->forget_host_tree();
}

int widget_imp::index_of_child(const widget* child) const
{
    // Compares owners, so the search is by widget, not by widget_imp.
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (&children_[i]->owner_ == child)
            return int(i);
    return -1;
}

void widget_imp::set_position(int x, int y)
{
    // Each geometry setter returns early on an equal value, so repeating a call flags nothing.
    if (position_ == point(x, y))
        return;
    position_ = point(x, y);
    relayout();
}

void widget_imp::set_offset(int x, int y)
{
    if (offset_ == point(x, y))
        return;
    offset_ = point(x, y);
    relayout();
}

void widget_imp::set_padding(int left, int right, int top, int bottom)
{
    const spacing4 p{left, right, top, bottom};
    if (padding_ == p)
        return;
    padding_ = p;
    relayout();
}

void widget_imp::set_margin(int left, int right, int top, int bottom)
{
    const spacing4 m{left, right, top, bottom};
    if (margin_ == m)
        return;
    margin_ = m;
    relayout();
}

size widget_imp::clamp_size(size wanted) const
{
    return clamp_to(wanted, min_, max_);
}

void widget_imp::set_size(int width, int height)
{
    // Clamped before the comparison; e.g. with minimum 20x20, set_size(10,50) stores 20x50.
    const size s = clamp_size(size(width, height));
    if (s == size_)
        return;
    size_ = s;
    relayout();
}

void widget_imp::set_min_size(int width, int height)
{
    const size s(width, height);
    if (s == min_)
        return;
    min_ = s;
    // Reapplying the stored size through set_size clamps it to the new limits, flagging only if it
    // changed; the size stored is the clamped one, so a limit later relaxed does not restore an
    // earlier wanted size.
    set_size(size_.width, size_.height);
}

void widget_imp::set_max_size(int width, int height)
{
    const size s(width, height);
    if (s == max_)
        return;
    max_ = s;
    set_size(size_.width, size_.height);
}

void widget_imp::set_flag(unsigned flag, bool on)
{
    // Every bit in flag is set or cleared together, and nothing is flagged for layout or repaint.
    flags_ = on ? flags_ | flag : flags_ & ~flag;
}

void widget_imp::set_visible(bool visible)
{
    if (is_visible() == visible)
        return;
    set_flag(flag_visible, visible);
    // The owner hears of the change before the parent and widget are flagged.
    owner_.on_visible(visible);
    // Visibility changes the parent's layout, so the parent is flagged as well.
    relayout_parent();
}

void widget_imp::set_shown(bool shown)
{
    if (is_shown() == shown)
        return;
    set_flag(flag_shown, shown);
    relayout_parent();
}

void widget_imp::set_enabled(bool enabled)
{
    // The widget's own bit decides: under a disabled parent the effective state is always off,
    // and comparing with it would leave the own bit cleared for good.
    if (has(flag_enabled) == enabled)
        return;
    set_flag(flag_enabled, enabled);
    relayout_parent();
}

void widget_imp::set_selected(bool selected)
{
    if (is_selected() == selected)
        return;
    set_flag(flag_selected, selected);
    // Selection changes only the look, so a repaint is enough.
    repaint();
}

void widget_imp::relayout()
{
    // Without a host, which the first layout or notify pass sets, the flags stay local and the
    // next layout pass picks them up.
    if (host_)
        host_->request(dialog_needs_layout | dialog_needs_repaint);
    flags_ |= flag_needs_layout | flag_needs_repaint;
}

void widget_imp::repaint()
{
    if (host_)
        host_->request(dialog_needs_repaint);
    flags_ |= flag_needs_repaint;
}

void widget_imp::relayout_parent()
{
    if (parent_)
        parent_->relayout();
    relayout();
}

void widget_imp::set_background(widget_painter* painter)
{
    // Compared by pointer only; painters are not owned.
    if (background_ == painter)
        return;
    background_ = painter;
    repaint();
}

void widget_imp::set_foreground(widget_painter* painter)
{
    if (foreground_ == painter)
        return;
    foreground_ = painter;
    repaint();
}

void widget_imp::add_connection(boost::signals2::connection connection)
{
    connections_.push_back(std::move(connection));
}

void widget_imp::disconnect_all()
{
    for (auto& c : connections_)
        c.disconnect();
    connections_.clear();
}

void widget_imp::layout_tree(dialog_imp* host, const rect& parent_clip)
{
    // A widget that is not visible clears its layout flag and skips its subtree, whose host_,
    // absolute_ and clip_ keep their values from an earlier pass.
    if (!is_visible()) {
        flags_ &= ~flag_needs_layout;
        return;
    }
    host_ = host;
    if (parent_) {
        const point pa = parent_->absolute_;
        // Parent's absolute position plus its padding and offset plus own position; e.g. parent at
        // (100,50), padding left 4 top 2, offset (0,-10), position (10,20) gives (114,62).
        absolute_ = point(pa.x + parent_->padding_.left + position_.x + parent_->offset_.x,
                          pa.y + parent_->padding_.top + position_.y + parent_->offset_.y);
        // The parent has already been laid out in this pass, so its effective enabled state
        // carries down the whole subtree.
        set_flag(flag_parent_enabled, parent_->is_enabled());
    } else {
        // The root is placed at its offset alone.
        absolute_ = offset_;
    }
    // Own rect cut to the parent's inner clip; it is empty when the widget lies wholly outside.
    clip_ = rect::intersection(rect(size_.width, size_.height, absolute_.x, absolute_.y), parent_clip);
    if (flags_ & flag_needs_layout)
        owner_.arrange();
    // Cleared before the children run: a child that flags this widget (it measured itself) has it
    // arranged again in the next pass instead of losing the flag.
    flags_ &= ~flag_needs_layout;
    // The padded content box, cut to the clip, bounds every child.
    rect inner(size_.width - padding_.left - padding_.right, size_.height - padding_.top - padding_.bottom,
               absolute_.x + padding_.left, absolute_.y + padding_.top);
    inner = rect::intersection(inner, clip_);
    // By index: arrange may have rebuilt the children, and nothing here deletes one.
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->layout_tree(host, inner);
}

void widget_imp::paint_tree(canvas& target, rect& dirty, bool force, bool backdrop_shown)
{
    // A hidden or fully clipped widget clears its repaint flag without visiting its children,
    // whose flags stay set.
    if (clip_.is_empty() || !is_visible() || !is_shown()) {
        flags_ &= ~flag_needs_repaint;
        return;
    }
    // A widget that draws forces all its children to draw, since their area was painted over.
    const bool draws = force || (flags_ & flag_needs_repaint) != 0;
    // Whether the dialog's backdrop is all this widget's clip shows once it has painted itself.
    bool backdrop_kept = false;
    if (draws) {
        dirty = union_of(dirty, clip_);
        target.set_clip(clip_);
        target.set_origin(absolute_);
        widget_painter* backdrop = host_ ? host_->painter : nullptr;
        const bool by_place = backdrop && backdrop->paints_by_place(owner_);
        // The backdrop is left out only when the caller says the clip already shows it and this
        // painter paints by place.
        if (backdrop && !(backdrop_shown && by_place))
            backdrop->paint(owner_, target);
        // Counting drawing calls tells whether the background painter or the widget drew anything
        // over the backdrop.
        const uint64_t calls = target.drawing_calls();
        if (background_)
            background_->paint(owner_, target);
        owner_.paint(target);
        backdrop_kept = by_place && target.drawing_calls() == calls;
        target.clear_clip();
        target.set_origin(point(0, 0));
    }
    // One rect around the children that drew: a later child outside it still has the backdrop.
    rect drawn;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        widget_imp* child = children_[i];
        // Without a kept backdrop, no child is told that it shows one.
        if (!backdrop_kept) {
            child->paint_tree(target, dirty, draws);
            continue;
        }
        const uint64_t calls = target.drawing_calls();
        // A child is told the backdrop shows only if no earlier sibling that drew overlaps its
        // clip.
        child->paint_tree(target, dirty, draws, rect::intersection(drawn, child->clip_).is_empty());
        if (target.drawing_calls() != calls)
            drawn = union_of(drawn, child->clip_);
    }
    // The overlay and foreground go on top of the children.
    if (draws) {
        target.set_clip(clip_);
        target.set_origin(absolute_);
        owner_.paint_over(target);
        if (foreground_)
            foreground_->paint(owner_, target);
        target.clear_clip();
        target.set_origin(point(0, 0));
    }
    flags_ &= ~flag_needs_repaint;
}

void widget_imp::notify_tree(dialog_imp* host, const change_kinds& kinds)
{
    // Sets the host here as well, so update handlers see it before any layout pass.
    host_ = host;
    // The walk notices when an update handler deletes this widget (or an ancestor), and children
    // go by index, so that a handler that deletes or adds children does not break it.
    const std::size_t walk = host->enter_walk(this);
    owner_.update(kinds);
    for (std::size_t i = 0; host->still_alive(walk) && i < children_.size();) {
        widget_imp* child = children_[i];
        child->notify_tree(host, kinds);
        // A child that deleted itself closed the gap; its successor now has its index.
        if (host->still_alive(walk) && i < children_.size() && children_[i] == child)
            ++i;
    }
    // Pairs with enter_walk above.
    host->leave_walk();
}

widget_imp* widget_imp::hit_test(point at)
{
    if (!is_visible() || !is_shown() || clip_.is_empty())
        return nullptr;
    // Half-open test: the right and bottom edges of the clip are outside.
    if (at.x < clip_.x || at.y < clip_.y || at.x >= clip_.right() || at.y >= clip_.bottom())
        return nullptr;
    // Children are tried last to first, so one painted later, on top, wins.
    for (std::size_t i = children_.size(); i-- > 0;)
        if (widget_imp* hit = children_[i]->hit_test(at))
            return hit;
    return this;
}

void widget_imp::clear_host()
{
    // Clears pointers only, without the forget_widget calls that forget_host_tree makes.
    host_ = nullptr;
    for (widget_imp* child : children_)
        child->clear_host();
}

} // namespace tessaro
