/*
 * Builds the librarian page as a downward bar whose content lives in gui_manager_imp. The page
 * refreshes when an update's change kinds include the librarian flag.
 */
#include "gui/project/gui_manager.h"

#include "app/change_kinds.h"
#include "gui/project/gui_manager_imp.h"

namespace tessaro
{

gui_manager::gui_manager(instance* app)
    : flexbar(bar_down), imp_(std::make_unique<gui_manager_imp>(this, app))
{
}

gui_manager::~gui_manager() = default;

instance* gui_manager::app() const
{
    return imp_->app;
}

void gui_manager::update(const change_kinds& kinds)
{
    if (std::size_t(change_librarian) < kinds.size() && kinds[change_librarian])
        imp_->refresh();
}

} // namespace tessaro
