/*
 * Builds the clip editor's frame out of its rows of widgets and keeps them in step with the
 * current clip of the current track. build creates the rows top to bottom: head, toolbar, ruler,
 * the two mode pages (piano roll and drum grid), the scroll row, the lane and the footer. refresh
 * later copies the clip's view values into the scroll bars and draggers under the refreshing flag,
 * and the widgets' callbacks write user changes back into the clip and the shared values, then
 * post a change. Edits are bracketed by note_emptiness and after_edit, which decide between
 * refreshing the track's player and a plain editor repaint.
 */
#include "gui/edit/gui_pattern_imp.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_foot.h"
#include "gui/edit/gui_pattern_head.h"
#include "gui/edit/gui_pattern_keys.h"
#include "gui/edit/gui_pattern_para.h"
#include "gui/edit/gui_pattern_roll.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/edit/gui_pattern_time.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_dragger.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sash.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/scroller.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/tick_callback.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

using namespace pattern_view;

namespace
{

enum image_sets : int {
    set_automation_hide = 33,
    set_select_mode = 34,
    set_zoom_vertical = 36,
    set_length_dialog = 45,
    set_submenu_filler = 139,
    set_editing_zoom = 143,
};

// Drops one leading dot only, so ".mid" gives "mid" and an empty string stays empty.
std::wstring without_dot(const std::wstring& extension)
{
    return !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
}

} // namespace

gui_pattern_imp::gui_pattern_imp(gui_pattern* owner_, instance* app_) : owner(owner_), app(app_) {}

project_imp& gui_pattern_imp::project() const
{
    return *app->imp->project;
}

track_imp& gui_pattern_imp::track() const
{
    return project().current_track();
}

pattern_imp& gui_pattern_imp::clip() const
{
    return track().current_clip_ref();
}

bool gui_pattern_imp::drum_mode() const
{
    return track().editor_mode == 1;
}

bool gui_pattern_imp::recording() const
{
    return project().recording;
}

int gui_pattern_imp::zoom() const
{
    // The result is clamped to the same 3 to 512 range the zoom dragger allows, so a stored value
    // outside it is never used for drawing.
    return std::clamp(project().clip_individual_view ? clip().view_zoom : shared_zoom, 3, 512);
}

int gui_pattern_imp::key_scroll() const
{
    return project().clip_individual_view ? clip().view_key : shared_key_scroll;
}

int gui_pattern_imp::key_height() const
{
    // Callers divide or step by the row height, so it is kept at least 1.
    return std::max(1, project().clip_individual_view ? clip().view_row_height : shared_key_height);
}

int gui_pattern_imp::key_anchor() const
{
    return project().clip_individual_view ? clip().view_offset : shared_key_anchor;
}

int gui_pattern_imp::drum_scroll() const
{
    return std::max(0, project().clip_individual_view ? clip().lane_view : shared_drum_scroll);
}

void gui_pattern_imp::build()
{
    // The skin unit sizes every row and button below, so it is read before anything is added.
    unit = skin_unit();
    const int u = unit;
    gui_pattern& frame = *owner;
    frame.set_min_size(3 * u, 3 * u);

    head = add(frame, new gui_pattern_head(this));
    head->imp().set_margin(0, 0, 0, u);

    // The toolbar row.
    auto* tools = add(frame, new flexbar(bar_right));
    tools->set_min_size(3 * u, 3 * u);
    tools->set_height(3 * u);
    // Each toolbar label is width units wide; gap adds one unit of left margin to split the
    // buttons into groups.
    auto tool = [&](const wchar_t* caption, int width, bool gap, std::function<void()> click) {
        auto* l = add(*tools, new label);
        style_label(l, 9, caption);
        l->set_width(width * u);
        if (gap)
            l->imp().set_margin(u, 0, 0, 0);
        l->connect_clicked(std::move(click));
        return l;
    };
    // A left click asks for the edit menu item at the pointer (index below zero); a right click
    // opens the clip file menu instead.
    label* edit = tool(L"Edit", 8, false, [this] { head->edit_menu(-1); });
    edit->imp().set_flag(flag_right, true);
    edit->connect_right_clicked([this] { clip_file_menu(); });
    tool(L"Mode", 8, false, [this] { head->view_menu(); });
    tool(L"Map", 8, false, [this] { drummap_menu(); });
    tool(L"Notes", 8, true, [this] { head->edit_menu(0); });
    tool(L"Events", 8, false, [this] { head->edit_menu(7); });
    tool(L"None", 8, false, [this] { head->edit_menu(2); });
    tool(L"Invert", 8, false, [this] { head->edit_menu(3); });
    tool(L"Cut", 8, true, [this] { head->edit_menu(9); });
    tool(L"Copy", 8, false, [this] { head->edit_menu(10); });
    tool(L"Paste", 8, false, [this] { head->edit_menu(11); });
    tool(L"Quantize", 8, true, [this] { head->edit_menu(13); });
    tool(L"Length", 8, false, [this] { head->edit_menu(14); });
    tool(L"Mute", 6, true, [this] { head->toggle_mute(); });
    tool(L"Act.", 6, false, [this] { head->toggle_accent(); });

    style_image(add(frame, new image), 6, set_submenu_filler);

    // The ruler row.
    auto* ruler = add(frame, new flexbar(bar_right));
    ruler->set_height(6 * u);
    zoom_dragger = add(*ruler, new image_dragger);
    zoom_dragger->set_image(get_skin_images(set_editing_zoom));
    zoom_dragger->set_horizontal(true);
    // The zoom dragger takes the skin's second metric as its width when the skin has one, else 12
    // units.
    zoom_dragger->set_width(get_skin().metrics.size() > 1 ? get_skin().metrics[1] : 12 * u);
    zoom_dragger->set_range(3, 512);
    zoom_dragger->set_coarse_step(1);
    // Silent while the start value is put, so building does not run on_zoom and write 64 into the
    // current clip.
    zoom_dragger->set_silent(true);
    zoom_dragger->set_value(64);
    zoom_dragger->set_silent(false);
    zoom_dragger->connect_changed([this](int v) { on_zoom(v); });
    time = add(*ruler, new gui_pattern_time(this));
    ruler->set_flexible(time);

    // The two mode pages.
    pages = add(frame, new tabs);
    pages->set_min_size(0, 0);
    frame.set_flexible(pages);
    // Page 0 holds the piano roll and page 1 the drum grid; refresh picks the page from the
    // track's editor mode.
    roll_bar = add(*pages, new flexbar(bar_right));
    keys = add(*roll_bar, new gui_pattern_keys(this));
    roll = add(*roll_bar, new gui_pattern_roll(this));
    roll_bar->set_flexible(roll);
    key_scrollbar = add(*roll_bar, new scrollbar);
    style_scrollbar(key_scrollbar, 0, false);
    key_scrollbar->set_range(139, 12);
    key_scrollbar->connect_scrolled([this](int p) { on_key_scroll(p); });
    drum_bar = add(*pages, new flexbar(bar_right));
    drum_keys = add(*drum_bar, new gui_drumgrid_keys(this));
    drum_grid = add(*drum_bar, new gui_drumgrid_edit(this));
    drum_bar->set_flexible(drum_grid);
    drum_scrollbar = add(*drum_bar, new scrollbar);
    style_scrollbar(drum_scrollbar, 0, false);
    drum_scrollbar->set_auto_hide(false);
    drum_scrollbar->connect_scrolled([this](int p) { on_drum_scroll(p); });
    pages->select_index(0);

    // The scroll row.
    auto* scroll_row = add(frame, new flexbar(bar_right));
    scroll_row->set_spacing(0);
    scroll_row->set_height(3 * u);
    auto button = [&](widget* w, int set) {
        add(*scroll_row, w);
        w->set_width(3 * u);
        apply_skin_painter(49, *w);
        if (auto* i = dynamic_cast<image*>(w))
            i->set_image(get_skin_images(set));
    };
    auto* lane_button = new image;
    button(lane_button, set_automation_hide);
    lane_button->connect_clicked([this] { toggle_lane(); });
    lane_sash = add(*scroll_row, new sash);
    style_sash(lane_sash, 1);
    apply_skin_painter(54, *lane_sash);
    lane_sash->set_width(3 * u);
    lane_sash->set_edge(sash_top);
    // The sash resizes lane_bar, which is only created further down; its target is set after that.
    lane_sash->set_relayout(&frame);
    key_height_dragger = new image_dragger;
    button(key_height_dragger, set_zoom_vertical);
    key_height_dragger->set_horizontal(false);
    key_height_dragger->set_range(2, 3 * u);
    key_height_dragger->set_coarse_step(1);
    key_height_dragger->connect_changed([this](int v) { on_key_height(v); });
    lane_select_toggle = new image;
    button(lane_select_toggle, set_select_mode);
    lane_select_toggle->connect_clicked([this] { lane_select_toggle->toggle_selected(); });
    time_scrollbar = add(*scroll_row, new scrollbar);
    style_scrollbar(time_scrollbar, 1, false);
    time_scrollbar->set_auto_hide(false);
    time_scrollbar->connect_scrolled([this](int p) { on_time_scroll(p); });
    scroll_row->set_flexible(time_scrollbar);
    length_button = new image;
    button(length_button, set_length_dialog);
    length_button->connect_clicked([this] { ask_clip_length(); });

    // The lane.
    lane_bar = add(frame, new flexbar(bar_right));
    lane_bar->set_height(6 * u);
    lane_bar->set_min_size(0, 0);
    // The lane can be dragged no taller than 192 pixels.
    lane_bar->set_max_size(0, 192);
    scale = add(*lane_bar, new gui_pattern_scale(this));
    para = add(*lane_bar, new gui_pattern_para(this));
    lane_bar->set_flexible(para);
    lane_sash->set_target(lane_bar);

    foot = add(frame, new gui_pattern_foot(this));

    // Registered last, since on_tick reaches the ruler, key columns and scroll bars built above.
    add_tick_callback(frame, *app, [this] { on_tick(); });
}

void gui_pattern_imp::refresh()
{
    track_imp& t = track();
    // The mode is clamped to 0 or 1 so an unexpected editor mode still selects an existing page.
    const int mode = std::clamp(t.editor_mode, 0, 1);
    if (pages->selected_index() != mode) {
        pages->select_index(mode);
        pages->relayout();
    }
    const bool footer = project().editor_toolbar;
    if (foot->imp().is_visible() != footer) {
        foot->imp().set_visible(footer);
        owner->relayout();
    }
    pattern_imp& c = clip();
    const int z = zoom();
    // A range narrower than the last clip's clamps the old position and reports it.
    refreshing = true;
    // The range and page are in quarter notes: a roll 640 pixels wide at zoom 64 shows 10 quarters
    // per page.
    time_scrollbar->set_range(std::max(0, c.length / pattern_imp::ticks_per_quarter),
                              std::max(1, roll->width() / z));
    time_scrollbar->set_position(c.view_start);
    // A clip made shorter (by any command, or while another clip was shown) or a wider view may
    // leave the view start past what the scroll bar reaches, where no scrolling would bring the
    // notes back: the view starts where the scroll bar stands.
    c.view_start = time_scrollbar->position();
    key_scrollbar->set_position(key_scroll());
    // The draggers are set silently so that putting the clip's values does not come back through
    // on_zoom or on_key_height as a user change.
    key_height_dragger->set_silent(true);
    key_height_dragger->set_value(key_height());
    key_height_dragger->set_silent(false);
    // Row height only applies to the piano roll, so the dragger is disabled on the drum page.
    key_height_dragger->set_enabled(mode == 0);
    zoom_dragger->set_silent(true);
    zoom_dragger->set_value(z);
    zoom_dragger->set_silent(false);
    for (widget* w :
         std::initializer_list<widget*>{head, time, keys, roll, scale, para, drum_keys, drum_grid})
        w->repaint();
    const int rows = int(t.drum_map->key_list.size());
    // For 20 drum rows and a bar 190 pixels high with a unit of 6 (pitch 19, so 10 whole rows),
    // the range is 11 with a page of one row.
    const int whole = drum_bar->height() / drum_row_pitch();
    drum_scrollbar->set_range(std::max(1, rows - whole + 1), 1);
    drum_scrollbar->set_position(drum_scroll());
    // Cleared only after every scroll bar has its position, so the scroll callbacks above were
    // ignored throughout.
    refreshing = false;
}

void gui_pattern_imp::post(int kind) const
{
    // Posting is skipped while the instance or its implementation is missing.
    if (app && app->imp)
        app->imp->post_change(kind);
}

void gui_pattern_imp::note_emptiness()
{
    was_empty = !clip().has_events();
}

void gui_pattern_imp::after_edit()
{
    pattern_imp& c = clip();
    // Equality means the emptiness flipped: an empty clip now has events, or a filled one has
    // none. Only then is the player refreshed under its lock and change_clip posted; otherwise an
    // editor repaint is enough.
    if (c.has_events() == was_empty) {
        track().refresh_player_locked();
        post(change_clip);
    } else {
        post(change_clip_editor);
    }
}

void gui_pattern_imp::undo()
{
    note_emptiness();
    clip().undo();
    after_edit();
}

void gui_pattern_imp::redo()
{
    note_emptiness();
    clip().redo();
    after_edit();
}

bool gui_pattern_imp::handle_key(const key_event& key)
{
    // Only control keys are handled; false lets the caller pass any other key on.
    if (key.kind != key_control)
        return false;
    note_emptiness();
    pattern_imp& c = clip();
    switch (key.code) {
    case 'A':
        head->select_all_notes();
        post(change_clip_editor);
        break;
    case 'X':
        // Cut pushes one undo step before copying and deleting the selection, so a single undo
        // restores it.
        c.push_undo();
        head->copy();
        c.delete_selected(false);
        post(change_clip_editor);
        break;
    case 'C':
        head->copy();
        break;
    case 'V':
        head->paste();
        post(change_clip_editor);
        break;
    case 'Z':
        c.undo();
        break;
    case 'Y':
        c.redo();
        break;
    default:
        return false;
    }
    // Reached by every handled key, including copy and undo, so each one ends with a posted
    // change.
    after_edit();
    return true;
}

void gui_pattern_imp::on_time_scroll(int position)
{
    // While refresh puts the clip's view into the scroll bar, its report is not a user scroll.
    if (refreshing)
        return;
    clip().view_start = std::max(0, position);
    post(change_clip_editor);
}

void gui_pattern_imp::on_zoom(int value)
{
    // Writing both the shared value and the clip's keeps either source current when "Clip
    // individual View" is switched.
    shared_zoom = clip().view_zoom = value;
    post(change_clip_editor);
}

void gui_pattern_imp::on_key_height(int value)
{
    shared_key_height = clip().view_row_height = value;
    post(change_clip_editor);
}

void gui_pattern_imp::on_key_scroll(int position)
{
    if (refreshing)
        return;
    shared_key_scroll = clip().view_key = position;
    post(change_clip_editor);
}

void gui_pattern_imp::on_drum_scroll(int position)
{
    if (refreshing)
        return;
    shared_drum_scroll = clip().lane_view = position;
    post(change_clip_editor);
}

void gui_pattern_imp::toggle_lane()
{
    // The sash is hidden with the lane, since it only resizes the lane.
    const bool shown = !lane_bar->imp().is_visible();
    lane_bar->imp().set_visible(shown);
    lane_sash->imp().set_visible(shown);
    owner->relayout();
}

void gui_pattern_imp::on_tick()
{
    // Ticks that change nothing on screen ask for no repaint: the ruler repaints when the play
    // span moved, the key columns when they are pressed or the track's notes change. A page not
    // shown looks at nothing: the first tick after it shows catches up.
    if (!owner->get_dialog() || !owner->imp().is_visible())
        return;
    time->on_tick();
    // Both key columns check what sounds, but each repaints only when its lit keys changed.
    for (gui_pattern_keys* column : {keys, static_cast<gui_pattern_keys*>(drum_keys)})
        if (column && column->update_sounding())
            column->repaint();
    const transport_state* t = project().transport();
    // Following only happens while the transport plays and the follow option is set.
    if (t && t->playing && app->imp->settings->imp->options.test(option_follow))
        follow(time->play_start);
}

void gui_pattern_imp::follow(int play_tick)
{
    if (play_tick < 0)
        return;
    // With zoom 64 the view is 582 / 64 = 9 quarters wide; at view start 4 a play position of
    // quarter 13 lies outside and moves the scroll bar to 13.
    const int a = clip().view_start;
    const int z = std::max(1, zoom_dragger->value());
    // The visible width is taken as 582 pixels, whatever the real width.
    const int w = 582 / z;
    const int p = play_tick / pattern_imp::ticks_per_quarter;
    if (p < a || p >= a + w)
        time_scrollbar->set_position(p);
}

void gui_pattern_imp::ask_clip_length()
{
    dialog* d = app->get_dialog();
    // The suggested text is the length in whole bars, rounded down by integer division.
    const std::wstring text = format_wstring(L"%d", clip().length / pattern_imp::ticks_per_bar);
    const std::wstring answer = d ? d->ask_text(L"Set Clip Length (Bars)", text, 1)
                                  : ask_text_dialog(0, L"Set Clip Length (Bars)", text, 1);
    // The dialogs return this text when the user cancels; the clip stays as it is.
    if (answer == L"IDCANCEL")
        return;
    apply_clip_length(answer);
}

bool gui_pattern_imp::apply_clip_length(const std::wstring& answer)
{
    const pattern_imp::length_answer a = pattern_imp::length_from_bars_text(answer);
    if (a.status == pattern_imp::length_answer::refused) {
        show_error(format_wstring(L"\"%ls\" is no number of bars from 1 to %d.", answer.c_str(),
                                  pattern_imp::max_bars()));
        return false;
    }
    // An ignored answer changes nothing but still counts as accepted.
    if (a.status == pattern_imp::length_answer::ignored)
        return true;
    clip().set_length(a.length);
    post(change_clip_editor);
    return true;
}

void gui_pattern_imp::show_error(const std::wstring& text) const
{
    if (dialog* d = app->get_dialog())
        d->show_message(L"Clip Editor", text);
    else
        show_message_box(0, L"Clip Editor", text, box_error);
}

void gui_pattern_imp::clip_file_menu()
{
    std::wstring file;
    const std::wstring folder = app->imp->settings->get_folder(settings::clips_folder);
    // An empty file after the menu means nothing was chosen.
    popup_file_menu({}, file, app->get_dialog(), folder, without_dot(get_constant(19)), false);
    if (file.empty())
        return;
    app->imp->load_clip_into(clip(), file);
    post(change_clip_editor);
}

void gui_pattern_imp::drummap_menu()
{
    std::wstring file;
    const std::wstring folder = app->imp->settings->get_folder(settings::drummaps_folder);
    // The two extra items come back as 0 and 1; any other result means a file or nothing was
    // picked.
    const int chosen = popup_file_menu({L"Reduce for this Clip", L"Reduce for all Clips"}, file,
                                       app->get_dialog(), folder, without_dot(get_constant(22)), false);
    if (chosen == 0 || chosen == 1) {
        head->reduce_drummap(chosen == 1);
        return;
    }
    if (file.empty())
        return;
    track_imp& t = track();
    bool newer = false;
    // The map is loaded under the track's player lock; newer is set when the file's format is
    // newer, which adds a reason to the message.
    if (!t.drum_map->load_file(file, &t.player_lock(), &newer)) {
        show_error(instance_imp::with_newer_reason(
            format_wstring(L"The drum map \"%ls\" could not be loaded.", file.c_str()), newer));
        return;
    }
    // A map that loaded switches the track to drum mode so the new map is shown.
    t.set_clip_editor_mode(1);
    post(change_clip_editor);
}

void gui_pattern_imp::audition(int channel, int key, int velocity) const
{
    midi_event e;
    // Status 0x90 is a note on with the channel in the low four bits: channel 2, key 60, velocity
    // 100 gives 0x92, 60, 100. Key and velocity are clamped to 0 to 127.
    e.assign(0x90 | (channel & 0x0F), std::clamp(key, 0, 127), std::clamp(velocity, 0, 127), 0);
    track().queue_live_event(e);
}

void gui_pattern_imp::repaint_views() const
{
    // Only the note view of the shown page is repainted, then the lane.
    if (drum_mode())
        drum_grid->repaint();
    else
        roll->repaint();
    para->repaint();
}

bool gui_pattern_imp::select_mode() const
{
    return lane_select_toggle->is_selected();
}

} // namespace tessaro
