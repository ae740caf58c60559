/*
 * Keeps one installed maker for each kind of in-app editor page, plus a disposer for the chord
 * generator's page, in function-local statics. The install calls replace them, the make calls run
 * the installed maker or give null while none is installed, and the current calls return copies,
 * so a caller can later put the earlier ones back through the install calls.
 */
#include "core/plugins/builtin_editors.h"

namespace tessaro
{

namespace
{

// Constructed on the first call, so an install made before any other use still finds the object
// ready.
builtin_editors::default_maker& default_page()
{
    static builtin_editors::default_maker maker;
    return maker;
}

builtin_editors::chorder_maker& chorder_page()
{
    static builtin_editors::chorder_maker maker;
    return maker;
}

std::function<void(widget*)>& chorder_disposer()
{
    static std::function<void(widget*)> dispose;
    return dispose;
}

} // namespace

void builtin_editors::install(default_maker make_default, chorder_maker make_chorder)
{
    default_page() = std::move(make_default);
    chorder_page() = std::move(make_chorder);
}

void builtin_editors::install_default(default_maker make_default)
{
    default_page() = std::move(make_default);
}

void builtin_editors::install_chorder(chorder_maker make_chorder, std::function<void(widget*)> dispose)
{
    chorder_page() = std::move(make_chorder);
    chorder_disposer() = std::move(dispose);
}

void builtin_editors::dispose_chorder(widget* page)
{
    // A null page or an empty disposer does nothing, and the page is left as it is.
    if (page && chorder_disposer())
        chorder_disposer()(page);
}

builtin_editors::default_maker builtin_editors::current_default()
{
    return default_page();
}

std::pair<builtin_editors::chorder_maker, std::function<void(widget*)>> builtin_editors::current_chorder()
{
    return {chorder_page(), chorder_disposer()};
}

widget* builtin_editors::make_default(host_interface* slot, plugin_interface* plugin)
{
    return default_page() ? default_page()(slot, plugin) : nullptr;
}

widget* builtin_editors::make_chorder(plugin_chorder* chorder)
{
    return chorder_page() ? chorder_page()(chorder) : nullptr;
}

} // namespace tessaro
