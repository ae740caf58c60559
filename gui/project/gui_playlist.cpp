#include "gui/project/gui_playlist.h"

#include "gui/project/gui_playlist_imp.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

gui_playlist::gui_playlist(instance* app) : flexbar(bar_down), app_(app)
{
    imp_ = std::make_unique<gui_playlist_imp>(this, app);
    imp_->build();
}

// The children (lanes and ruler among them) go first: they reach the record while they die.
gui_playlist::~gui_playlist()
{
    imp().clear_children();
}

void gui_playlist::update(const change_kinds& kinds)
{
    imp_->refresh(kinds);
}

} // namespace tessaro
