/*
 * Forwards the window's operations to the dialog record. Pointer, key, key-poll, activation and
 * file-drop events become held_input records handed to take_input, so the gate may run them now or
 * keep them. The setters store handlers and the painter in the record, and repaint the root where
 * the look changes. Timer, resize and redraw each run one frame. On destruction, kept input is
 * dropped, and then either the closed handler runs or the root and the dialog delete themselves.
 */
#include "gui/toolkit/dialog.h"

#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/window_imp.h"

namespace tessaro
{

dialog::dialog(widget* root, closed_handler on_closed) : imp_(std::make_unique<dialog_imp>(*this, root))
{
    imp_->on_closed = std::move(on_closed);
}

dialog::~dialog() = default;

void dialog::show()
{
    window_imp& w = window::imp();
    if (widget_imp* root = imp_->root()) {
        // An embedded window keeps its place, and only its size follows the root.
        if (!w.embedded())
            w.set_position(root->position().x, root->position().y);
        w.set_size(root->get_size().width, root->get_size().height);
        root->relayout();
    }
    w.set_kind(1);
    w.show();
    imp_->shown = true;
}

bool dialog::is_shown() const
{
    return imp_->shown;
}

void dialog::set_close_handler(close_handler handler)
{
    imp_->on_close = std::move(handler);
}

void dialog::set_tick_handler(tick_handler handler)
{
    imp_->on_tick = std::move(handler);
}

void dialog::set_drop_handler(drop_handler handler)
{
    imp_->on_drop = std::move(handler);
}

void dialog::set_gate(gate_handler gate)
{
    imp_->gate = std::move(gate);
}

void dialog::post_change(int kind)
{
    imp_->post_change(kind);
}

void dialog::post_changes(const change_flags& kinds)
{
    // Each set kind goes through post_change, so out-of-range kinds are dropped as for a single
    // post.
    kinds.for_each([this](int kind) { imp_->post_change(kind); });
}

void dialog::redraw()
{
    if (widget_imp* root = imp_->root())
        root->repaint();
    // The widget repaint flags the root, and the request makes run_frame's paint pass run as well.
    imp_->request(dialog_needs_repaint);
    imp_->run_frame();
}

void dialog::set_dialog_painter(widget_painter* painter)
{
    imp_->painter = painter;
    if (widget_imp* root = imp_->root())
        root->repaint();
}

widget_painter* dialog::get_dialog_painter() const
{
    return imp_->painter;
}

void dialog::set_background_index(int index)
{
    imp_->background_index = index;
    if (widget_imp* root = imp_->root())
        root->repaint();
}

int dialog::background_index() const
{
    return imp_->background_index;
}

widget* dialog::root() const
{
    // Null once forget_widget has cleared the record's root, for example after the root widget was
    // deleted.
    return imp_->root() ? &imp_->root()->owner() : nullptr;
}

void dialog::on_timer()
{
    imp_->run_frame();
}

void dialog::on_size()
{
    imp_->fit_root();
    imp_->run_frame();
}

void dialog::on_mouse(int kind, point at, int steps)
{
    held_input event;
    event.kind = held_input::pointer;
    event.mouse_kind = kind;
    event.at = at;
    event.steps = steps;
    imp_->take_input(std::move(event));
}

bool dialog::on_key(const key_event& key)
{
    held_input event;
    event.kind = held_input::key_press;
    event.key = key;
    return imp_->take_input(std::move(event));
}

void dialog::on_key_state()
{
    held_input event;
    event.kind = held_input::key_poll;
    imp_->take_input(std::move(event));
}

bool dialog::may_close()
{
    // With no close handler, closing is always allowed.
    if (!imp_->on_close)
        return true;
    // No kept input runs inside the close question (its save dialog redraws the window).
    const dialog_imp::inside_tree asking(*imp_);
    return imp_->on_close(*this);
}

void dialog::on_destroyed()
{
    imp_->shown = false;
    // Input kept for the window dies with it: the next window shown does not run it.
    imp_->end_input();
    // The closed handler takes over ownership of the root and the dialog, and nothing here touches
    // them afterwards.
    if (imp_->on_closed) {
        imp_->on_closed(*this);
        return;
    }
    widget* root_widget = root();
    // The root is deleted first, while the record still exists to take its widgets' forget_widget
    // calls. After delete this, no member may be used.
    delete root_widget;
    delete this;
}

void dialog::on_activate()
{
    // Activation flags the whole frame for layout and repaint before the activation event reaches
    // the root.
    imp_->request(dialog_needs_layout | dialog_needs_repaint);
    held_input event;
    event.kind = held_input::activation;
    imp_->take_input(std::move(event));
}

void dialog::on_cancel_mode()
{
    imp_->end_input();
}

void dialog::on_drop_files(const std::vector<std::wstring>& paths)
{
    // Files from this window's own drag-out are ignored; drag_file_out sets dragging_out for the
    // length of that drag.
    if (imp_->dragging_out)
        return;
    held_input event;
    event.kind = held_input::file_drop;
    event.at = window::imp().drop_point();
    event.paths = paths;
    imp_->take_input(std::move(event));
}

} // namespace tessaro
