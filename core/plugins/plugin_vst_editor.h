#pragma once
// The window of a hosted VST 2 effect's own editor: a top-level window transient for the main
// window, into which the effect opens its editor. The window keeps its client area at the editor's
// size, gives the editor idle time every 40 ms, passes keys the editor leaves to the main window and
// reports the user's close request (the window manager's close, Escape) to the slot's callback.
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tessaro
{

class editor_window;
class host_interface;
class plugin_vst;
class plugin_vst_environment;
class slot_handle;

class plugin_vst_editor
{
  public:
    // The slot may delete the window inside the callback; nothing touches it afterwards.
    using close_callback = std::function<void(plugin_vst_editor&)>;

    static constexpr int idle_period_ms = 40;

    // Creates the window for the slot's instance into owner; owner stays empty when the slot holds
    // no hosted VST 2 instance or no window can be made. parent is the main window's id (0: none).
    static void create(std::unique_ptr<plugin_vst_editor>& owner, uintptr_t parent, slot_handle* slot,
                       point position, close_callback on_close);
    plugin_vst_editor(uintptr_t parent, slot_handle* slot, point position, close_callback on_close);
    // Closes the effect's editor, then destroys the window.
    ~plugin_vst_editor();
    plugin_vst_editor(const plugin_vst_editor&) = delete;
    plugin_vst_editor& operator=(const plugin_vst_editor&) = delete;

    // Whether the window exists with the effect's editor in it.
    bool is_open() const;
    // The effect asked for a client area of this size (audioMasterSizeWindow).
    void resize(size client);
    // Follows the editor's own rectangle when it differs from the client area.
    void fit_to_editor();
    // effEditIdle.
    void idle();
    rect screen_rect() const;
    uintptr_t window_handle() const;

    // One class name for the process's editor windows.
    static const std::string& window_class();
    // GUI thread: effEditIdle to every open editor of the environment's adapters.
    static void idle_all(const plugin_vst_environment* environment);
    // Any thread: the effect hosted by this slot asks for a client area of this size. Applied at
    // once on the GUI thread, else at the window's next tick.
    static void request_size(const host_interface* host, size client);
    // The adapter is closing its effect: its open editor closes first, and the window object stays
    // inert until its owner deletes it.
    static void detach(plugin_vst* adapter);

  private:
    void tick();
    void on_close_request();
    void close_editor();

    plugin_vst* adapter = nullptr;
    close_callback on_close;
    std::unique_ptr<editor_window> window;
    bool editor_opened = false;
    std::thread::id gui_thread = std::this_thread::get_id();
    std::atomic<bool> size_pending{false};
    std::atomic<int> pending_width{0}, pending_height{0};
};

} // namespace tessaro
