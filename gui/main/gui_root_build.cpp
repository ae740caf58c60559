// Building the root view: the fixed frame and every page, built once.
#include "app/instance.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_plugin_control.h"
#include "gui/edit/gui_plugin_editor.h"
#include "gui/edit/gui_plugin_midi.h"
#include "gui/edit/gui_plugin_mixer.h"
#include "gui/edit/gui_track_scenes.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_help.h"
#include "gui/main/gui_info.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_plugin_programs.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_track_master.h"
#include "gui/main/gui_trackbar.h"
#include "gui/main/gui_transport.h"
#include "gui/project/gui_manager.h"
#include "gui/project/gui_playlist.h"
#include "gui/project/gui_project_main.h"
#include "gui/project/gui_remote.h"
#include "gui/toolkit/cpu_meter.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/globals.h"

#include "app/instance_imp.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Returns the skin's metric n when the skin defines that many, else the built-in fallback; a skin
// with only two metrics gives 42 for n = 2. The column widths and the heights of the head bar and
// footer all come from here.
int skin_metric(int n)
{
    const auto& metrics = get_skin().metrics;
    static const int fallback[] = {6, 72, 42, 120, 120};
    return n < int(metrics.size()) ? metrics[n] : fallback[n];
}

} // namespace

gui_root_imp::gui_root_imp(gui_root* owner_, instance* app_) : owner(owner_), app(app_)
{
    // Every view slot starts at -1, then slots 0, 1, 8 and 11 are set to 0. build() runs last
    // because its widgets and click lambdas need owner and app already stored.
    view_slots.fill(-1);
    view_slots[0] = view_slots[1] = view_slots[8] = view_slots[11] = 0;
    build();
}

gui_root_imp::~gui_root_imp() = default;

void gui_root_imp::build_heads()
{
    const int u = skin_unit();
    head_bar = new flexbar(bar_right);
    head_bar->set_height(skin_metric(2));
    // Each head goes into page_heads by its page number and onto the head bar in call order, so
    // the calls below set the left-to-right order, not the page numbers. A negative image set
    // takes set 159 and then drops its image.
    auto head = [&](int page, int image_set, int margin) {
        image* h = style_image(new image, 1, image_set < 0 ? 159 : image_set);
        if (image_set < 0)
            h->set_image(nullptr);
        h->imp().set_margin(margin, 0, 0, 0);
        h->connect_clicked([this, page] { app->show_page(page); });
        page_heads[page] = h;
        return head_bar->imp().add(h);
    };
    // Back, forward and the view toggle are kept in fields because refresh() enables and disables
    // them.
    auto button = [&](int image_set, int margin, auto click) {
        image* b = style_image(new image, 2, image_set);
        b->imp().set_margin(margin, 0, 0, 0);
        b->connect_clicked(click);
        return head_bar->imp().add(b);
    };
    head(0, 59, 0);
    head(1, 60, 0);
    back = button(61, 3 * u, [this] { step_history(-1); });
    forward = button(62, 0, [this] { step_history(+1); });
    view_toggle = button(63, 0, [this] { toggle_view(); });
    head(3, 64, 3 * u);
    head(4, 65, 0);
    head(5, 66, 0);
    head(7, 67, u);
    head(6, 68, 0);
    head(8, 69, 0);
    head(9, 70, u);
    head(10, 71, 0);
    // Page 2's head is built but hidden, so its page_heads entry exists for refresh() while no
    // button shows.
    image* hidden = head(2, -1, 3 * u);
    hidden->set_width(6 * u);
    hidden->imp().set_visible(false);
    head(11, 72, 3 * u);
    head(12, 73, 0);
}

void gui_root_imp::build()
{
    const int u = skin_unit();
    owner->set_arrangement(bar_down);
    owner->set_spacing(2 * u);
    owner->imp().set_padding(4 * u, 4 * u, u, u);

    build_heads();
    main_row = new flexbar(bar_right);
    main_row->set_spacing(3 * u);
    main_row->imp().set_margin(0, 0, u, u - 5);
    footer = new flexbar(bar_right);
    // The bars stack top to bottom in the owner's downward arrangement; main_row, as the flexible
    // child, takes the height left after the head bar and footer.
    owner->imp().add(head_bar);
    owner->imp().add(main_row);
    owner->imp().add(footer);
    owner->set_flexible(main_row);

    left_column = main_row->imp().add(new flexbar(bar_down));
    left_column->set_spacing(3 * u - 3);
    left_column->set_width(skin_metric(3));
    slot_bar = left_column->imp().add(new gui_pluginbar(app));
    plugin_programs = left_column->imp().add(new gui_plugin_programs(app));
    left_column->set_flexible(plugin_programs);

    middle_column = main_row->imp().add(new flexbar(bar_down));
    middle_column->set_spacing(3 * u - 3);
    main_row->set_flexible(middle_column);
    // All pages live in one tabs widget, and refresh() selects by the pointer page_widget()
    // returns, so the order of adding need not follow page numbers: help is page 2 but is added
    // near the end.
    page_area = middle_column->imp().add(new tabs);
    page_area->set_min_size(3 * u, 3 * u);
    browser = page_area->imp().add(new gui_browser(app));
    manager = page_area->imp().add(new gui_manager(app));
    remote = page_area->imp().add(new gui_remote(app));
    playlist = page_area->imp().add(new gui_playlist(app));
    pattern = page_area->imp().add(new gui_pattern(app));
    track_setup = page_area->imp().add(new gui_track_setup(app));
    plugin_mixer = page_area->imp().add(new gui_plugin_mixer(app));
    plugin_midi = page_area->imp().add(new gui_plugin_midi(app));
    plugin_control = page_area->imp().add(new gui_plugin_control(app));
    plugin_editor = page_area->imp().add(new gui_plugin_editor(app));
    options_main = page_area->imp().add(new gui_options_main(app));
    info = page_area->imp().add(new gui_info(app));
    help = page_area->imp().add(new gui_help(app));
    project_main = page_area->imp().add(new gui_project_main(app));
    // refresh() switches the middle column's flexible child between this rack row and page_area
    // for the large view.
    rack_row = middle_column->imp().add(new flexbar);
    style_bar(rack_row, 1);
    track_bar = rack_row->imp().add(new gui_trackbar(app));
    track_master = rack_row->imp().add(new gui_track_master(app));
    rack_row->set_flexible(track_bar);

    right_column = main_row->imp().add(new flexbar(bar_down));
    right_column->set_spacing(3 * u - 3);
    right_column->set_width(skin_metric(4));
    patterns = right_column->imp().add(new gui_patterns(app));
    patterns->set_width(skin_metric(4));
    track_scenes = right_column->imp().add(new gui_track_scenes(app));
    track_scenes->set_width(skin_metric(4));
    right_column->set_flexible(track_scenes);

    footer->imp().set_margin(0, 0, 5, 0);
    footer->set_spacing(3 * u);
    footer->set_height(skin_metric(2));
    cpu = footer->imp().add(new cpu_meter);
    style_label(cpu, 2, L"");
    cpu->set_width(skin_metric(3));
    const image_set* foot = get_skin_images(158);
    // The CPU meter's last margin is the height of image set 158's normal image, or 0 when the
    // skin lacks that set or image.
    cpu->imp().set_margin(0, 0, 0, foot && foot->normal() ? foot->normal()->height() : 0);
    transport = footer->imp().add(new gui_transport(app));
    footer->set_flexible(transport);
    // The info page's head sits in the footer rather than the head bar; with it all fourteen
    // page_heads entries are filled, which refresh() needs because it dereferences each one.
    image* info_head = style_image(new image, 1, 159);
    info_head->set_image(nullptr);
    info_head->set_width(skin_metric(4));
    info_head->connect_clicked([this] { app->show_page(info_page); });
    page_heads[info_page] = footer->imp().add(info_head);

    owner->set_size(166 * u, 105 * u);
    // At the centre of the screen, never above or left of it.
    const size screen = screen_size();
    // On a 1280-wide screen a 1328-wide window gets x = max(0, 640 - 664) = 0.
    owner->imp().set_position(std::max(0, screen.width / 2 - owner->width() / 2),
                              std::max(0, screen.height / 2 - owner->height() / 2));
    // The view starts on the info page with an empty history, so back and forward start disabled,
    // and the audio check waits for the first refresh().
    current_page = info_page;
    audio_error_pending = true;
    page_history.clear();
    history_index = 0;
}

} // namespace tessaro
