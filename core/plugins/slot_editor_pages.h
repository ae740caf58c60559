#pragma once
// Deletion of the in-app editor pages that slots own. A slot keeps the page its plug-in made and
// deletes it when it lets go of the plug-in, before the plug-in goes. Pages are widgets, which the
// core does not know: the user interface installs the deleter. Without one a page is left alone.
#include <functional>

namespace tessaro
{

class instance;
class widget;

class slot_editor_pages
{
  public:
    // Any thread: the deleter hands the page to the GUI thread when it is called elsewhere.
    using deleter = std::function<void(widget* page, instance* application)>;

    // GUI thread, before any slot makes a page.
    static void install(deleter remove);
    static bool installed();
    // The deleter installed now, for putting it back later.
    static deleter current();
    static void dispose(widget* page, instance* application);
};

} // namespace tessaro
