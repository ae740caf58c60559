#pragma once
// Makers of the in-app editor pages of the built-in components: the generic page
// of the gain, filter and MIDI thru, and the chord generator's page. The editing
// pages install them at start-up; until they do, create_editor gives null and
// the slot shows no in-app editor.
#include <functional>
#include <utility>

namespace tessaro
{

class host_interface;
class plugin_interface;
class plugin_chorder;
class widget;

class builtin_editors
{
  public:
    // slot is the host of the instance: the slot the page edits.
    using default_maker = std::function<widget*(host_interface* slot, plugin_interface* plugin)>;
    using chorder_maker = std::function<widget*(plugin_chorder* chorder)>;

    // GUI thread, before any slot asks for an editor.
    static void install(default_maker make_default, chorder_maker make_chorder);
    // Each maker alone, so that the pages that build them install them independently.
    static void install_default(default_maker make_default);
    // The chord generator's page goes with the chord generator: the disposer destroys it.
    static void install_chorder(chorder_maker make_chorder, std::function<void(widget*)> dispose);
    static void dispose_chorder(widget* page);
    // What is installed now (empty before the pages install theirs), for putting it back later.
    static default_maker current_default();
    static std::pair<chorder_maker, std::function<void(widget*)>> current_chorder();

    static widget* make_default(host_interface* slot, plugin_interface* plugin);
    static widget* make_chorder(plugin_chorder* chorder);
};

} // namespace tessaro
