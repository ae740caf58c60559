// A dialog without a system window for widget tests: the tree paints into an off-screen canvas and
// the test feeds the dialog the window's mouse kinds and keys directly.
#pragma once

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/solid_painter.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/window.h"

#include <cstring>
#include <memory>

namespace tessaro::test
{

class widget_harness
{
  public:
    widget_harness(int width, int height) : canvas_(size(width, height))
    {
        root = new widget;
        root->set_size(width, height);
        dlg = std::make_unique<dialog>(root, [](dialog&) {});
        dlg->set_size(width, height);
        dlg->imp().set_canvas(&canvas_);
        dlg->imp().ctrl_held = [this] { return ctrl; };
        // Every widget first shows black behind it, so stale pixels cannot pass for drawing.
        dlg->set_dialog_painter(&black_);
        // The first layout pass makes the dialog the host of the tree.
        dlg->imp().request(dialog_needs_layout | dialog_needs_repaint);
        frame();
    }
    ~widget_harness()
    {
        dlg.reset();
        delete root;
    }

    // Adds the widget to the root at that place and size, and lays it out.
    template <class W> W* add(W* w, int x, int y, int width, int height)
    {
        root->imp().add_child(w);
        w->imp().set_position(x, y);
        w->set_size(width, height);
        frame();
        return w;
    }

    void frame() { dlg->imp().run_frame(); }
    void mouse(int kind, point at)
    {
        dlg->imp().dispatch_mouse(kind, at, 0);
        frame();
    }
    void move(point at) { mouse(mouse_move, at); }
    void wheel(point at, int steps)
    {
        dlg->imp().dispatch_mouse(mouse_wheel, at, steps);
        frame();
    }
    // One notch as the window gives X pointer button 4 (wheel up) or 5 (wheel down).
    void wheel_button(point at, unsigned button) { wheel(at, wheel_steps_of_button(button)); }
    // A left press at one point, drags through the others, release at the last.
    void left_drag(point from, std::initializer_list<point> path)
    {
        move(from);
        mouse(mouse_left_down, from);
        point last = from;
        for (point p : path) {
            move(p);
            last = p;
        }
        mouse(mouse_left_up, last);
    }
    bool key(int kind, int code)
    {
        key_event k;
        k.kind = kind;
        k.code = code;
        return dlg->imp().dispatch_key(k);
    }
    // Repaints the whole tree.
    void paint_all()
    {
        root->repaint();
        frame();
    }

    // The pixel at device coordinates as 0xRRGGBB.
    uint32_t pixel(int x, int y) const
    {
        const uint8_t* p = canvas_.pixels() + std::size_t(y) * canvas_.stride() + std::size_t(x) * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    canvas& target() { return canvas_; }

    widget* root = nullptr;
    std::unique_ptr<dialog> dlg;
    bool ctrl = false;

  private:
    canvas canvas_;
    solid_painter black_{colour(0)};
};

// An opaque single-colour bitmap (colour 0xRRGGBB).
inline bitmap solid_bitmap(int width, int height, uint32_t rgb)
{
    bitmap b;
    b.allocate(width, height, false);
    uint8_t* p = b.bits();
    for (int i = 0; i < width * height; ++i, p += 4) {
        p[0] = uint8_t(rgb);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb >> 16);
        p[3] = 255;
    }
    return b;
}

// An image set whose entries are single colours (0 leaves an entry unloaded).
inline std::unique_ptr<image_set> solid_set(int width, int height, std::initializer_list<uint32_t> entries,
                                            bool sliced = false)
{
    auto set = std::make_unique<image_set>(sliced, insets{});
    int entry = 0;
    for (uint32_t rgb : entries) {
        if (rgb)
            set->set_image(entry, solid_bitmap(width, height, rgb));
        ++entry;
    }
    return set;
}

} // namespace tessaro::test
