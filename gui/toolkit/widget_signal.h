// The toolkit's one signal mechanism: Boost.Signals2, with the slot list kept alive through an
// emission, so that a handler may delete the widget that emits (a button that closes its page).
// Widgets keep the connections they make (connect_kept) so that they end with the widget.
#pragma once

#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>

namespace tessaro
{

template <class Signature> class widget_signal;

template <class... Args> class widget_signal<void(Args...)>
{
  public:
    using handler = std::function<void(Args...)>;

    // Most widgets' signals are never connected: the slot list is made by the first connect.
    widget_signal() = default;
    widget_signal(const widget_signal&) = delete;
    widget_signal& operator=(const widget_signal&) = delete;

    boost::signals2::connection connect(handler h)
    {
        if (!impl_)
            impl_ = std::make_shared<boost::signals2::signal<void(Args...)>>();
        // With the sanitizers GCC 12 warns that an ungrouped slot's group number, which Boost
        // leaves unset and never reads, may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        return impl_->connect(std::move(h));
#pragma GCC diagnostic pop
    }
    void operator()(Args... args) const
    {
        if (const auto keep = impl_)
            (*keep)(args...);
    }
    bool empty() const { return !impl_ || impl_->empty(); }
    std::size_t slot_count() const { return impl_ ? impl_->num_slots() : 0; }

  private:
    std::shared_ptr<boost::signals2::signal<void(Args...)>> impl_;
};

// Connects the handler and keeps the connection in the widget, which ends it when destroyed.
template <class Signature, class Handler>
boost::signals2::connection connect_kept(widget& keeper, widget_signal<Signature>& s, Handler&& h)
{
    boost::signals2::connection c = s.connect(std::forward<Handler>(h));
    keeper.imp().add_connection(c);
    return c;
}

} // namespace tessaro
