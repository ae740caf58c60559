#include "gui/main/gui_trackbar.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/main/gui_trackbar_imp.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/scroll_button.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"

#include <algorithm>

namespace tessaro
{

gui_trackbar_imp::gui_trackbar_imp(gui_trackbar* owner_, instance* app_) : owner(owner_), app(app_)
{
    const int u = skin_unit();
    owner->set_arrangement(bar_down);
    owner->set_min_size(3 * u, 3 * u);
    owner->set_spacing(u);

    auto* row = owner->imp().add(new flexbar(bar_right));
    row->set_min_size(3 * u, 3 * u);
    row->set_spacing(u);
    owner->set_flexible(row);
    for (int k = 0; k < strip_count; ++k)
        strips.push_back(row->imp().add(new gui_track(app)));

    auto* scroll_row = owner->imp().add(new flexbar(bar_right));
    scroll_row->set_min_size(3 * u, 3 * u);
    scroll = scroll_row->imp().add(new scrollbar);
    style_scrollbar(scroll, 1, false);
    scroll->back_arrow().imp().set_visible(false);
    scroll->forward_arrow().imp().set_visible(false);
    scroller& body = scroll->get_scroller();
    body.set_background(nullptr);
    body.set_thumb_image(get_skin_images(118), {});
    body.set_fixed_thumb(72);
    scroll->set_auto_hide(false);
    scroll->set_range(project_imp::track_count, strip_count);
    scroll_row->set_flexible(scroll);
    scroll->connect_scrolled([this](int p) { scrolled(p); });

    owner->set_width(row->measure());
    owner->set_height(strips.front()->height() + u + 3 * u);

    // The GUI tick hands the strip meters their levels through this hook.
    instance_imp& a = *app->imp;
    if (!a.gui_hooks.meter_levels)
        a.gui_hooks.meter_levels = [](meter& m, float left, float right) { m.set_levels(left, right); };
    if (a.project) {
        scroll->set_position(a.project->first_visible_track);
        refresh_strips();
    }
}

gui_trackbar_imp::~gui_trackbar_imp()
{
    instance_imp& a = *app->imp;
    for (int k = 0; k < strip_count; ++k)
        a.feedback.set_strip_meter(k, nullptr);
}

void gui_trackbar_imp::refresh_strips()
{
    project_imp* p = app->imp->project.get();
    if (!p)
        return;
    for (int k = 0; k < strip_count; ++k)
        strips[std::size_t(k)]->imp_track().set_track(p->first_visible_track + k);
}

void gui_trackbar_imp::scrolled(int position)
{
    project_imp* p = app->imp->project.get();
    if (!p)
        return;
    position = std::clamp(position, 0, project_imp::track_count - strip_count);
    if (position != p->first_visible_track)
        p->first_visible_track = position;
    refresh_strips();
}

gui_trackbar::gui_trackbar(instance* app) : imp_(std::make_unique<gui_trackbar_imp>(this, app)) {}

gui_trackbar::~gui_trackbar() = default;

void gui_trackbar::on_wheel(point, int steps)
{
    const project_imp* p = imp_->app->imp->project.get();
    if (!p)
        return;
    const int by = imp_->app->imp->ctrl_held() ? steps * 4 : steps;
    imp_->scroll->set_position(p->first_visible_track + by);
}

void gui_trackbar::update(const change_kinds& kinds)
{
    if (!kinds[change_track] && !kinds[change_slot])
        return;
    imp_->refresh_strips();
    const project_imp* p = imp_->app->imp->project.get();
    if (!p)
        return;
    // A loaded project brings its own first visible track.
    imp_->scroll->set_position(p->first_visible_track);
    const int current = p->current_track_index;
    const int first = p->first_visible_track;
    if (current < first)
        imp_->scroll->set_position(current);
    else if (current >= first + gui_trackbar_imp::strip_count)
        imp_->scroll->set_position(current - gui_trackbar_imp::strip_count + 1);
}

} // namespace tessaro
