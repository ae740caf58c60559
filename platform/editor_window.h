// A top-level window whose client area belongs to another program's code: a hosted plug-in draws
// its editor into it through the window id. The window is transient for an owner window when one
// is given, keeps a fixed client size that only the program changes, ticks at a fixed period, turns
// the window manager's close and the Escape key into a close request and passes every other key it
// receives on to the owner window.
#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessaro
{

class editor_window
{
  public:
    struct callbacks {
        std::function<void()> tick;
        // The user asked to close the window; the owner may delete the window object here.
        std::function<void()> close_request;
    };

    explicit editor_window(callbacks calls);
    // Destroys the system window.
    ~editor_window();
    editor_window(const editor_window&) = delete;
    editor_window& operator=(const editor_window&) = delete;

    // Creates the window unmapped, its frame's top-left corner at the screen position, transient for
    // owner when owner is not 0, and waits until the server has made it, so that another connection
    // may use the id at once. The class name names the window's kind to the window manager. False
    // when no display can be opened or the server refused the window.
    bool create(const std::wstring& title, const std::string& class_name, point position, size client,
                uintptr_t owner);
    // The system window's id; 0 while there is none.
    uintptr_t handle() const { return handle_; }
    // The client size last given; a window cannot be smaller than 1 x 1 on the screen.
    size client_size() const { return client_; }
    void set_client_size(size client);
    void show();
    bool is_visible() const { return handle_ != 0 && visible_; }
    // The window's rectangle on the screen including the window manager's frame.
    rect screen_rect() const;
    // Calls the tick every period_ms while events are handled.
    void start_timer(int period_ms);
    void destroy();

    // Handles waiting window events and due timers for at most max_wait_ms; for callers that run
    // no message loop of their own.
    static void pump_events(int max_wait_ms);
    // Whether pump_events(0) would handle anything now (events, a due timer); it waits for
    // nothing. For callers that make the pass somewhere dear only when there is work.
    static bool work_waiting();

  private:
    struct native;
    friend struct native;

    callbacks calls_;
    uintptr_t handle_ = 0;
    uintptr_t owner_ = 0;
    size client_;
    bool visible_ = false;
    std::unique_ptr<native> native_;
};

} // namespace tessaro
