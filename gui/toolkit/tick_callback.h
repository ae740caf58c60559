// Per-tick work of a widget (time rulers, the transport bar): the application object calls it
// on every GUI tick until the widget dies.
#pragma once

#include <functional>

namespace tessaro
{

class instance;
class widget;

// Registers the function under the widget's address; it is removed when the widget is destroyed.
// The instance must outlive the widget (the main window is destroyed before the instance).
void add_tick_callback(widget& owner, instance& app, std::function<void()> callback);

} // namespace tessaro
