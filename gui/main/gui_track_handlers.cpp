// What a track strip's controls do, and what it takes when something is dropped on it.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_handle.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/meter.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/dialogs.h"
#include "platform/popup_menu.h"
#include "platform/text.h"
#include "platform/window_imp.h"

namespace tessaro
{

namespace
{

// The two pages that the name's double-click switches between.
constexpr int clip_editor_page = 9;
constexpr int playlist_page = 10;

bool has_extension(const std::wstring& path, const std::wstring& extension)
{
    // Requires the path to be longer than the extension, and matches it case-insensitively, so
    // "A.TESSARO_TRACK" counts.
    return path.size() > extension.size() &&
           to_lower(path.substr(path.size() - extension.size())) == extension;
}

} // namespace

bool gui_track_imp::ctrl_held() const
{
    return app->imp->ctrl_held();
}

void gui_track_imp::select()
{
    if (track_index < 0)
        return;
    app->imp->project->select_track_or_empty(track_index);
    // The view values change only while a main window exists.
    if (app->imp->main_window_present()) {
        app->set_view_value(0, 1);
        app->set_view_value(1, 1);
    }
}

void gui_track_imp::open_menu()
{
    select();
    // Walks up the parents to the nearest gui_root; without one, only the selection happens.
    for (widget* w = owner->parent(); w; w = w->parent())
        if (auto* root = dynamic_cast<gui_root*>(w)) {
            root->imp_root().track_menu();
            return;
        }
}

void gui_track_imp::toggle_editor_page()
{
    // Goes from the clip editor to the playlist, and from any other page to the clip editor.
    app->show_page(app->get_page() == clip_editor_page ? playlist_page : clip_editor_page);
}

void gui_track_imp::volume_changed()
{
    if (!track)
        return;
    // The slider's value goes straight into the track; the meter is repainted to reflect it.
    track->volume = volume->value();
    level_meter->repaint();
}

void gui_track_imp::pan_changed()
{
    if (!track)
        return;
    track->pan = pan->value();
    level_meter->repaint();
}

void gui_track_imp::send_changed(int n)
{
    // An index outside the send count is ignored.
    if (track && n >= 0 && n < track_imp::send_count)
        track->send_levels[std::size_t(n)] = send_sliders[std::size_t(n)]->value();
}

void gui_track_imp::toggle_on()
{
    if (!track)
        return;
    // Notes are stopped before the switch. The track order is then rebuilt, the strip refreshed
    // and others told of the change.
    track->all_notes_off();
    track->on = !track->on;
    app->imp->project->rebuild_track_order_locked();
    set_track(track_index);
    app->imp->post_change(change_track);
}

// Ctrl clears the flag on every track; exclusive sets it on this track only.
void gui_track_imp::set_flag_on_all(bool solo, bool exclusive)
{
    project_imp& p = *app->imp->project;
    const bool clear_all = ctrl_held();
    // Each track gets not-ctrl and exclusive and is-this-track. With Ctrl, every flag is cleared;
    // exclusive without Ctrl sets the flag on this track alone.
    for (int i = 0; i < project_imp::track_count; ++i) {
        track_imp& t = p.track_at(i);
        (solo ? t.solo : t.mute) = !clear_all && exclusive && &t == track;
    }
    app->imp->post_change(change_track);
    level_meter->repaint();
}

void gui_track_imp::mute_clicked()
{
    if (!track)
        return;
    // With Ctrl the click clears this flag on every track instead of toggling this one.
    if (ctrl_held()) {
        set_flag_on_all(false, false);
        return;
    }
    mute_button->toggle_selected();
    // The button is toggled first and its new state copied into the track.
    track->mute = mute_button->is_selected();
    level_meter->repaint();
}

void gui_track_imp::solo_clicked()
{
    if (!track)
        return;
    if (ctrl_held()) {
        set_flag_on_all(true, false);
        return;
    }
    solo_button->toggle_selected();
    track->solo = solo_button->is_selected();
    level_meter->repaint();
}

void gui_track_imp::mute_exclusive()
{
    if (track)
        set_flag_on_all(false, true);
}

void gui_track_imp::solo_exclusive()
{
    if (track)
        set_flag_on_all(true, true);
}

void gui_track_imp::choose_send_target(int n)
{
    if (!track || n < 0 || n >= track_imp::send_count)
        return;
    project_imp& p = *app->imp->project;
    std::vector<std::wstring> items{L"Off"};
    // Item 0 is Off and item i+1 is track i. This track and those before it get the greyed markers
    // "*" or "-", and every sixteenth track gets the first-of-column markers "-" or "~".
    for (int i = 0; i < project_imp::track_count; ++i) {
        const std::wstring& name = p.track_at(i).name;
        const std::wstring text = name.empty() ? L"Track " + std::to_wstring(i + 1) : name;
        const bool first_of_column = i % 16 == 0;
        if (i <= track_index)
            items.push_back((first_of_column ? L"-" : L"*") + text);
        else
            items.push_back((first_of_column ? L"~" : L"") + text);
    }
    // The current target is preselected by adding 1, so no target (-1) preselects Off. A negative
    // result means nothing was chosen.
    const int chosen = popup_menu(items, app->get_dialog(), track->send_targets[std::size_t(n)] + 1);
    if (chosen < 0)
        return;
    set_send_target(n, chosen - 1);
}

void gui_track_imp::set_send_target(int n, int target)
{
    if (!track || n < 0 || n >= track_imp::send_count || target >= project_imp::track_count)
        return;
    // The menu greys this track and the ones before it: audio flows only to later tracks.
    if (target >= 0 && target <= track_index)
        return;
    // Off (-1) removes the send. The track order is rebuilt because sends change the flow between
    // tracks.
    track->send_targets[std::size_t(n)] = target < 0 ? -1 : target;
    app->imp->project->rebuild_track_order_locked();
    app->imp->post_change(change_track);
    set_track(track_index);
}

void gui_track_imp::show_sends(bool on)
{
    if (!track)
        return;
    track->show_sends = on;
    // set_track switches the panel between levels and sends.
    set_track(track_index);
}

void gui_track_imp::toggle_prepost()
{
    if (!track)
        return;
    track->sends_post = !track->sends_post;
    set_track(track_index);
}

void gui_track_imp::toggle_thru()
{
    if (!track)
        return;
    track->send_thru = !track->send_thru;
    set_track(track_index);
}

// ---- drops ----

void gui_track_imp::load_track_file(const std::wstring& path)
{
    // The track reads its number from the current track while it loads: this one becomes current,
    // and the file command loads it.
    app->imp->project->select_track(track_index);
    app->imp->load_track(path, false);
}

void gui_track_imp::load_slot_file(const std::wstring& path)
{
    // The slot returned here is checked below; if even it holds a plug-in or an error, the track
    // is full.
    const int s = track->first_free_slot();
    const plugin_imp* last = track->slots[std::size_t(s)]->get();
    if (last && (last->plugin || last->error_state != 0)) {
        // Every slot holds a plug-in: the last one is not replaced behind the user's back.
        dialog* d = app->get_dialog();
        show_message_box(d ? d->window::imp().native_handle() : 0, L"Load Slot",
                         L"All eight slots of this track are in use.", box_error);
        return;
    }
    // The slot file loads into the free slot, which then becomes the selected one.
    app->imp->load_slot_into(*track, track->slot(s), path);
    track->select_slot(s);
}

void gui_track_imp::load_plugin_file(const std::wstring& path)
{
    const int s = track->first_free_slot();
    const plugin_imp* last = track->slots[std::size_t(s)]->get();
    if (last && (last->plugin || last->error_state != 0)) {
        dialog* d = app->get_dialog();
        show_message_box(d ? d->window::imp().native_handle() : 0, L"Load Plug-in",
                         L"All eight slots of this track are in use.", box_error);
        return;
    }
    plugin_imp& slot = track->slot(s);
    // After a successful load, option 3 also imports the plug-in's programs. A failed load is
    // reported by path.
    if (slot.load_plugin(path, true)) {
        track->select_slot(s);
        if (app->imp->option(3))
            slot.import_plugin_programs();
        track->update_slot_chain();
    } else {
        app->imp->report_failed_plugin(path);
    }
    // Option 5 opens the slot's editor whether or not the load succeeded.
    if (app->imp->option(5))
        slot.show_editor(true);
}

bool gui_track_imp::drop_file_row(const dragged_file_info& file)
{
    // Accepts the same kinds as can_drop: 1 loads a track, 2 a slot, and non-librarian 9 a
    // plug-in.
    if (!track || (file.kind != 1 && file.kind != 2 && (file.kind != 9 || file.librarian)))
        return false;
    app->imp->set_busy(true);
    if (file.kind == 1)
        load_track_file(file.path);
    else if (file.kind == 2)
        load_slot_file(file.path);
    else
        load_plugin_file(file.path);
    app->imp->set_busy(false);
    // After loading, this track is reselected and the strip refreshed to show the new content.
    app->imp->project->select_track_or_empty(track_index);
    set_track(track_index);
    return true;
}

bool gui_track_imp::drop_files(const std::vector<std::wstring>& paths)
{
    if (!track)
        return false;
    bool taken = false;
    for (const std::wstring& path : paths) {
        const bool is_track = has_extension(path, L".tessaro_track");
        const bool is_slot = has_extension(path, L".tessaro_slot");
        // Files without the track or slot extension are skipped. Each match loads in order into
        // this same track, with busy set around each load.
        if (!is_track && !is_slot)
            continue;
        app->imp->set_busy(true);
        if (is_track)
            load_track_file(path);
        else
            load_slot_file(path);
        app->imp->set_busy(false);
        taken = true;
    }
    // The strip is refreshed only if some file was taken; false tells the caller none was.
    if (taken) {
        app->imp->project->select_track_or_empty(track_index);
        set_track(track_index);
    }
    return taken;
}

bool gui_track::take_files(const std::vector<std::wstring>& paths)
{
    return imp_->drop_files(paths);
}

bool gui_track_imp::name_label::can_drop(widget* source, point, bool)
{
    // Another strip's name and slot strips are always accepted.
    if (dynamic_cast<name_label*>(source) || dynamic_cast<gui_plugin*>(source))
        return true;
    // File rows of the browser and labels of the librarian: tracks and slots, and plug-in rows.
    const dragged_file_info file = dragged_file_of(source);
    return file.kind == 1 || file.kind == 2 || (file.kind == 9 && !file.librarian);
}

void gui_track_imp::name_label::drop(widget* source, point, bool)
{
    // A slot strip moves its slot into this track's selected slot.
    if (auto* slot_strip = dynamic_cast<gui_plugin*>(source)) {
        // Needs a valid track here and a valid slot index on the dragged slot strip.
        if (owner_strip->track_index >= 0 && slot_strip->imp_plugin().slot_index >= 0)
            owner_strip->app->imp->project->swap_slot_between_tracks(slot_strip->imp_plugin().slot_index,
                                                                     owner_strip->track_index);
        return;
    }
    // Any source that reports a file kind is handed to drop_file_row, which rejects kinds it does
    // not load.
    if (const dragged_file_info file = dragged_file_of(source); file.kind >= 0) {
        owner_strip->drop_file_row(file);
        return;
    }
    auto* other = dynamic_cast<name_label*>(source);
    // Swapping needs both strips bound to a track.
    if (!other || other->owner_strip->track_index < 0 || owner_strip->track_index < 0)
        return;
    owner_strip->app->imp->project->swap_tracks(owner_strip->track_index, other->owner_strip->track_index);
}

} // namespace tessaro
