// One window of the program: a fixed-size top-level window, or a child of a host's window in the
// plug-in build. It keeps its position, size and title before the system window exists, creates it
// on demand, owns its canvas, ticks every 40 ms and reports pointer, key and drop events through the
// virtual operations below.
#pragma once

#include "platform/geometry.h"
#include "platform/key_event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class window_imp;

// The pointer events given to window::on_mouse.
enum window_mouse_kind : int {
    mouse_move = 0,
    mouse_enter = 1,
    mouse_leave = 2,
    mouse_left_down = 3,
    mouse_left_up = 4,
    mouse_left_double = 5,
    mouse_middle_down = 6,
    mouse_middle_up = 7,
    mouse_middle_double = 8,
    mouse_right_down = 9,
    mouse_right_up = 10,
    mouse_right_double = 11,
    mouse_wheel = 12,
};

// The wheel steps of an X pointer button: 4 (a notch away from the user) gives -1, 5 gives +1,
// any other button 0.
int wheel_steps_of_button(unsigned button);

// On the GUI thread: whether a modal box, dialog or menu holds the input of the program's windows,
// which drop pointer and key events until it has ended.
bool modal_holds_input();

class window
{
  public:
    window();
    virtual ~window();
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    virtual void on_timer() {}
    virtual void on_move() {}
    virtual void on_size() {}
    // The point is in client coordinates, except for mouse_leave, which gives the screen position.
    // Wheel steps: one notch away from the user is -1.
    virtual void on_mouse(int /*kind*/, point /*at*/, int /*steps*/) {}
    // Returns whether the key was consumed.
    virtual bool on_key(const key_event& /*key*/) { return false; }
    virtual void on_key_state() {}
    virtual bool may_close() { return true; }
    // Called after the system window is gone; an owner may delete the window object here.
    virtual void on_destroyed() {}
    virtual void on_activate() {}
    // A modal dialog or menu has taken the input, or the window was hidden (unmapped): the press,
    // capture or drag under way ends here without a click, since its button release will not reach
    // this window.
    virtual void on_cancel_mode() {}
    virtual void on_drop_files(const std::vector<std::wstring>& /*paths*/) {}

    // Destroys the window when may_close allows it.
    void close();
    point get_position();
    // Before creation the size applies at once; afterwards at the next timer tick.
    void set_size(int width, int height);
    bool is_visible() const;

    void show_message(const std::wstring& caption, const std::wstring& text);
    bool ask_yes_no(const std::wstring& caption, const std::wstring& text);
    // File dialogs: filters are "name|pattern" pairs joined by "|"; empty results mean cancelled.
    std::wstring ask_save_file(const std::wstring& folder, const std::wstring& title,
                               const std::wstring& filter, const std::wstring& extension,
                               const std::wstring& file_name);
    std::wstring ask_open_file(const std::wstring& folder, const std::wstring& title,
                               const std::wstring& filter, const std::wstring& extension);
    // Dialog 1 asks for one line, dialog 2 for several; a cancel gives "IDCANCEL".
    std::wstring ask_text(const std::wstring& title, const std::wstring& text, int dialog);

    // Plug-in build: before creation, makes the window a child of the host's window and installs the
    // callback told of every new client size.
    void embed(uintptr_t host_window, std::function<void(size)> size_callback);

    window_imp& imp() { return *imp_; }
    const window_imp& imp() const { return *imp_; }

  private:
    std::unique_ptr<window_imp> imp_;
};

} // namespace tessaro
