#include "gui/edit/gui_pattern.h"

#include "app/change_kinds.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/toolkit/tabs.h"

namespace tessaro
{

gui_pattern::gui_pattern(instance* app) : flexbar(bar_down)
{
    imp_ = std::make_unique<gui_pattern_imp>(this, app);
    imp_->build();
}

gui_pattern::~gui_pattern() = default;

void gui_pattern::arrange()
{
    flexbar::arrange();
    // The scroll ranges follow the views' sizes. The views are laid out after this, inside the
    // mode pages, so the pages' size, set just now, tells first (the first time the page shows).
    const size pages = imp_->pages->get_size();
    const size roll = imp_->roll->get_size(), drums = imp_->drum_bar->get_size();
    if (pages != last_pages_size || roll != last_roll_size || drums != last_drum_size) {
        last_pages_size = pages;
        last_roll_size = roll;
        last_drum_size = drums;
        imp_->post(change_clip_editor);
    }
}

void gui_pattern::update(const change_kinds& kinds)
{
    if (kinds[change_clip] || kinds[change_clip_editor])
        imp_->refresh();
}

bool gui_pattern::handle_key(const key_event& key)
{
    return imp_->handle_key(key);
}

instance* gui_pattern::app() const
{
    return imp_->app;
}

} // namespace tessaro
