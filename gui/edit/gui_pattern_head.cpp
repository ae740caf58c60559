/*
 * The clip editor's header bar: mode labels, undo and redo, the channel, snap and length choices,
 * the note velocity and the view and edit menus. The menus' item texts come from constants 35 and
 * 36 and from edit_items, whose order is the index run_command switches on. Commands change the
 * current clip through the frame and then post change_clip_editor, on which update calls refresh
 * to reread the clip into the labels. When the channel filter is checked, the selection commands
 * touch only events on the clip's channel.
 */
#include "gui/edit/gui_pattern_head.h"
#include "gui/toolkit/dialog.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/edit/gui_pattern_skin.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/popup_menu.h"
#include "platform/text.h"

#include <set>

namespace tessaro
{

using namespace pattern_view;

namespace
{

constexpr int set_checkbox = 19;
constexpr int set_undo = 37;
constexpr int set_redo = 38;

// Item index of the "|"-separated list in constant entry, with its menu markup stripped, or empty
// when index is out of range.
std::wstring list_item(int entry, int index)
{
    const auto items = split_text(get_constant(unsigned(entry)), L"|");
    if (index < 0 || index >= int(items.size()))
        return {};
    return strip_menu_markup(items[std::size_t(index)]);
}

} // namespace

gui_pattern_head::gui_pattern_head(gui_pattern_imp* frame_) : flexbar(bar_right), frame(frame_)
{
    const int u = frame->unit;
    set_min_size(3 * u, 3 * u);
    set_height(3 * u);
    // A label of the given style, width and left margin in units; a width of 0 leaves the width as
    // the label sets it.
    auto text = [&](int kind, const wchar_t* caption, int width, int left) {
        auto* l = add(*this, new label);
        style_label(l, kind, caption);
        if (width)
            l->set_width(width * u);
        if (kind == 6 || kind == 8)
            apply_skin_label_colours(5, *l);
        if (left)
            l->imp().set_margin(left * u, 0, 0, 0);
        return l;
    };
    piano_label = text(8, L"Pianoroll", 0, 0);
    apply_skin_painter(41, *piano_label);
    piano_label->connect_clicked([this] { set_mode(0); });
    drum_label = text(8, L"Drumgrid", 0, 0);
    apply_skin_painter(41, *drum_label);
    drum_label->connect_clicked([this] { set_mode(1); });
    auto button = [&](int set, int width, int left) {
        auto* i = add(*this, new image);
        style_image(i, 0, set);
        i->set_image(get_skin_images(set));
        apply_skin_painter(51, *i);
        i->set_width(width * u);
        if (left)
            i->imp().set_margin(left * u, 0, 0, 0);
        return i;
    };
    undo_button = button(set_undo, 6, 1);
    undo_button->connect_clicked([this] { frame->undo(); });
    redo_button = button(set_redo, 6, 0);
    redo_button->connect_clicked([this] { frame->redo(); });
    text(6, L"Channel", 9, 0);
    channel_label = text(8, L"1", 4, 0);
    channel_label->connect_clicked([this] { channel_menu(); });
    channel_filter = button(set_checkbox, 3, 0);
    channel_filter->connect_clicked([this] { channel_filter->toggle_selected(); });
    text(6, L"Snap", 7, 0);
    snap_label = text(8, L"", 6, 0);
    snap_label->connect_clicked([this] { snap_menu(); });
    text(6, L"Len.", 5, 1);
    length_label = text(8, L"", 6, 0);
    length_label->connect_clicked([this] { length_menu(); });
    text(6, L"Velo.", 6, 1);
    velocity = add(*this, new dragger);
    style_dragger(velocity, 0);
    apply_skin_painter(41, *velocity);
    apply_skin_dragger_colours(5, *velocity);
    velocity->set_width(6 * u);
    velocity->set_range(1, 127);
    velocity->set_coarse_step(1);
    // Silent, so that building the header does not write the project's note velocity.
    velocity->set_silent(true);
    velocity->set_value(100);
    velocity->set_silent(false);
    velocity->connect_changed([this](int v) { frame->project().note_velocity = v; });
    drag_label = text(8, L"Drag MIDI", 12, 1);
    drag_label->set_enabled(false);
}

gui_pattern_head::~gui_pattern_head() = default;

void gui_pattern_head::update(const change_kinds& kinds)
{
    if (kinds[change_clip] || kinds[change_clip_editor])
        refresh();
}

void gui_pattern_head::refresh()
{
    const pattern_imp& c = frame->clip();
    piano_label->set_selected(!frame->drum_mode());
    drum_label->set_selected(frame->drum_mode());
    // The clip's channel is 0-based; it shows 1-based.
    channel_label->set_text(format_wstring(L"%d", c.channel + 1));
    snap_label->set_text(list_item(35, c.grid));
    length_label->set_text(list_item(36, c.note_length));
    undo_button->set_enabled(c.undo_index > 0);
    redo_button->set_enabled(c.can_redo());
}

void gui_pattern_head::set_mode(int mode)
{
    frame->track().set_clip_editor_mode(mode);
    frame->post(change_clip_editor);
}

// Channels that any event of the clip uses are marked with "x". The menu's index 0 to 15 is stored
// as the 0-based channel; a cancel or any other index changes nothing.
void gui_pattern_head::channel_menu()
{
    std::set<int> used;
    for (const auto& [tick, e] : frame->clip().events)
        used.insert(e.channel());
    std::vector<std::wstring> items;
    for (int n = 1; n <= 16; ++n)
        items.push_back((used.count(n - 1) ? L"x" : L" ") + format_wstring(L"%d", n));
    const int chosen = popup_check_menu(items, frame->app->get_dialog());
    if (chosen < 0 || chosen > 15)
        return;
    frame->clip().channel = chosen;
    frame->post(change_clip_editor);
}

void gui_pattern_head::snap_menu()
{
    // The chosen index is kept only when it is below grid_count, so a cancel (negative) leaves the
    // grid as it was.
    const int chosen = popup_menu(split_text(get_constant(35), L"|"), frame->app->get_dialog(), -1);
    if (chosen < 0 || chosen >= pattern_imp::grid_count)
        return;
    frame->clip().grid = chosen;
    frame->post(change_clip_editor);
}

void gui_pattern_head::length_menu()
{
    const int chosen = popup_menu(split_text(get_constant(36), L"|"), frame->app->get_dialog(), -1);
    if (chosen < 0 || chosen >= pattern_imp::note_length_count)
        return;
    frame->clip().note_length = chosen;
    frame->post(change_clip_editor);
}

void gui_pattern_head::view_menu()
{
    project_imp& p = frame->project();
    option_bits& options = frame->app->imp->settings->imp->options;
    auto flag = [](bool on) { return std::wstring(on ? L"x" : L" "); };
    const std::vector<std::wstring> items{flag(p.editor_toolbar) + L"Toolbar",
                                          flag(p.audition) + L"Audition",
                                          flag(p.clip_individual_view) + L"Clip individual View",
                                          flag(options.test(option_follow)) + L"Follow song position",
                                          flag(options.test(option_highlight)) + L"Highlight playing notes",
                                          L" _Set Clip Length...",
                                          L" Calculate Clip Length"};
    // Each case flips one flag or runs one clip command, in the order of items; a cancel falls to
    // the default and returns without posting.
    switch (popup_check_menu(items, frame->app->get_dialog())) {
    case 0:
        p.editor_toolbar = !p.editor_toolbar;
        break;
    case 1:
        p.audition = !p.audition;
        break;
    case 2:
        p.clip_individual_view = !p.clip_individual_view;
        break;
    case 3:
        options.flip(option_follow);
        break;
    case 4:
        options.flip(option_highlight);
        break;
    case 5:
        frame->ask_clip_length();
        break;
    case 6:
        frame->clip().fit_length_to_bars();
        break;
    default:
        return;
    }
    frame->post(change_clip_editor);
}

// Item 7 is marked with "#" rather than "_" when the clip's lane is 0; for that lane
// select_controllers(false) selects nothing.
std::vector<std::wstring> gui_pattern_head::edit_items(int lane)
{
    return {L"Select All Notes",
            L"Select All Events",
            L"_Deselect",
            L"Invert Selection",
            L"_Select Notes (not Muted or Accented)",
            L"Select Muted",
            L"Select Accented",
            std::wstring(lane == 0 ? L"#" : L"_") + L"Select Controller Events (" +
                pattern_imp::lane_name(lane) + L")",
            L"Select All Controller Events",
            L"_Cut",
            L"Copy",
            L"Paste",
            L"_Duplicate",
            L"_Quantize",
            L"Quantize Length",
            L"_Delete Doubles",
            L"_Quantize and Length to Snap",
            L"Remove All Controller Events",
            L"Trim Left and Calculate Clip Length"};
}

void gui_pattern_head::edit_menu(int index)
{
    // A negative index asks the user with the edit menu; a key shortcut passes its command's index
    // directly.
    if (index < 0)
        index = popup_menu(edit_items(frame->clip().lane), frame->app->get_dialog(), -1);
    if (index < 0)
        return;
    // Called before the command runs; after_edit follows the post.
    frame->note_emptiness();
    run_command(index);
    frame->post(change_clip_editor);
    frame->after_edit();
}

void gui_pattern_head::run_command(int index)
{
    switch (index) {
    case 0:
        select_all_notes();
        break;
    case 1:
        select_all_events();
        break;
    case 2:
        deselect();
        break;
    case 3:
        invert_selection();
        break;
    case 4:
        select_notes_by_flags(0);
        break;
    case 5:
        select_notes_by_flags(midi_event::flag_muted);
        break;
    case 6:
        select_notes_by_flags(midi_event::flag_accented);
        break;
    case 7:
        select_controllers(false);
        break;
    case 8:
        select_controllers(true);
        break;
    case 9:
        cut();
        break;
    case 10:
        copy();
        break;
    case 11:
        paste();
        break;
    // Duplicate copies the selection to the clipboard and pastes it back.
    case 12:
        copy();
        paste();
        break;
    case 13:
        quantize();
        break;
    case 14:
        quantize_length();
        break;
    case 15:
        frame->clip().delete_doubles();
        break;
    case 16:
    case 17:
    case 18:
        // The last three items map to clip_command 0, 1 and 2.
        clip_command(index - 16);
        break;
    default:
        break;
    }
}

// With the filter off every event passes.
bool gui_pattern_head::passes(const midi_event& e) const
{
    return !channel_filter->is_selected() || e.channel() == frame->clip().channel;
}

void gui_pattern_head::select_all_notes()
{
    // Every event is written: note-ons that pass become selected and all others are deselected.
    for (auto& [tick, e] : frame->clip().events)
        e.selected = e.is_note_on() && passes(e);
}

void gui_pattern_head::select_all_events()
{
    // Only adds to the selection; events that fail the filter keep theirs.
    for (auto& [tick, e] : frame->clip().events)
        if (passes(e))
            e.selected = true;
}

void gui_pattern_head::deselect()
{
    frame->clip().select_all(false);
}

void gui_pattern_head::invert_selection()
{
    for (auto& [tick, e] : frame->clip().events)
        if (passes(e))
            e.selected = !e.selected;
}

void gui_pattern_head::select_notes_by_flags(int wanted)
{
    for (auto& [tick, e] : frame->clip().events) {
        const int flags = e.flags & (midi_event::flag_muted | midi_event::flag_accented);
        // A wanted of 0 matches notes with neither flag; otherwise any of the wanted bits matches.
        // Events that do not match are deselected.
        const bool match = wanted == 0 ? flags == 0 : (flags & wanted) != 0;
        e.selected = e.is_note_on() && passes(e) && match;
    }
}

void gui_pattern_head::select_controllers(bool all_lanes)
{
    pattern_imp& c = frame->clip();
    // Deselects first, so for lane 0 without all_lanes the result is an empty selection.
    c.select_all(false);
    const int lane = c.lane;
    if (!all_lanes && lane == 0)
        return;
    // Lanes 1 to 3 are pitch bend, channel pressure and program change; every other lane is a
    // controller whose number is lane - 4, so lane 11 selects controller 7.
    const int status = lane == 1 ? 0xE0 : lane == 2 ? 0xD0 : lane == 3 ? 0xC0 : 0xB0;
    for (auto& [tick, e] : c.events) {
        if (e.is_note_on() || !passes(e))
            continue;
        // With all_lanes every event that passes and is not a note-on is selected, whatever its
        // kind.
        if (!all_lanes && (e.kind() != status || (status == 0xB0 && e.data1() != lane - 4)))
            continue;
        e.selected = true;
    }
}

// Matches on data1 alone, so any event whose first data byte equals key is set, not only notes,
// within the channel filter.
void gui_pattern_head::select_key(int key, bool selected)
{
    pattern_imp& c = frame->clip();
    for (auto& [tick, e] : c.events)
        if (e.data1() == key && (!channel_filter->is_selected() || e.channel() == c.channel))
            e.selected = selected;
    frame->post(change_clip_editor);
}

void gui_pattern_head::copy()
{
    clipboard.copy(frame->clip());
}

void gui_pattern_head::cut()
{
    pattern_imp& c = frame->clip();
    // The undo step is pushed before the events are copied and deleted, so undo restores them.
    c.push_undo();
    copy();
    c.delete_selected(false);
}

void gui_pattern_head::paste()
{
    clipboard.paste(frame->clip());
}

void gui_pattern_head::quantize()
{
    pattern_imp& c = frame->clip();
    c.push_undo();
    c.quantize_selected_notes();
}

void gui_pattern_head::quantize_length()
{
    pattern_imp& c = frame->clip();
    c.push_undo();
    c.quantize_selected_lengths();
}

void gui_pattern_head::clip_command(int n)
{
    pattern_imp& c = frame->clip();
    // The player gets one copy of the clip, once the command is done with it.
    publish_scope once(c.track);
    switch (n) {
    case 0: {
        // Selects every event that passes, quantizes it (which pushes its own undo step), sets
        // every note length to one grid step and deselects all.
        c.push_undo();
        select_all_events();
        quantize();
        c.set_note_lengths(c.grid_ticks());
        c.select_all(false);
        break;
    }
    case 1: {
        // The notes keep their selection: each run of other events goes in one erase.
        c.push_undo();
        for (auto it = c.events.begin(); it != c.events.end();) {
            if (it->second.is_note_on()) {
                ++it;
                continue;
            }
            auto last = std::next(it);
            while (last != c.events.end() && !last->second.is_note_on())
                ++last;
            c.erase_events(it, last);
            it = last;
        }
        // With no controller events left, the lane goes back to 0.
        c.lane = 0;
        break;
    }
    case 2:
        c.trim_left();
        break;
    default:
        break;
    }
    frame->post(change_clip_editor);
}

void gui_pattern_head::toggle_mute()
{
    frame->clip().toggle_selected_flag(midi_event::flag_muted);
    frame->post(change_clip_editor);
}

void gui_pattern_head::toggle_accent()
{
    frame->clip().toggle_selected_flag(midi_event::flag_accented);
    frame->post(change_clip_editor);
}

void gui_pattern_head::reduce_drummap(bool all)
{
    track_imp& t = frame->track();
    t.reduce_drummap(all);
    // The key list is rebuilt after the map is reduced, so the drum grid shows only the keys left.
    t.drum_map->update_key_list();
    frame->post(change_clip_editor);
}

} // namespace tessaro
