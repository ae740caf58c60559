/*
 * Forwards refreshes of the clips page to the implementation it creates and owns, and only for
 * clip or state changes.
 */
#include "gui/main/gui_patterns.h"

#include "app/change_kinds.h"
#include "gui/main/gui_patterns_imp.h"

namespace tessaro
{

gui_patterns::gui_patterns(instance* app) : flexbar(bar_down)
{
    imp_ = std::make_unique<gui_patterns_imp>(this, app);
}

gui_patterns::~gui_patterns() = default;

void gui_patterns::update(const change_kinds& kinds)
{
    if (kinds[change_clip] || kinds[change_states])
        imp_->refresh();
}

instance* gui_patterns::app() const
{
    return imp_->app;
}

} // namespace tessaro
