// Headless fixtures of the toolkit tests: a dialog whose window is never created (the tests feed
// it the window's mouse kinds), painting into an off-screen canvas, and a leaf widget that records
// what it is told.
#pragma once

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit_test
{

using namespace tessaro;

// What the probes saw, in order, as short texts ("a:4" = widget a, mouse kind 4).
struct journal {
    // Kept in arrival order, so tests compare whole sequences.
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
    void clear() { lines.clear(); }
    // The lines that contain the text.
    std::vector<std::string> with(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }
};

// A leaf widget that logs each callback as name:event into the journal when one is given; with a
// null journal it still counts layouts and records points.
class probe : public widget
{
  public:
    probe(journal* log, std::string name, int w = 0, int h = 0) : log_(log), name_(std::move(name))
    {
        set_size(w, h);
    }
    ~probe() override
    {
        // on_destroy lets a test see when the probe is deleted.
        if (on_destroy)
            on_destroy();
    }

    void arrange() override
    {
        // arranged counts every layout; arrange lines enter the journal only when log_arrange is
        // set.
        ++arranged;
        if (log_ && log_arrange)
            log_->add(name_ + ":arrange");
    }
    void paint(canvas&) override
    {
        if (log_)
            log_->add(name_ + ":paint");
    }
    void paint_over(canvas&) override
    {
        if (log_)
            log_->add(name_ + ":paint_over");
    }
    void on_visible(bool now) override
    {
        if (log_)
            log_->add(name_ + (now ? ":shown" : ":hidden"));
    }
    void on_mouse(int kind, point at) override
    {
        // The point is stored before logging, then the kind goes to mouse_handler if one is set.
        last_point = at;
        if (log_)
            log_->add(name_ + ":" + std::to_string(kind));
        if (mouse_handler)
            mouse_handler(kind);
    }
    bool on_key(const key_event& key) override
    {
        if (log_)
            log_->add(name_ + ":key");
        // Without consumes_keys the key goes to the widget's default handling, whose result is
        // returned.
        if (consumes_keys)
            return true;
        return widget::on_key(key);
    }
    void on_wheel(point at, int steps) override
    {
        if (log_)
            log_->add(name_ + ":wheel" + std::to_string(steps));
        // Without pass_wheel the wheel is only logged and goes no further.
        if (pass_wheel)
            widget::on_wheel(at, steps);
    }
    bool can_drop(widget*, point, bool copy) override
    {
        if (log_)
            log_->add(name_ + ":can_drop" + (copy ? "(copy)" : ""));
        return accepts_drops;
    }
    void drop(widget*, point, bool copy) override
    {
        if (log_)
            log_->add(name_ + ":drop" + (copy ? "(copy)" : ""));
        if (drop_handler)
            drop_handler();
    }
    void drag_leave() override
    {
        if (log_)
            log_->add(name_ + ":drag_leave");
    }
    void update(const change_kinds& kinds) override
    {
        // One line per set kind, by its index; update_handler then runs once, even if no kind is
        // set.
        for (int k = 0; k < int(kinds.size()); ++k)
            if (kinds[k] && log_)
                log_->add(name_ + ":update" + std::to_string(k));
        if (update_handler)
            update_handler();
    }

    journal* log_;
    std::string name_;
    int arranged = 0;
    bool log_arrange = false;
    bool consumes_keys = false;
    bool pass_wheel = false;
    bool accepts_drops = false;
    point last_point;
    std::function<void(int)> mouse_handler;
    std::function<void()> drop_handler;
    std::function<void()> update_handler;
    std::function<void()> on_destroy;
};

// A dialog over a window that is never created, painting into its own canvas.
struct headless {
    // Ties the root widget to a dialog that has no window, sized w by h.
    explicit headless(widget* root_widget, int w = 200, int h = 100)
        : root(root_widget), d(root_widget, [](dialog&) {}), target(size(w, h))
    {
        d.set_size(w, h);
        // The constructor body runs after all members are built, so the address of target is valid
        // here.
        d.imp().set_canvas(&target);
        // The dialog's ctrl state comes from the ctrl field, which a test can set.
        d.imp().ctrl_held = [this] { return ctrl; };
        // The size is sent once so the first frame lays out at w by h.
        d.on_size();
    }
    // The root is deleted here, before d and target are destroyed; tests must not delete it
    // themselves.
    ~headless() { delete root; }
    void frame() { d.imp().run_frame(); }
    void move(int x, int y) { d.on_mouse(mouse_move, point(x, y), 0); }
    void down(int x, int y) { d.on_mouse(mouse_left_down, point(x, y), 0); }
    void up(int x, int y) { d.on_mouse(mouse_left_up, point(x, y), 0); }
    void click(int x, int y)
    {
        // Moving first puts the pointer over the target before the press.
        move(x, y);
        down(x, y);
        up(x, y);
    }

    widget* root;
    dialog d;
    canvas target;
    bool ctrl = false;
};

} // namespace toolkit_test
