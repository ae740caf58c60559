/*
 * Builds and runs the track setup page: a row of three tab captions, the file bars, and a tabs
 * widget holding the Audio/MIDI, Groove and Drummap pages, all editing the project's current
 * track. select_tab keeps the captions, the tabs widget and tab_index in step, then refresh
 * rebinds `track` to the current track and refreshes only the open tab. Each Audio/MIDI chooser
 * shows an options menu, turns the chosen item index into a stored port, channel or mode by a
 * fixed offset, and writes it to the track. Port choices then post change_track; the other
 * choosers call refresh directly.
 */
#include "gui/edit/gui_track_setup.h"

#include "app/change_kinds.h"
#include "app/constants.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/edit/gui_track_setup_rows.h"
#include "gui/main/gui_options_support.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/sheet.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/styling.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/audio_driver.h"
#include "platform/midi_driver.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

namespace
{

// Number of numbered ports listed in the audio and MIDI port menus, and the upper bound for the
// host's stereo pair count.
constexpr int track_setup_port_count = 16;

// A greyed item of a port menu, which cannot be chosen.
bool track_setup_item_greyed(const std::wstring& item)
{
    // A leading '*' or '-' marks the item as greyed; an empty item is never greyed.
    return !item.empty() && (item[0] == L'*' || item[0] == L'-');
}

} // namespace

// The imp constructor builds every widget into this bar and ends with select_tab(0), so one
// refresh runs while the page is being constructed.
gui_track_setup::gui_track_setup(instance* app)
    : flexbar(bar_down), app_(app), imp_(std::make_unique<gui_track_setup_imp>(this, app))
{
}

gui_track_setup::~gui_track_setup()
{
    // Sends note-offs for any Play button still held before the imp and its sounding records are
    // destroyed, so no note keeps sounding after the page is gone.
    imp_->end_held_keys();
}

void gui_track_setup::update(const change_kinds& kinds)
{
    // The size check keeps a shorter change set from being indexed past its end.
    if (kinds.size() > change_track && kinds[change_track])
        imp_->refresh();
}

void gui_track_setup::on_visible(bool now_visible)
{
    // The page is shown or hidden only once it is built, but its parts may be laid out before.
    if (now_visible && imp_)
        imp_->refresh();
}

gui_track_setup_imp::gui_track_setup_imp(gui_track_setup* owner_, instance* app_) : owner(owner_), app(app_)
{
    // The layout runs top to bottom: caption bar, the three file bars, a separator image, then the
    // tabs widget, which takes the spare height.
    const int u = skin_unit();
    owner->set_min_size(3 * u, 3 * u);
    owner->set_arrangement(bar_down);

    tab_bar = owner->imp().add(new flexbar(bar_right));
    tab_bar->set_min_size(3 * u, 3 * u);
    tab_bar->imp().set_margin(0, 0, 0, u);
    // Caption n and page n share an index because the pages are added to the tabs widget in this
    // same order (audio_midi, groove, drum), so select_tab can pass one index to both.
    const wchar_t* const captions[3] = {L"Audio/MIDI", L"Groove", L"Drummap"};
    for (int n = 0; n < 3; ++n) {
        label* caption = tab_bar->imp().add(style_label(new label, 8, captions[n]));
        caption->set_width(16 * u);
        caption->connect_clicked([this, n] { select_tab(n); });
        tab_captions[std::size_t(n)] = caption;
    }
    // The flexible blank label takes the spare width, so the three captions keep their fixed 16u
    // widths.
    label* rest = tab_bar->imp().add(style_label(new label, 6, L" "));
    tab_bar->set_flexible(rest);

    build_file_bars(*owner);
    owner->imp().add(style_image(new image, 6, 139));

    pages = owner->imp().add(new tabs);
    apply_skin_min_size(*pages);
    owner->set_flexible(pages);
    build_audio_midi();
    build_groove();
    build_drum_page();
    // Everything select_tab and refresh touch (captions, pages, file bars, drum list) must exist
    // by now, so this call comes last.
    select_tab(0);
}

track_imp& gui_track_setup_imp::current_track() const
{
    return app->imp->project->current_track();
}

// Only captions whose selected state differs are changed and repainted, and the tabs widget is
// relaid out only on a real page change.
void gui_track_setup_imp::select_tab(int n)
{
    for (int i = 0; i < 3; ++i) {
        label* caption = tab_captions[std::size_t(i)];
        if (caption->is_selected() != (i == n)) {
            caption->set_selected(i == n);
            caption->repaint();
        }
    }
    if (pages->selected_index() != n) {
        pages->select_index(n);
        pages->relayout();
    }
    // tab_index is set before refresh because refresh uses it to choose which page and file bar to
    // update.
    tab_index = n;
    refresh();
}

void gui_track_setup_imp::refresh()
{
    // With no project, `track` keeps its previous value and nothing is redrawn.
    if (!app->imp->project)
        return;
    // Rebinding here means the choose_* handlers, which write through `track`, act on the track
    // current at the last refresh, while the toggle handlers read current_track() anew.
    track = &current_track();
    // The three file bars share one place, and exactly one of them is visible for tab 0, 1 or 2.
    empty_file_bar->imp().set_visible(tab_index == 0);
    groove_file_bar->imp().set_visible(tab_index == 1);
    drum_file_bar->imp().set_visible(tab_index == 2);
    switch (tab_index) {
    case 0:
        refresh_audio_midi();
        break;
    case 1:
        refresh_groove();
        break;
    case 2:
        drum_file_name->set_text(path_stem(track_drummap().file_path));
        // A rebuild would delete the Play button being held and with it the release that ends
        // its note: it waits for the release.
        if (any_key_held())
            drum_rebuild_waiting = true;
        else
            drum_list->relayout();
        break;
    default:
        break;
    }
    // The owner is relaid out because a file bar's visibility may have changed.
    owner->relayout();
}

void gui_track_setup_imp::build_audio_midi()
{
    audio_midi = pages->imp().add(style_sheet(new sheet(skin_unit())));
    bar& content = audio_midi->content();
    const int u = skin_unit();

    setup_rows::heading(content, L"Audio");
    audio_input = setup_rows::value(content, L"Input Port", 0);
    audio_input->connect_clicked([this] { choose_audio_input_port(); });
    audio_output = setup_rows::value(content, L"Output Port", 0);
    audio_output->connect_clicked([this] { choose_audio_output_port(); });
    fade_inertia = setup_rows::number(content, L"Fade Inertia", 0, 100);
    fade_inertia->set_float_range(0.0f, 1.0f, 0.01f, 1);
    fade_inertia->set_float_display(
        [](float x, std::wstring& out) { float_value_text(x, out, strings::float_percent); });
    fade_inertia->connect_changed([this](int v) { set_fade_inertia(v); });
    setup_rows::end_section(content);

    setup_rows::heading(content, L"MIDI");
    midi_input = setup_rows::value(content, L"Input Port", 0);
    midi_input->connect_clicked([this] { choose_midi_input_port(); });
    input_channel = setup_rows::value(content, L"Input Channel", 0);
    input_channel->connect_clicked([this] { choose_input_channel(); });
    recall_channel = setup_rows::value(content, L"Input Channel (Recall Clips/States)", 10 * u);
    recall_channel->connect_clicked([this] { choose_recall_channel(); });
    midi_output = setup_rows::value(content, L"Output Port", 0);
    midi_output->connect_clicked([this] { choose_midi_output_port(); });
    merge = setup_rows::value(content, L"Merge with Input from Track", -1);
    merge->connect_clicked([this] { choose_merge_track(); });
    setup_rows::end_section(content);

    setup_rows::heading(content, L"Playmode");
    clip_mode = setup_rows::value(content, L"Clipmode/Playlist", 0);
    clip_mode->connect_clicked([this] { choose_clip_mode(); });
    only_selected = setup_rows::check(content, L"Play only selected Clip");
    only_selected->connect_clicked([this] { toggle_play_only_selected_clip(); });
    exclude_global = setup_rows::check(content, L"Exclude from Global State");
    exclude_global->connect_clicked([this] { toggle_exclude_from_global_state(); });
    lock_remote = setup_rows::check(content, L"Lock Clip Remote Settings");
    lock_remote->connect_clicked([this] { toggle_lock_clip_remote(); });
}

// Settings store device indices in pairs: stereo port p uses entries 2p (left) and 2p+1 (right),
// and a missing, negative or out-of-range index drops that side. For example, with audio_inputs
// {0,1,4,5} and six input names, p = 1 gives "L(name 4)   R(name 5)". With no audio driver the
// names list is empty and the text is empty.
std::wstring gui_track_setup_imp::audio_port_text(bool input, int p) const
{
    audio_driver* audio = app->imp->platform ? app->imp->platform->audio_device() : nullptr;
    const std::vector<std::wstring> names =
        audio ? (input ? audio->get_input_names() : audio->get_output_names()) : std::vector<std::wstring>();
    const std::vector<int>& pairs =
        input ? app->imp->settings->imp->audio_inputs : app->imp->settings->imp->audio_outputs;
    const std::size_t at = std::size_t(p) * 2;
    const int left = at < pairs.size() ? pairs[at] : -1;
    const int right = at + 1 < pairs.size() ? pairs[at + 1] : -1;
    std::wstring text;
    if (left >= 0 && left < int(names.size()))
        text += L"L(" + names[std::size_t(left)] + L")";
    if (right >= 0 && right < int(names.size()))
        text += L"   R(" + names[std::size_t(right)] + L")";
    return text;
}

// Port p maps to a device index through the settings map; an unmapped port, an out-of-range device
// or a missing driver gives an empty name.
std::wstring gui_track_setup_imp::midi_port_text(bool input, int p) const
{
    midi_driver* midi = app->imp->platform ? app->imp->platform->midi_device() : nullptr;
    const std::vector<std::wstring> names =
        midi ? (input ? midi->get_input_names() : midi->get_output_names()) : std::vector<std::wstring>();
    const std::vector<int>& map =
        input ? app->imp->settings->imp->midi_inputs : app->imp->settings->imp->midi_outputs;
    const int device = p >= 0 && p < int(map.size()) ? map[std::size_t(p)] : -1;
    return device >= 0 && device < int(names.size()) ? names[std::size_t(device)] : std::wstring();
}

// The host's channel count is halved into stereo pairs and clamped to 0..16, so 5 channels give 2
// pairs and 40 give 16.
int gui_track_setup_imp::host_pairs(bool input) const
{
    const settings_imp& s = *app->imp->settings->imp;
    return std::clamp((input ? s.host_inputs : s.host_outputs) / 2, 0, track_setup_port_count);
}

void gui_track_setup_imp::refresh_audio_midi()
{
    track_imp& t = *track;
    const bool host = app->is_plugin_build();
    // Audio port text: a negative port shows Off, the plugin build shows the bare 1-based number,
    // and otherwise the assigned device names follow the number, or "not assigned" if there are
    // none.
    auto audio_label = [this, host](bool input, int port) {
        if (port < 0)
            return std::wstring(L"Off");
        if (host)
            return format_wstring(L"%d", port + 1);
        const std::wstring text = audio_port_text(input, port);
        return text.empty() ? format_wstring(L"%d: not assigned", port + 1)
                            : format_wstring(L"%d: ", port + 1) + text;
    };
    audio_input->set_text(audio_label(true, t.audio_input_port));
    audio_output->set_text(audio_label(false, t.audio_output_port));

    const int merged = t.merge_track;
    // A merge index outside 0..track_count-1, including -1 from the Off item, shows Off. An
    // unnamed track shows "Track n", numbered from 1.
    if (merged >= 0 && merged < project_imp::track_count) {
        const std::wstring& name = app->imp->project->track_at(merged).name;
        merge->set_text(name.empty() ? format_wstring(L"Track %d", merged + 1) : name);
    } else {
        merge->set_text(L"Off");
    }

    auto midi_label = [this, host](bool input, int port) {
        // port_internal is checked before the negative test. Of the other negative values, -1 on
        // an input shows All, and every other negative value shows Off. For example, an input at
        // -2 and an output at -1 both show Off.
        if (port == track_imp::port_internal)
            return std::wstring(L"Internal");
        if (port < 0)
            return std::wstring(input && port == -1 ? L"All" : L"Off");
        if (host)
            return format_wstring(L"%d: Host", port + 1);
        const std::vector<int>& map =
            input ? app->imp->settings->imp->midi_inputs : app->imp->settings->imp->midi_outputs;
        const int device = port < int(map.size()) ? map[std::size_t(port)] : -1;
        // A port with no device mapped says "not assigned"; a mapped device whose name the driver
        // does not list leaves the text empty.
        if (device < 0)
            return format_wstring(L"%d: not assigned", port + 1);
        const std::wstring name = midi_port_text(input, port);
        return name.empty() ? std::wstring() : format_wstring(L"%d: ", port + 1) + name;
    };
    midi_input->set_text(midi_label(true, t.midi_input_port));
    midi_output->set_text(midi_label(false, t.midi_output_port));

    // Silencing the dragger keeps set_value from firing connect_changed, which would write the
    // value straight back through set_fade_inertia.
    fade_inertia->set_silent(true);
    // Stored 0..1 becomes 0..100 rounded to nearest, so 0.255 gives 25.5 + 0.5 = 26.
    fade_inertia->set_value(int(float(t.fade_inertia) / 0.01f + 0.5f));
    fade_inertia->set_silent(false);

    // The menu item index is the stored value plus an offset that the choose_* handlers subtract
    // again: channels use +2, so stored -2 is item 0 and channel 0 is item 2, and clip mode uses
    // +1.
    input_channel->set_text(constant_item(44, t.input_channel + 2));
    recall_channel->set_text(constant_item(43, t.recall_channel + 2));
    clip_mode->set_text(constant_item(53, t.clip_mode + 1));
    exclude_global->set_selected(t.exclude_from_global_state);
    only_selected->set_selected(t.play_only_selected_clip);
    lock_remote->set_selected(t.lock_clip_remote_);
    audio_midi->relayout();
}

// Without the main window nothing is posted; otherwise update() receives change_track and
// refreshes this page along with other listeners.
void gui_track_setup_imp::post_track_change()
{
    if (app->imp->main_window_present())
        app->imp->post_change(change_track);
}

// Item 0 is Off and stores -1, and item p+1 stores port p. For example, in the plugin build with 2
// host pairs the items are Off, 1, 2, and choosing item 2 stores port 1.
void gui_track_setup_imp::choose_audio_port(bool input)
{
    std::vector<std::wstring> items{L"Off"};
    if (app->is_plugin_build()) {
        // One plain number per stereo pair the host gives.
        for (int p = 0; p < host_pairs(input); ++p)
            items.push_back((p == 0 ? L"_" : L"") + format_wstring(L"%d", p + 1));
    } else {
        for (int p = 0; p < track_setup_port_count; ++p)
            items.push_back((p == 0 ? L"_" : L"") + format_wstring(L"%d: ", p + 1) +
                            audio_port_text(input, p));
    }
    const int c = options_menu(*owner, items);
    // A cancelled menu (negative index) or an out-of-range index changes nothing.
    if (c < 0 || c >= int(items.size()))
        return;
    project_imp& project = *app->imp->project;
    {
        // The port write and the track-order rebuild happen under one hold of the project lock, so
        // code that takes this lock never sees the new port with the old order.
        lock_scope guard(*project.project_lock);
        (input ? track->audio_input_port : track->audio_output_port) = c - 1;
        project.rebuild_track_order();
    }
    post_track_change();
}

void gui_track_setup_imp::choose_audio_input_port()
{
    choose_audio_port(true);
}

void gui_track_setup_imp::choose_audio_output_port()
{
    choose_audio_port(false);
}

// The offsets differ by direction. For input, item 0 Off stores -2, item 1 All stores -1 and item
// p+2 stores port p. For output, item 0 Off stores -1 and item p+1 stores port p. The last item,
// Internal, gives 16 either way.
void gui_track_setup_imp::choose_midi_port(bool input)
{
    std::vector<std::wstring> items{L"Off"};
    if (input)
        items.push_back(L"All");
    if (app->is_plugin_build()) {
        // The host is port 1; the other ports have nothing behind them.
        items.push_back(L"_1: Host");
        for (int p = 1; p < track_setup_port_count; ++p)
            items.push_back(format_wstring(L"*%d:", p + 1));
    } else {
        for (int p = 0; p < track_setup_port_count; ++p)
            items.push_back((p == 0 ? L"_" : L"") + format_wstring(L"%d: ", p + 1) +
                            midi_port_text(input, p));
    }
    items.push_back(L"_Internal");
    const int c = options_menu(*owner, items);
    // Greyed entries, such as the empty host ports 2..16 in the plugin build, are rejected here
    // like a cancel.
    if (c < 0 || c >= int(items.size()) || track_setup_item_greyed(items[std::size_t(c)]))
        return;
    if (input) {
        track->midi_input_port = c - 2;
    } else {
        track->midi_output_port = c - 1;
        // Only an output change rebuilds the track order; the MIDI devices are reopened after
        // either change.
        app->imp->project->rebuild_track_order_locked();
    }
    app->imp->open_midi();
    post_track_change();
}

void gui_track_setup_imp::choose_midi_input_port()
{
    choose_midi_port(true);
}

void gui_track_setup_imp::choose_midi_output_port()
{
    choose_midi_port(false);
}

void gui_track_setup_imp::choose_input_channel()
{
    const std::vector<std::wstring> items = constant_items(44);
    const int c = options_menu(*owner, items);
    if (c < 0 || c >= int(items.size()))
        return;
    // Item c stores channel c - 2. Notes still sounding are ended first, then playback is
    // refreshed and MIDI reopened for the new channel filter.
    track->input_channel = c - 2;
    track->all_notes_off();
    app->imp->project->refresh_playback();
    app->imp->open_midi();
    refresh();
}

void gui_track_setup_imp::choose_recall_channel()
{
    const std::vector<std::wstring> items = constant_items(43);
    const int c = options_menu(*owner, items);
    if (c < 0 || c >= int(items.size()))
        return;
    // Same offset as the input channel, but the MIDI devices are not reopened.
    track->recall_channel = c - 2;
    track->all_notes_off();
    app->imp->project->refresh_playback();
    refresh();
}

// Item i+1 names track i. Tracks below k get no prefix and the rest get '*'. A track whose index
// is a multiple of 16 gets '~' instead if it is below k, or '-' if it is not.
std::vector<std::wstring> gui_track_setup_imp::merge_items(int k) const
{
    std::vector<std::wstring> items{L"Off"};
    for (int i = 0; i < project_imp::track_count; ++i) {
        const std::wstring& name = app->imp->project->track_at(i).name;
        const wchar_t* prefix = i < k ? (i % 16 == 0 ? L"~" : L"") : (i % 16 == 0 ? L"-" : L"*");
        items.push_back(prefix + (name.empty() ? format_wstring(L"Track %d", i + 1) : name));
    }
    return items;
}

void gui_track_setup_imp::choose_merge_track()
{
    // k is the current track's index, so for k = 3 only items 1..3 (tracks 0..2) pass the test
    // below. Off (c = 0, stored -1) passes for any k of 0 or more.
    const int k = app->imp->project->index_of(*track);
    const std::vector<std::wstring> items = merge_items(k);
    const int c = options_menu(*owner, items);
    // Greyed items cannot be chosen; a track merges only tracks numbered below it.
    if (c < 0 || c >= int(items.size()) || c - 1 >= k)
        return;
    // Item c stores track c - 1, and Off stores -1.
    track->merge_track = c - 1;
    app->imp->project->refresh_playback();
    refresh();
}

void gui_track_setup_imp::choose_clip_mode()
{
    const std::vector<std::wstring> items = constant_items(53);
    const int c = options_menu(*owner, items);
    if (c < 0 || c >= int(items.size()))
        return;
    track->clip_mode = c - 1;
    track->all_notes_off();
    refresh();
}

void gui_track_setup_imp::toggle_play_only_selected_clip()
{
    // The check box is flipped first and its new state is copied to the track; nothing is
    // refreshed or locked.
    only_selected->toggle_selected();
    current_track().play_only_selected_clip = only_selected->is_selected();
}

void gui_track_setup_imp::toggle_exclude_from_global_state()
{
    exclude_global->toggle_selected();
    current_track().exclude_from_global_state = exclude_global->is_selected();
}

void gui_track_setup_imp::toggle_lock_clip_remote()
{
    track_imp& t = current_track();
    // Here the track flag is flipped and refresh updates the check box from it, the opposite order
    // from the two toggles above.
    t.lock_clip_remote_ = !t.lock_clip_remote_;
    refresh();
}

void gui_track_setup_imp::set_fade_inertia(int position)
{
    // The dragger's 0..100 position is stored as 0..1, so 37 becomes 0.37.
    current_track().set_fade_inertia(float(position) * 0.01f);
}

} // namespace tessaro
