/*
 * Builds the info page from top to bottom: a header row with the selected About label, then a
 * topic row of eight clickable labels and a version label that takes the spare width. Below them
 * come a skin picture and a tabs view of eight skin pictures, which takes the page's spare height.
 * A topic click switches both the shown picture and which label is selected. Clicking the first
 * picture leaves for the browser or the project page, depending on whether the songlist holds any
 * songs.
 */
#include "gui/main/gui_info.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "gui/main/gui_info_imp.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"

namespace tessaro
{

namespace
{

// Topic n's label selects tab n, so this order matches skin pictures 0 to 7 in the tabs.
const wchar_t* const topic_names[8] = {L"Welcome",   L"Menu",     L"Rack",  L"Tracks",
                                       L"Transport", L"Programs", L"Clips", L"States"};

} // namespace

gui_info::gui_info(instance* app) : flexbar(bar_down), imp_(std::make_unique<gui_info_imp>(this, app)) {}

gui_info::~gui_info() = default;

gui_info_imp::gui_info_imp(gui_info* owner_, instance* app_) : owner(owner_), app(app_)
{
    const int u = skin_unit();
    header_row = owner->imp().add(new flexbar(bar_right));
    header_row->imp().set_margin(0, 0, 0, u);
    header_row->set_height(4 * u);
    label* about = header_row->imp().add(style_label(new label, 8, L"About"));
    about->set_width(20 * u);
    about->set_selected(true);

    topic_row = owner->imp().add(new flexbar(bar_right));
    topic_row->set_height(4 * u);
    for (int n = 0; n < 8; ++n) {
        label* topic = topic_row->imp().add(style_label(new label, 9, topic_names[n]));
        topic->set_width(12 * u);
        topic->connect_clicked([this, n] { select_topic(n); });
    }
    label* version = topic_row->imp().add(style_label(new label, 6, L"v1.02"));
    apply_skin_label_colours(4, *version);
    topic_row->set_flexible(version);

    owner->imp().add(style_image(new image, 6, 139));

    pictures = owner->imp().add(new tabs);
    owner->set_flexible(pictures);
    for (int n = 0; n < 8; ++n) {
        image* picture = pictures->imp().add(style_image(new image, 0, n));
        if (n == 0)
            picture->connect_clicked([this] { open_start(); });
    }
    select_topic(0);
}

void gui_info_imp::select_topic(int n)
{
    if (pictures->selected_index() != n || pictures->selected()) {
        pictures->select(nullptr);
        pictures->select_index(n);
        owner->relayout();
    }
    // The topic labels are the row's first eight children; the version label, child 8, is left as
    // it is.
    for (int i = 0; i < 8; ++i)
        topic_row->child_at(i)->set_selected(i == n);
}

void gui_info_imp::open_start()
{
    instance_imp& a = *app->imp;
    if (!a.main_window_present())
        return;
    // A missing settings record or a missing songlist counts as empty.
    const bool empty = !a.settings || !a.settings->imp->songs || a.settings->imp->songs->is_empty();
    if (empty) {
        app->show_page(0);
        app->set_view_value(0, 0);
    } else {
        app->show_page(11);
        app->set_view_value(11, 0);
    }
}

} // namespace tessaro
