// The private record of a window: its stored geometry and title, the system window and its canvas,
// and the translation of the system's events into the window's operations.
#pragma once

#include "platform/geometry.h"
#include "platform/key_event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class canvas;
class message_box;
class window;

class window_imp
{
  public:
    explicit window_imp(window& owner);
    ~window_imp();
    window_imp(const window_imp&) = delete;
    window_imp& operator=(const window_imp&) = delete;

    window& owner() { return owner_; }

    // 0 until the window is shown, 1 afterwards.
    int kind() const { return kind_; }
    void set_kind(int kind) { kind_ = kind; }

    point position() const { return position_; }
    size client_size() const { return size_; }
    // The size the program gave the window (its size hints); the client area differs only while
    // something forced the window to another size.
    size content_size() const { return embedded_ ? size_ : wanted_size_; }
    size pending_size() const { return pending_size_; }
    const std::wstring& title() const { return title_; }
    void set_title(const std::wstring& title);
    bool embedded() const { return embedded_; }
    bool exists() const { return handle_ != 0; }
    // The system window's id (0 while there is none).
    uintptr_t native_handle() const { return handle_; }
    // The drawing surface; null while the window has no client area.
    canvas* get_canvas() { return canvas_.get(); }
    // Whether the pointer is inside the window, and where it was last reported.
    bool tracking() const { return tracking_; }
    point last_pointer() const { return last_pointer_; }
    // Where files dragged from another program were last over the window (client coordinates).
    point drop_point() const { return drop_point_; }
    // The client point of the pointer event the owner is running, set while it runs: a menu the
    // event opens goes there, not where the pointer is by then (an event kept while the window
    // waited runs long after it came). The first menu takes it; a menu opened from that menu's
    // choice goes to the pointer.
    void set_input_point(std::optional<point> at) { input_point_ = at; }
    std::optional<point> input_point() const { return input_point_; }
    std::optional<point> take_input_point() { return std::exchange(input_point_, std::nullopt); }
    // The screen position of a client point; none while the system window does not exist.
    std::optional<point> to_screen(point client) const;

    void set_size(int width, int height);
    // After creation the window moves at once (an embedded one relative to its parent).
    void set_position(int x, int y);
    point get_position();
    void embed(uintptr_t host_window, std::function<void(size)> size_callback);

    // Creates the system window (no effect when it exists or no display can be opened).
    bool create_window();
    // Maps the window, creating it first when needed.
    void show();
    bool is_visible() const;
    // Destroys the system window; the destruction steps run at once.
    void destroy();

    // The steps the event translation runs; public for the owner and for the message loop.
    void resize(size client);
    void on_move(point at);
    // Destroys the window when may_close allows it; ignored while a close question or another
    // modal dialog is open.
    void on_close_request();
    void on_timer();
    void on_destroyed();
    // One key press: the key-down step and then the character step. Returns whether either was
    // consumed. character is the Latin-1 text of the key (0 when it has none).
    bool translate_key_press(unsigned long keysym, int character, bool control, bool alt);

    void show_message(const std::wstring& caption, const std::wstring& text);
    bool ask_yes_no(const std::wstring& caption, const std::wstring& text);
    // 1 yes, 2 cancel, 0 no.
    int ask_yes_no_cancel(const std::wstring& caption, const std::wstring& text);
    std::wstring ask_save_file(const std::wstring& folder, const std::wstring& title,
                               const std::wstring& filter, const std::wstring& extension,
                               const std::wstring& file_name);
    std::wstring ask_open_file(const std::wstring& folder, const std::wstring& title,
                               const std::wstring& filter, const std::wstring& extension);
    bool ask_folder(const std::wstring& start, const std::wstring& title, std::wstring& path);
    std::wstring ask_text(const std::wstring& title, const std::wstring& text, int dialog);

    // A window in another program's frame runs on that program's thread (a plug-in's editor in its
    // host), which a loop of ours must never hold: a box that only informs stands open over it,
    // kept here until it is answered or the window goes. A box of the same words replaces the one
    // still open. Null is ignored.
    void keep_box(std::unique_ptr<message_box> box);

    // True when a top-level window of the program exists and is shown (the message loop needs one).
    // Any thread: the worker and the audio thread ask it too.
    static bool any_visible_top_level();
    // GUI thread, after a window came, showed, hid or went: counts the shown top-level windows.
    static void count_shown();
    // The window a dialog of another program (zenity) is placed over and belongs to: the given
    // window, or with none given the one in another program's frame (the plug-in's editor), when
    // that is a window in another program's frame; else 0, and the dialog stands where it opens.
    static uintptr_t dialog_owner(uintptr_t given);
    // The program's window with that system id; null when there is none.
    static window_imp* with_handle(uintptr_t handle);

  private:
    struct native;
    friend struct native;
    point drop_point_;
    std::optional<point> input_point_;

    window& owner_;
    int kind_ = 0;
    point position_;
    size size_{800, 600};
    size pending_size_;
    size wanted_size_{800, 600};
    std::wstring title_;
    std::function<void(size)> size_callback_;
    std::unique_ptr<canvas> canvas_;
    bool tracking_ = false;
    point last_pointer_{-1, -1};
    bool embedded_ = false;
    point screen_position_;
    uintptr_t handle_ = 0;
    uintptr_t parent_ = 0;
    bool visible_ = false;
    bool tearing_down_ = false;
    bool closing_ = false;
    std::vector<std::unique_ptr<message_box>> kept_boxes_;
    std::unique_ptr<native> native_;
};

} // namespace tessaro
