#pragma once
// The listener for incoming controller changes while a parameter learns its
// controller. The GUI thread installs and replaces it while the audio thread offers
// it events, so the listener is handed over through an atomic pointer: the audio
// thread takes it out for the call and puts it back, and a listener it drops or
// that was replaced meanwhile is freed later on the GUI thread, never in a block.
// Installing waits until a call in progress has returned, so whatever the old
// listener refers to may be destroyed as soon as install returns.
#include "core/model/midi_event.h"

#include <atomic>
#include <functional>

namespace tessaro
{

class controller_listener
{
  public:
    using function = std::function<bool(const midi_event&)>;

    controller_listener() = default;
    ~controller_listener();
    controller_listener(const controller_listener&) = delete;
    controller_listener& operator=(const controller_listener&) = delete;

    // GUI thread: replaces the listener; an empty function removes it.
    void install(function listener);
    // GUI thread: frees the listeners the audio thread has let go.
    void collect();
    bool installed() const { return current.load() != nullptr; }

    // Audio thread: offers a controller change. True when the listener took it; the
    // listener is then dropped.
    bool offer(const midi_event& event);

  private:
    struct node {
        function call;
        node* next = nullptr;
    };

    void retire(node* n);
    // Stands in current while the audio thread holds the listener.
    node* taken() { return &taken_marker; }

    node taken_marker;
    std::atomic<bool> calling{false};
    std::atomic<node*> current{nullptr};
    std::atomic<node*> retired{nullptr};
};

} // namespace tessaro
