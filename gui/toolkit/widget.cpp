/*
 * Forwards the public widget operations to its widget_imp, which is created with a back reference
 * to the widget. Keys and wheel steps not handled here bubble up the parent chain. The pressed,
 * hovered and focused states are read from the hosting dialog's fields.
 */
#include "gui/toolkit/widget.h"

#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

widget::widget() : imp_(std::make_unique<widget_imp>(*this)) {}

widget::~widget() = default;

bool widget::on_key(const key_event& key)
{
    widget_imp* up = imp_->parent();
    return up ? up->owner().on_key(key) : false;
}

void widget::on_wheel(point at, int steps)
{
    // At the root, the wheel steps are dropped.
    if (widget_imp* up = imp_->parent())
        up->owner().on_wheel(at, steps);
}

dialog* widget::get_dialog() const
{
    return imp_->host() ? &imp_->host()->owner() : nullptr;
}

widget* widget::child_at(int index) const
{
    return &imp_->children().at(index)->owner();
}

int widget::child_count() const
{
    return int(imp_->children().size());
}

widget* widget::parent() const
{
    return imp_->parent() ? &imp_->parent()->owner() : nullptr;
}

void widget::set_size(int width, int height)
{
    imp_->set_size(width, height);
}

void widget::set_width(int width)
{
    // Each one-axis setter keeps the other axis at its current size.
    imp_->set_size(width, imp_->get_size().height);
}

void widget::set_height(int height)
{
    imp_->set_size(imp_->get_size().width, height);
}

void widget::set_min_size(int width, int height)
{
    imp_->set_min_size(width, height);
}

void widget::set_max_size(int width, int height)
{
    imp_->set_max_size(width, height);
}

int widget::width() const
{
    return imp_->get_size().width;
}

int widget::height() const
{
    return imp_->get_size().height;
}

size widget::get_size() const
{
    return imp_->get_size();
}

size widget::min_size() const
{
    return imp_->min_size();
}

size widget::max_size() const
{
    return imp_->max_size();
}

void widget::set_vertical_offset(int y)
{
    // Only the vertical offset is set; the horizontal one is always 0.
    imp_->set_offset(0, y);
}

void widget::relayout()
{
    imp_->relayout();
}

void widget::repaint()
{
    imp_->repaint();
}

void widget::set_enabled(bool enabled)
{
    imp_->set_enabled(enabled);
}

bool widget::is_enabled() const
{
    return imp_->is_enabled();
}

void widget::set_selected(bool selected)
{
    imp_->set_selected(selected);
}

void widget::toggle_selected()
{
    imp_->set_selected(!imp_->is_selected());
}

bool widget::is_selected() const
{
    return imp_->is_selected();
}

bool widget::is_pressed() const
{
    const dialog_imp* d = imp_->host();
    // A widget outside any dialog, or one that is not the widget the button went down on, is never
    // pressed.
    if (!d || d->pressed != imp_.get())
        return false;
    // While the pointer is outside, only a drag source stays pressed.
    return d->pressed_outside != imp_.get() || imp_->has(flag_drag);
}

bool widget::is_hovered() const
{
    const dialog_imp* d = imp_->host();
    // Hover and focus live on the dialog, so a widget with no host reports false for both.
    return d && d->highlight == imp_.get();
}

bool widget::is_focused() const
{
    const dialog_imp* d = imp_->host();
    return d && d->focus == imp_.get();
}

void widget::set_background(widget_painter* painter)
{
    imp_->set_background(painter);
}

void widget::set_foreground(widget_painter* painter)
{
    imp_->set_foreground(painter);
}

} // namespace tessaro
