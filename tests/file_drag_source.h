// Another program's window holding a file: its widget drags the file out over XDND once the
// pointer leaves the window with the button held. The window runs its own message loop while a
// driver thread works the pointer with xdotool.
#pragma once

#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_imp.h"
#include "xvfb_support.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaro::test
{

class file_drag_source : public widget
{
  public:
    explicit file_drag_source(std::wstring path) : path_(std::move(path))
    {
        imp().set_flag(flag_left | flag_drag, true);
    }
    void on_mouse(int kind, point at) override
    {
        dialog* d = get_dialog();
        if (kind != mouse_left_drag || !d || dragging)
            return;
        const point p(at.x + imp().absolute_position().x, at.y + imp().absolute_position().y);
        if (p.x >= 0 && p.y >= 0 && p.x < d->root()->width() && p.y < d->root()->height())
            return;
        dragging = true;
        results.push_back(d->imp().drag_file_out(path_));
        d->imp().dispatch_mouse(mouse_move, point(5, 5), 0);
        dragging = false;
        ++drags_ended;
    }
    // What each drag returned; read once the window's loop has ended.
    std::vector<bool> results;
    std::atomic<int> drags_ended{0};

  private:
    std::wstring path_;
    bool dragging = false;
};

struct drag_outcome {
    std::vector<bool> results;
    bool press_ended = false;
};

// Shows the source window (titled, placed and sized as given) and runs its message loop while
// the driver steps work the pointer (given the source widget and the window's id); the loop ends
// when they return.
template <class driver_steps>
drag_outcome drag_from_source(const std::wstring& path, const std::wstring& title, point at, size extent,
                              driver_steps steps)
{
    drag_outcome outcome;
    widget* root = new widget;
    auto* source = root->imp().add(new file_drag_source(path));
    source->set_size(extent.width, extent.height);
    root->set_size(extent.width, extent.height);
    root->imp().set_position(at.x, at.y);
    {
        dialog d(root, [](dialog&) {});
        static_cast<window&>(d).imp().set_title(title);
        std::atomic<bool> done{false};
        d.set_tick_handler([&done](dialog& dlg) {
            if (done)
                dlg.close();
        });
        d.show();
        std::thread driver([&] {
            const std::string id = xvfb::wait_for_window(to_utf8(title), 60000);
            if (!id.empty())
                steps(*source, id);
            done = true;
        });
        run_message_loop();
        driver.join();
        outcome.results = source->results;
        outcome.press_ended = d.imp().pressed == nullptr;
    }
    delete root;
    return outcome;
}

} // namespace tessaro::test
