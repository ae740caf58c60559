#pragma once
// The maker of a hosted VST 2 plug-in's in-app page. The core includes no page: the editing pages
// install the maker at start-up, and until they do create_editor gives null.
#include <functional>

namespace tessaro
{

class plugin_vst;
class widget;

class vst_page_maker
{
  public:
    using maker = std::function<widget*(plugin_vst* plugin)>;

    // GUI thread, before any slot asks for an editor.
    static void install(maker make);
    // The maker installed now (empty before the pages install theirs), for putting it back later.
    static maker current();
    static widget* make(plugin_vst* plugin);
};

} // namespace tessaro

namespace tessaro
{

class plugin_interface;

// The parameter pages made for plug-ins, so that a page still held by nobody else goes when its
// plug-in is released. A page leaves the list when it is destroyed, so a page that its slot
// deleted first is not disposed of again.
class plugin_pages
{
  public:
    using disposer = std::function<void(widget* page)>;

    // GUI thread: the page was made for the plug-in; dispose destroys it when the plug-in goes.
    static void add(plugin_interface* plugin, widget* page, disposer dispose);
    // The page is being destroyed.
    static void forget(widget* page);
    // Before the plug-in is deleted (any thread): disposes of its pages still listed.
    static void release(plugin_interface* plugin);
};

} // namespace tessaro
