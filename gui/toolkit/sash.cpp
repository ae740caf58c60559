/*
 * Resizes a target widget by dragging. A left press records the target's size and the screen
 * position of the pointer. Each later drag sets the size to the start size plus the pointer's
 * travel along the edge's axis, then asks the flexbar, if any, to relayout. The position is read
 * through the pointer_on_screen member, which is set at construction to call screen_pointer.
 */
#include "gui/toolkit/sash.h"

#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/screen_pointer.h"

namespace tessaro
{

namespace
{

// Shapes passed to set_cursor_shape for horizontal and vertical edges.
constexpr int cursor_west_east = 4;
constexpr int cursor_north_south = 5;

} // namespace

struct sash::sash_imp {
    widget* target = nullptr;
    flexbar* relayout = nullptr;
    int edge = sash_right;
    int start_width = 0;
    int start_height = 0;
    point start;
};

sash::sash() : pointer_on_screen([] { return screen_pointer(); }), sash_imp_(std::make_unique<sash_imp>()) {}

sash::~sash() = default;

void sash::set_target(widget* target)
{
    sash_imp_->target = target;
}

void sash::set_relayout(flexbar* container)
{
    sash_imp_->relayout = container;
}

void sash::set_edge(int edge)
{
    sash_imp_->edge = edge;
}

widget* sash::target() const
{
    return sash_imp_->target;
}

int sash::edge() const
{
    return sash_imp_->edge;
}

void sash::on_mouse(int kind, point)
{
    sash_imp& s = *sash_imp_;
    if (!s.target)
        return;
    const widget_imp& t = s.target->imp();
    // A target that is neither visible nor shown ignores all events.
    if (!t.is_visible() && !t.is_shown())
        return;
    if (kind == mouse_left_press) {
        s.start_width = s.target->width();
        s.start_height = s.target->height();
        // The event's own point is ignored; travel is measured in screen coordinates from the
        // press.
        s.start = pointer_on_screen();
    } else if (kind == mouse_left_drag) {
        const point now = pointer_on_screen();
        const int dx = now.x - s.start.x;
        const int dy = now.y - s.start.y;
        // A drag with no travel changes nothing, not even the layout.
        if (dx != 0 || dy != 0) {
            switch (s.edge) {
            case sash_right:
                s.target->set_size(s.start_width + dx, s.start_height);
                break;
            case sash_bottom:
                s.target->set_size(s.start_width, s.start_height + dy);
                break;
            // Left and top edges subtract the travel: dragging the left edge 10 pixels left (dx
            // -10) widens the target by 10. Any edge value other than right, bottom or left is
            // treated as top. Sizes are not clamped here.
            case sash_left:
                s.target->set_size(s.start_width - dx, s.start_height);
                break;
            default:
                s.target->set_size(s.start_width, s.start_height - dy);
                break;
            }
            if (s.relayout)
                s.relayout->relayout();
        }
    } else {
        // Other kinds return without touching the cursor shape.
        return;
    }
    // Both press and drag set the shape: west-east for left and right edges, north-south
    // otherwise.
    set_cursor_shape(s.edge == sash_right || s.edge == sash_left ? cursor_west_east : cursor_north_south);
}

} // namespace tessaro
