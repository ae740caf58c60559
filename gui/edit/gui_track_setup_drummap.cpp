/*
 * Builds and runs the Drummap tab: a view whose creator fills one row per drum key, each with
 * Play, Key In, Key Out, Show, Mute, Velocity, Channel and Name cells. Play sends a note-on on
 * press and records it per key in `sounding`, so the matching release can end the same note on the
 * same track. A refresh that arrives while a key is held only sets drum_rebuild_waiting, and the
 * last release does the deferred relayout. Each edit handler writes the current track's drum map
 * and then relays out the list, which refills every row.
 */
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/drummap.h"
#include "core/model/midi_event.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/flexbar.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/text.h"

#include <algorithm>

namespace tessaro
{

namespace
{

label* drum_cell(flexbar& row, label* l, const std::wstring& text, int width)
{
    // An empty text is shown as a single space.
    row.imp().add(style_label(l, 11, text.empty() ? std::wstring(L" ") : text));
    apply_skin_painter(40, *l);
    apply_skin_label_colours(4, *l);
    // A width of 0 leaves the width unset, as the flexible Name column needs.
    if (width > 0)
        l->set_width(width);
    return l;
}

image* drum_switch(flexbar& row, int image_set, int painter, bool selected)
{
    const int u = skin_unit();
    image* i = row.imp().add(style_image(new image, 0, 159));
    i->set_image(get_skin_images(image_set));
    apply_skin_painter(painter, *i);
    i->set_min_size(3 * u, 3 * u);
    i->set_alignment(image_centred);
    // The check box painter is drawn at its own size: the column's room beside it is margin.
    if (painter == 49) {
        i->set_width(3 * u);
        i->imp().set_margin(3 * u / 2, 3 * u / 2, 0, 0);
    } else {
        i->set_width(6 * u);
    }
    i->set_selected(selected);
    return i;
}

} // namespace

bool gui_track_setup_imp::drummap_label::can_drop(widget* source, point, bool)
{
    // Only another name label of this list is accepted, including the label itself; drop ignores a
    // label dropped on its own key.
    return dynamic_cast<drummap_label*>(source) != nullptr;
}

void gui_track_setup_imp::drummap_label::drop(widget* source, point, bool)
{
    auto* other = dynamic_cast<drummap_label*>(source);
    if (!other || other->key == key)
        return;
    // Dragging key 36's name onto key 40's row swaps the two keys' settings.
    page->swap_keys(key, other->key);
}

drummap& gui_track_setup_imp::track_drummap() const
{
    // Uses the track bound at the last refresh, or the current track if no refresh has bound one
    // yet.
    return *(track ? track : &current_track())->drum_map;
}

void gui_track_setup_imp::build_drum_page()
{
    const int u = skin_unit();
    drum_page = pages->imp().add(new flexbar(bar_down));
    style_bar(drum_page, 0);
    drum_list = drum_page->imp().add(style_view(new view, 1, false));
    drum_page->set_flexible(drum_list);
    drum_list->header().set_height(3 * u);
    const struct {
        const wchar_t* text;
        int kind;
        int width;
    } heads[] = {{L"Play", 7, 6}, {L"Key In", 4, 10},   {L"Key Out", 4, 10}, {L"Show", 7, 6},
                 {L"Mute", 7, 6}, {L"Velocity", 4, 10}, {L"Channel", 4, 10}, {L"Name", 4, 0}};
    // Widths are given in skin units; the Name heading has width 0 and takes the spare width.
    for (const auto& h : heads) {
        label* head = drum_list->header().imp().add(style_label(new label, h.kind, h.text));
        apply_skin_painter(43, *head);
        apply_skin_label_colours(7, *head);
        if (h.width > 0)
            head->set_width(h.width * u);
        else
            drum_list->header().set_flexible(head);
    }
    // Every fill deletes the rows first: a Play held in one of them has lost its release, so its
    // note ends here.
    drum_list->set_creator(
        [this] {
            end_held_keys();
            // One row for every key of the drum map.
            return unsigned(drummap::key_count);
        },
        [this](int k) { return build_drum_row(k); });
}

widget* gui_track_setup_imp::build_drum_row(int k)
{
    const int u = skin_unit();
    // The row reads the map of the bound track, while the handlers below edit current_track()'s
    // map.
    const drummap& map = track_drummap();
    flexbar* row = new flexbar(bar_right);
    row->set_min_size(3 * u, 3 * u);
    row->set_height(3 * u);
    row->set_spacing(0);

    image* play = drum_switch(*row, 21, 50, false);
    // A press starts the note; a click or a release outside the button ends it, so every press has
    // a release path.
    play->connect_pressed([this, k] { play_key(k, true); });
    play->connect_clicked([this, k] { play_key(k, false); });
    play->connect_released_outside([this, k] { play_key(k, false); });

    // Key In shows the row's own key number, and Key Out shows the key it is mapped to.
    drum_cell(*row, new label, note_to_text(k), 10 * u);
    const std::wstring out_text = note_to_text(map.output_key(k));
    label* out = drum_cell(*row, new label, out_text, 10 * u);
    out->connect_clicked([this, k] { choose_key_out(k); });

    image* show = drum_switch(*row, 19, 49, map.show[k]);
    show->connect_clicked([this, k] { toggle_show(k); });
    image* mute = drum_switch(*row, 19, 49, map.mute[k]);
    mute->connect_clicked([this, k] { toggle_mute(k); });

    dragger* velocity = row->imp().add(style_dragger(new dragger, 3));
    apply_skin_painter(40, *velocity);
    apply_skin_dragger_colours(4, *velocity);
    velocity->set_width(10 * u);
    velocity->set_range(0, 200);
    velocity->set_int_display(
        [](int v, std::wstring& text) { int_value_text(v, text, strings::int_percent); });
    // Setting the value silently keeps connect_changed from writing the value back into the map
    // while the row is being built.
    velocity->set_silent(true);
    velocity->set_value(map.velocity[k]);
    velocity->set_silent(false);
    velocity->connect_changed([this, k](int v) { set_key_velocity(k, v); });

    // The channel item index is the stored channel plus 1, so stored -1 is item 0;
    // choose_key_channel stores n - 1.
    label* channel = drum_cell(*row, new label, constant_item(50, map.channel[k] + 1), 10 * u);
    channel->connect_clicked([this, k] { choose_key_channel(k); });

    auto* name = new drummap_label(this, k);
    // An unnamed key shows its output key's text.
    drum_cell(*row, name, map.names[k].empty() ? out_text : map.names[k], 0);
    // The drag flag lets this name be dropped on another name label, which swaps the keys.
    name->imp().set_flag(flag_drag, true);
    name->connect_clicked([this, k] { rename_key(k); });
    row->set_flexible(name);
    return row;
}

void gui_track_setup_imp::play_key(int k, bool on)
{
    // Keys outside 0..key_count-1 are ignored.
    if (k < 0 || k >= drummap::key_count)
        return;
    sounding_key& held = sounding[std::size_t(k)];
    // A release ends the note its press started, whatever changed since, also while recording.
    end_key(held);
    // After a release, a rebuild that refresh deferred runs once no other key is still held.
    if (!on) {
        if (drum_rebuild_waiting && !any_key_held()) {
            drum_rebuild_waiting = false;
            drum_list->relayout();
        }
        return;
    }
    // While recording, a press sounds nothing and records nothing in `sounding`.
    if (app->imp->project->recording)
        return;
    track_imp& t = current_track();
    const drummap& map = *t.drum_map;
    const int note = map.output_key(k);
    int channel = map.channel[k];
    // A negative key channel uses the current clip's channel, and the result is clamped to 0..15.
    // For example, key channel -1 with clip channel 9 sends status 0x99.
    if (channel < 0)
        channel = t.current_clip_ref().channel;
    channel = std::clamp(channel, 0, 15);
    t.queue_live_event(midi_event(0x90 | channel, note, 100));
    // The target track, note and channel are kept so that the release reaches the same track, note
    // and channel, even if the current track or the map changes in between.
    held = {true, &t, note, channel};
}

void gui_track_setup_imp::end_key(sounding_key& held)
{
    // A record that is not held sends nothing, so repeated calls are harmless.
    if (!held.on)
        return;
    held.on = false;
    // A note-on with velocity 0 ends the note, as MIDI allows.
    held.target->queue_live_event(midi_event(0x90 | held.channel, held.note, 0));
}

void gui_track_setup_imp::end_held_keys()
{
    for (sounding_key& held : sounding)
        end_key(held);
}

bool gui_track_setup_imp::any_key_held() const
{
    return std::any_of(sounding.begin(), sounding.end(), [](const sounding_key& held) { return held.on; });
}

void gui_track_setup_imp::choose_key_out(int k)
{
    const std::vector<std::wstring> items = constant_items(46);
    const int n = options_menu(*owner, items);
    // The item index is the output note, so indices above 127 are rejected.
    if (n < 0 || n >= int(items.size()) || n > 127)
        return;
    track_imp& t = current_track();
    // Notes sounding under the old mapping are ended before the key's output changes.
    t.all_notes_off();
    t.drum_map->key_out[k] = n;
    drum_list->relayout();
}

void gui_track_setup_imp::choose_key_channel(int k)
{
    const std::vector<std::wstring> items = constant_items(50);
    const int n = options_menu(*owner, items);
    if (n < 0 || n >= int(items.size()))
        return;
    track_imp& t = current_track();
    t.all_notes_off();
    // Item n stores channel n - 1, and item 0 stores -1, which play_key reads as the clip's
    // channel.
    t.drum_map->channel[k] = n - 1;
    drum_list->relayout();
}

void gui_track_setup_imp::toggle_show(int k)
{
    drummap& map = *current_track().drum_map;
    map.show[k] = !map.show[k];
    // The show flags feed the map's key list, so the list is rebuilt; muting does not call this.
    map.update_key_list();
    drum_list->relayout();
}

void gui_track_setup_imp::toggle_mute(int k)
{
    drummap& map = *current_track().drum_map;
    map.mute[k] = !map.mute[k];
    drum_list->relayout();
}

void gui_track_setup_imp::set_key_velocity(int k, int value)
{
    // No relayout is needed because the dragger already shows the new value.
    current_track().drum_map->velocity[k] = value;
}

void gui_track_setup_imp::rename_key(int k)
{
    drummap& map = *current_track().drum_map;
    const std::wstring answer = ask_text_dialog(
        app->imp->box_owner(), L"Rename Key " + note_to_text(map.output_key(k)), map.names[k], 1);
    // The dialog signals cancel with this text. Any other answer, an empty one included, replaces
    // the name, and an empty name makes the row show its output key.
    if (answer == L"IDCANCEL")
        return;
    map.names[k] = answer;
    drum_list->relayout();
}

void gui_track_setup_imp::swap_keys(int a, int b)
{
    drummap& map = *current_track().drum_map;
    // The map's key list is rebuilt after the swap because it depends on the per-key settings.
    map.swap_keys(a, b);
    map.update_key_list();
    drum_list->relayout();
}

} // namespace tessaro
