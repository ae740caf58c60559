#include "core/plugins/builtin_editors.h"

namespace tessaro
{

namespace
{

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

} // namespace

void builtin_editors::install(default_maker make_default, chorder_maker make_chorder)
{
    default_page() = std::move(make_default);
    chorder_page() = std::move(make_chorder);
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
