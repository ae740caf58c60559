#include "gui/toolkit/dialog_imp.h"

#include "gui/toolkit/dialog_painter.h"

#include "gui/toolkit/file_drop_target.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/file_drag_source.h"
#include "platform/globals.h"
#include "platform/window_imp.h"

namespace tessaro
{

dialog_imp::dialog_imp(dialog& owner, widget* root)
    : ctrl_held([] { return is_control_down(); }), owner_(owner), root_(root ? &root->imp() : nullptr)
{
    kinds.assign(256, false);
    flags = dialog_needs_layout | dialog_needs_repaint;
    if (root_) {
        root_->set_flag(flag_focus, true);
        focus = root_;
    }
}

dialog_imp::~dialog_imp()
{
    // The tree outlives the dialog; it must not call back into it.
    if (root_)
        root_->clear_host();
}

canvas* dialog_imp::target_canvas() const
{
    return canvas_ ? canvas_ : static_cast<window&>(owner_).imp().get_canvas();
}

size dialog_imp::client_size() const
{
    return static_cast<const window&>(owner_).imp().content_size();
}

// ---- the frame: the three passes over the tree ----

void dialog_imp::run_frame()
{
    pass([this] {
        // Input the gate kept out came before this frame.
        run_held();
        const inside_tree frame(*this);
        if (on_tick)
            on_tick(owner_);
        deliver_changes();
        if (flags & dialog_needs_layout)
            layout();
        if (flags & dialog_needs_repaint)
            paint();
    });
}

void dialog_imp::deliver_changes()
{
    if (!(flags & dialog_changes_pending))
        return;
    pass([this] {
        // Kinds posted by the handlers of this pass wait for the next delivery.
        change_kinds delivered(256, false);
        delivered.swap(kinds);
        flags &= ~dialog_changes_pending;
        if (root_)
            root_->notify_tree(this, delivered);
    });
}

void dialog_imp::layout()
{
    // Cleared first: a widget that an arrange flags after its own place in the pass (a parent
    // told that its child measured itself, a tree shown by its sibling) keeps its request, and the
    // next frame lays it out.
    flags &= ~dialog_needs_layout;
    if (root_) {
        const size client = client_size();
        root_->layout_tree(this, rect(client.width, client.height, 0, 0));
        if (!pressed && !pressed_outside && pointer_inside)
            set_highlight(root_ ? root_->hit_test(pointer) : nullptr);
    }
}

void dialog_imp::paint_outside(canvas& c)
{
    // A window forced larger than its tree shows the background's fallback colour around it.
    const auto* backdrop = dynamic_cast<const dialog_painter*>(painter);
    const size tree = client_size();
    if (!backdrop || !backdrop->fallback || (c.width() <= tree.width && c.height() <= tree.height))
        return;
    const rect parts[2] = {
        rect(std::max(0, c.width() - tree.width), c.height(), tree.width, 0),
        rect(std::min(c.width(), tree.width), std::max(0, c.height() - tree.height), 0, tree.height)};
    for (const rect& part : parts)
        if (!part.is_empty()) {
            c.fill_rect(part, *backdrop->fallback, 255);
            if (!canvas_)
                c.blit_to_window(part);
        }
}

void dialog_imp::paint()
{
    canvas* c = target_canvas();
    if (root_ && c) {
        paint_outside(*c);
        root_->paint_tree(*c, dirty, false);
        if (!dirty.is_empty()) {
            if (!canvas_)
                c->blit_to_window(dirty);
            dirty = rect();
        }
    }
    flags &= ~dialog_needs_repaint;
}

void dialog_imp::fit_root()
{
    if (!root_)
        return;
    const size client = client_size();
    root_->set_size(client.width, client.height);
    root_->relayout();
    request(dialog_needs_layout | dialog_needs_repaint);
}

void dialog_imp::post_change(int kind)
{
    if (kind < 0 || kind >= int(kinds.size()))
        return;
    kinds[kind] = true;
    flags |= dialog_changes_pending;
}

std::size_t dialog_imp::enter_walk(widget_imp* w)
{
    walk_.push_back(w);
    return walk_.size() - 1;
}

// ---- widget states ----

void dialog_imp::forget_widget(widget_imp* w)
{
    if (highlight == w)
        highlight = nullptr;
    if (focus == w)
        focus = nullptr;
    if (pressed_outside == w)
        pressed_outside = nullptr;
    if (hovered == w)
        hovered = nullptr;
    if (drop_target == w)
        drop_target = nullptr;
    if (target_ == w)
        target_ = nullptr;
    if (source_ == w)
        source_ = nullptr;
    if (pressed == w) {
        press_area = w->clip();
        press_area_mode = mode;
        pressed = nullptr;
    }
    for (widget_imp*& entry : walk_)
        if (entry == w)
            entry = nullptr;
    if (root_ == w)
        root_ = nullptr;
}

void dialog_imp::set_highlight(widget_imp* w)
{
    if (w == highlight)
        return;
    if (highlight)
        highlight->repaint();
    if (w && w->has(flag_hover) && w->is_enabled()) {
        highlight = w;
        w->repaint();
    } else {
        highlight = nullptr;
    }
}

void dialog_imp::set_pressed(widget_imp* w)
{
    if (pressed)
        pressed->repaint();
    pressed = w;
    if (pressed)
        pressed->repaint();
}

void dialog_imp::focus_from(widget_imp* w)
{
    for (widget_imp* at = w; at; at = at->parent()) {
        if (at->has(flag_focus)) {
            if (focus)
                focus->repaint();
            focus = at;
            at->repaint();
            return;
        }
    }
}

point dialog_imp::relative(const widget_imp* w, point at)
{
    const point origin = w->absolute_position();
    return point(at.x - origin.x, at.y - origin.y);
}

// ---- file drag-out ----

bool dialog_imp::drag_file_out(const std::wstring& path)
{
    dragging_out = true;
    const drag_out_result result =
        drag_files_out(static_cast<window&>(owner_).imp().native_handle(), std::vector<std::wstring>{path});
    if (result == drag_out_result::failed) {
        // The press goes on; files dropped later are not ours.
        dragging_out = false;
        return false;
    }
    // The drag consumed the button release: the press ends here.
    if (pressed)
        pressed->repaint();
    pressed = nullptr;
    pressed_outside = nullptr;
    if (widget_imp* old = drop_target) {
        drop_target = nullptr;
        old->owner().drag_leave();
    }
    dragging = false;
    dragging_out = false;
    mode = press_none;
    press_area = rect();
    set_cursor_shape(0);
    return true;
}

// ---- input kept while the gate is closed ----

namespace
{

// Gives the window the point of the pointer event being run, for as long as it runs.
class input_point_scope
{
  public:
    input_point_scope(window_imp& w, std::optional<point> at) : w_(w), outer_(w.input_point())
    {
        w_.set_input_point(at);
    }
    ~input_point_scope() { w_.set_input_point(outer_); }
    input_point_scope(const input_point_scope&) = delete;
    input_point_scope& operator=(const input_point_scope&) = delete;

  private:
    window_imp& w_;
    std::optional<point> outer_;
};

} // namespace

bool dialog_imp::take_input(held_input event)
{
    if (!held_.empty()) {
        // Behind what waits already: all of it runs in order once the gate lets it in.
        hold(std::move(event));
        pass([this] { run_held(); });
        return false;
    }
    bool consumed = false;
    if (pass([&] { consumed = run_input(event); }))
        return consumed;
    hold(std::move(event));
    return false;
}

void dialog_imp::end_input()
{
    held_.clear();
    held_input end;
    end.kind = held_input::press_end;
    take_input(std::move(end));
}

void dialog_imp::hold(held_input event)
{
    // Read now: by the time the event runs the keys may be up again.
    event.control = is_control_down();
    event.shift = is_shift_down();
    event.alt = is_alt_down();
    const bool is_move = event.kind == held_input::pointer && event.mouse_kind == mouse_move;
    if (!held_.empty()) {
        held_input& last = held_.back();
        const bool last_move = last.kind == held_input::pointer && last.mouse_kind == mouse_move;
        if ((is_move && last_move) ||
            (event.kind == held_input::key_poll && last.kind == held_input::key_poll)) {
            last = std::move(event);
            return;
        }
    }
    const bool ends_press = event.kind == held_input::pointer &&
                            (event.mouse_kind == mouse_left_up || event.mouse_kind == mouse_middle_up ||
                             event.mouse_kind == mouse_right_up || event.mouse_kind == mouse_leave);
    if (held_.size() >= held_limit + (ends_press ? held_release_room : 0))
        return;
    held_.push_back(std::move(event));
}

void dialog_imp::run_held()
{
    if (depth_ > 0)
        return;
    while (!held_.empty()) {
        const held_input event = std::move(held_.front());
        held_.pop_front();
        const key_event_modifiers as_it_came(event.control, event.shift, event.alt);
        run_input(event);
    }
}

bool dialog_imp::run_input(const held_input& event)
{
    const inside_tree running(*this);
    switch (event.kind) {
    case held_input::pointer: {
        // A menu the event opens goes where the event came, however late a kept one runs. A leave
        // gives no client point.
        const input_point_scope place(static_cast<window&>(owner_).imp(),
                                      event.mouse_kind == mouse_leave ? std::nullopt
                                                                      : std::optional<point>(event.at));
        dispatch_mouse(event.mouse_kind, event.at, event.steps);
        return false;
    }
    case held_input::key_press:
        return dispatch_key(event.key);
    case held_input::key_poll:
        if (root_)
            root_->owner().on_key_state();
        return false;
    case held_input::activation:
        if (root_)
            root_->owner().on_activate();
        return false;
    case held_input::file_drop:
        drop_files(event.paths, event.at);
        return false;
    case held_input::press_end:
        cancel_press();
        return false;
    }
    return false;
}

void dialog_imp::drop_files(const std::vector<std::wstring>& paths, point at)
{
    widget_imp* hit = root_ ? root_->hit_test(at) : nullptr;
    for (widget_imp* w = hit; w; w = w->parent())
        if (auto* target = dynamic_cast<file_drop_target*>(&w->owner())) {
            if (target->take_files(paths)) {
                deliver_changes();
                return;
            }
        }
    if (on_drop)
        on_drop(owner_, paths);
}

// ---- keys ----

bool dialog_imp::dispatch_key(const key_event& key)
{
    bool consumed = false;
    if (focus)
        consumed = focus->owner().on_key(key);
    deliver_changes();
    return consumed;
}

} // namespace tessaro
