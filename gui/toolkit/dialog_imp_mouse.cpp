// The dialog's routing of the window's pointer events into widget mouse kinds, drags and drops.
// A handler may delete any widget, so every widget is reached through a field that forget_widget
// clears (target_, source_, pressed, ...) and read again after each call.
#include "gui/toolkit/dialog_imp.h"

#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"

#include <cstdlib>

namespace tessaro
{

namespace
{

// A left press becomes a drag once the pointer moves 3 pixels on either axis. For example, a press
// at (10,10) and a move to (12,13) starts one, because 3 >= 3.
constexpr int drag_threshold = 3;
constexpr int cursor_arrow = 0;
constexpr int cursor_move = 9;
constexpr int cursor_copy = 10;

bool inside(const rect& r, point at)
{
    // An empty rectangle contains no point, and the right and bottom edges are outside it.
    return !r.is_empty() && at.x >= r.x && at.y >= r.y && at.x < r.right() && at.y < r.bottom();
}

void show_drag_cursor(bool copy)
{
    // The drag cursor replaces only the plain arrow. A shape some other code set stays as it is.
    if (globals::get().cursor_kind == cursor_arrow)
        show_cursor_shape(copy ? cursor_copy : cursor_move);
}

} // namespace

void dialog_imp::dispatch_mouse(int kind, point at, int steps)
{
    target_ = nullptr;
    // Enter and leave neither move the stored pointer nor hit-test, so target_ stays null for
    // them.
    if (kind != mouse_enter && kind != mouse_leave) {
        pointer = at;
        pointer_inside = true;
        // Events that came before this one in the same batch (a wheel that scrolled a list) may
        // have changed the tree since the last frame: the hit test sees their result.
        if (flags & dialog_needs_layout)
            layout();
        target_ = root_ ? root_->hit_test(at) : nullptr;
        // A widget rebuilt where the pressed one was (a list row) takes over the press.
        if (target_ && !pressed && inside(press_area, at)) {
            // This is set directly, without set_pressed's repaint, and the mode comes back from
            // the press area's mode. A rebuilt row under the old press then gets the release.
            pressed = target_;
            mode = press_area_mode;
        }
    }
    switch (kind) {
    case mouse_enter:
        pointer_inside = true;
        // hovered is cleared before the exit call, so a handler that deletes widgets finds no
        // stale hover.
        if (widget_imp* left = hovered) {
            hovered = nullptr;
            left->owner().on_mouse(mouse_exited, point(0, 0));
        }
        set_highlight(nullptr);
        pressed_outside = nullptr;
        break;
    case mouse_leave:
        pointer_inside = false;
        set_highlight(nullptr);
        // Leaving ends the press mode. A later button-up then matches no mode and runs only
        // end_press, with no click or outside kind.
        mode = press_none;
        break;
    case mouse_move:
        move(at);
        break;
    case mouse_left_down:
    case mouse_left_double:
        // A fresh left press on a widget clears drag state left over from an earlier press.
        if (target_ && mode == press_none)
            dragging = false;
        press(at, flag_left, press_left, mouse_left_press, mouse_left_double_click,
              kind == mouse_left_double);
        break;
    case mouse_middle_down:
    case mouse_middle_double:
        press(at, flag_middle, press_middle, mouse_middle_press, mouse_middle_double_click,
              kind == mouse_middle_double);
        break;
    case mouse_right_down:
    case mouse_right_double:
        press(at, flag_right, press_right, mouse_right_press, mouse_right_double_click,
              kind == mouse_right_double);
        break;
    case mouse_left_up:
        // Only the button that started the press counts. For example, after a right press, a left
        // up runs just end_press.
        if (pressed && mode == press_left)
            release_left(at);
        end_press();
        dragging_out = false;
        break;
    case mouse_middle_up:
        if (pressed && mode == press_middle)
            release_other(at, mouse_middle_click, mouse_middle_outside);
        end_press();
        break;
    case mouse_right_up:
        if (pressed && mode == press_right)
            release_other(at, mouse_right_click, mouse_right_outside);
        end_press();
        break;
    case mouse_wheel:
        // The wheel goes only to an unpressed tree, so scrolling during a press reaches no widget.
        if (target_ && !pressed && !pressed_outside)
            target_->owner().on_wheel(relative(target_, at), steps);
        break;
    default:
        break;
    }
    // The per-dispatch pointers are cleared, then kinds posted by the handlers are delivered at
    // once.
    target_ = nullptr;
    source_ = nullptr;
    deliver_changes();
}

void dialog_imp::move(point at)
{
    // The old widget gets its exit before the new one gets its enter.
    if (!target_ || target_ != hovered) {
        if (widget_imp* left = hovered) {
            hovered = nullptr;
            left->owner().on_mouse(mouse_exited, point(0, 0));
        }
        if (target_)
            target_->owner().on_mouse(mouse_entered, point(0, 0));
        hovered = target_;
    }
    if (target_)
        target_->owner().on_mouse(mouse_moved, relative(target_, at));
    if (pressed) {
        // pressed_outside marks that the pointer has left the pressed widget. Moving back onto it
        // clears the mark. Both changes repaint so the pressed look can follow.
        if (target_ && target_ == pressed_outside) {
            pressed_outside->repaint();
            pressed_outside = nullptr;
        } else if (target_ != pressed && !pressed_outside) {
            pressed_outside = pressed;
            pressed->repaint();
        }
        // pressed is read again, since the move handlers above may have deleted it.
        if (pressed && mode == press_left)
            pressed->owner().on_mouse(mouse_left_drag, relative(pressed, at));
        else if (pressed && mode == press_right)
            pressed->owner().on_mouse(mouse_right_drag, relative(pressed, at));
    }
    const bool drag_source = pressed && mode == press_left && pressed->has(flag_drag);
    if (drag_source && !dragging &&
        (std::abs(at.x - press_point.x) >= drag_threshold ||
         std::abs(at.y - press_point.y) >= drag_threshold)) {
        // Copying needs both the widget's copy flag and Ctrl held at the moment the threshold is
        // crossed. It is not re-read during the drag.
        drag_copies = pressed->has(flag_drag_copy) && ctrl_held && ctrl_held();
        show_drag_cursor(drag_copies);
        dragging = true;
    }
    // Only a drag that passed the threshold is offered to drop targets.
    if (drag_source && dragging && pressed && target_ && target_ != pressed) {
        // target_ is read again after can_drop, since that handler may delete it.
        if (target_->owner().can_drop(&pressed->owner(), relative(target_, at), drag_copies) && target_) {
            if (drop_target && drop_target != target_) {
                widget_imp* old = drop_target;
                drop_target = nullptr;
                old->owner().drag_leave();
            }
            if (target_) {
                set_highlight(target_);
                drop_target = target_;
                show_drag_cursor(drag_copies);
            }
            // Returning skips the reset below, so the accepted drop target keeps its highlight.
            return;
        }
    }
    // While a widget is pressed, no hover highlight is shown.
    set_highlight(pressed ? nullptr : target_);
    if (widget_imp* old = drop_target) {
        drop_target = nullptr;
        old->owner().drag_leave();
    }
}

void dialog_imp::press(point at, unsigned button_flag, int new_mode, int press_kind, int double_kind,
                       bool is_double)
{
    // A second button during a press is ignored.
    if (!target_ || mode != press_none)
        return;
    focus_from(target_);
    // A disabled widget, or one without this button's flag, still takes focus but gets no press.
    if (!target_ || !target_->is_enabled() || !target_->has(button_flag))
        return;
    set_highlight(nullptr);
    set_pressed(target_);
    mode = new_mode;
    press_point = at;
    target_->owner().on_mouse(press_kind, relative(target_, at));
    // The double kind follows the press kind unless the press handler deleted the target.
    if (is_double && target_)
        target_->owner().on_mouse(double_kind, relative(target_, at));
}

void dialog_imp::release_left(point at)
{
    // source_ holds the released widget so forget_widget can clear it if a handler deletes it.
    source_ = pressed;
    source_->repaint();
    pressed = nullptr;
    set_highlight(target_);
    // A click needs the release over the pressed widget itself.
    if (target_ && target_ == source_) {
        source_->owner().on_mouse(mouse_left_click, relative(source_, at));
    } else {
        // Only a drag that passed the threshold drops; a short slip onto a neighbour does not.
        if (target_ && dragging && source_->has(flag_drag)) {
            const point rel = relative(target_, at);
            if (target_->owner().can_drop(&source_->owner(), rel, drag_copies) && target_ && source_)
                target_->owner().drop(&source_->owner(), rel, drag_copies);
        }
        // The source gets its outside kind even after a drop, unless the drop deleted it.
        if (source_)
            source_->owner().on_mouse(mouse_left_outside, point(0, 0));
    }
    pressed_outside = nullptr;
    drop_target = nullptr;
    dragging = false;
}

void dialog_imp::release_other(point at, int kind_over, int kind_outside)
{
    source_ = pressed;
    source_->repaint();
    pressed = nullptr;
    if (target_ && target_ == source_)
        source_->owner().on_mouse(kind_over, relative(source_, at));
    else
        source_->owner().on_mouse(kind_outside, point(0, 0));
    pressed_outside = nullptr;
}

void dialog_imp::cancel_press()
{
    // The mode is read before it is cleared, so the outside kind matches the button held. A
    // pressed widget with no mode gets only a repaint.
    const int was = mode;
    mode = press_none;
    press_area = rect();
    pressed_outside = nullptr;
    dragging = false;
    if (widget_imp* old = drop_target) {
        drop_target = nullptr;
        old->owner().drag_leave();
    }
    // Read again: the leave handler may have deleted the pressed widget.
    if (widget_imp* held = pressed) {
        pressed = nullptr;
        held->repaint();
        const int kind = was == press_left     ? mouse_left_outside
                         : was == press_middle ? mouse_middle_outside
                         : was == press_right  ? mouse_right_outside
                                               : -1;
        if (kind >= 0)
            held->owner().on_mouse(kind, point(0, 0));
    }
    set_cursor_shape(cursor_arrow);
}

void dialog_imp::end_press()
{
    mode = press_none;
    set_cursor_shape(cursor_arrow);
    // With the press area cleared, no rebuilt widget takes over a finished press.
    press_area = rect();
}

} // namespace tessaro
