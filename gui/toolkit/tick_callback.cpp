/*
 * Ties a timer callback's life to a widget: the widget keeps a registration object, and destroying
 * that object removes the callback by the widget's address.
 */
#include "gui/toolkit/tick_callback.h"

#include "app/instance.h"
#include "gui/toolkit/widget.h"
#include "gui/toolkit/widget_imp.h"

#include <cstdint>
#include <memory>

namespace tessaro
{

namespace
{

struct tick_registration {
    instance& app;
    uintptr_t key;
    ~tick_registration() { app.remove_timer_callback(key); }
};

} // namespace

void add_tick_callback(widget& owner, instance& app, std::function<void()> callback)
{
    const auto key = reinterpret_cast<uintptr_t>(&owner);
    // The key argument passed by the timer is ignored; the callback takes no arguments.
    app.add_timer_callback(key, [callback = std::move(callback)](uintptr_t) { callback(); });
    owner.imp().keep(std::shared_ptr<tick_registration>(new tick_registration{app, key}));
}

} // namespace tessaro
