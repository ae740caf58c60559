// The main window's keys and the computer-keyboard piano.
#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "gui/edit/gui_pattern.h"
#include "gui/main/gui_browser.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/globals.h"
#include "platform/popup_menu.h"

#include <algorithm>

namespace tessaro
{

namespace
{

// Codes of key_special events; the pad digits key_pad_0 to key_pad_0 + 7 (28 to 35) lie below the
// pad operator codes, so slot selection and the operators never overlap.
enum special_keys : int {
    key_return = 3,
    key_right = 6,
    key_left = 7,
    key_down = 8,
    key_up = 9,
    key_page_up = 14,
    key_page_down = 15,
    key_f1 = 16,
    key_pad_0 = 28,
    key_pad_multiply = 38,
    key_pad_add = 39,
    key_pad_subtract = 41,
    key_pad_divide = 43,
};

bool is_playing(const instance_imp& a)
{
    return a.transport && a.transport->playing;
}

} // namespace

// Returns true only for the keys it takes wholly (space, octave, velocity, page keys, slot keys,
// P); other handled keys still return false. Nothing is handled while the project renders.
bool gui_root_imp::handle_key(const key_event& key)
{
    instance_imp& a = *app->imp;
    project_imp& p = *a.project;
    if (p.rendering)
        return false;
    track_imp& track = p.current_track();
    if (key.kind == key_special) {
        const int code = key.code;
        switch (code) {
        case key_return:
            p.set_playing(!is_playing(a));
            return false;
        case key_right:
            // With Alt held the arrows step the page history; otherwise they move among the 64
            // tracks and stop at 0 and 63 rather than wrapping.
            if (is_alt_down())
                step_history(+1);
            else if (p.current_track_index < 63)
                p.select_track_or_empty(p.current_track_index + 1);
            return false;
        case key_left:
            if (is_alt_down())
                step_history(-1);
            else if (p.current_track_index > 0)
                p.select_track_or_empty(p.current_track_index - 1);
            return false;
        case key_down:
            // Slots run 0 to 7 and clips 0 to 127; at either end the key does nothing.
            if (track.selected_slot < 7)
                track.select_slot(track.selected_slot + 1);
            return false;
        case key_up:
            if (track.selected_slot > 0)
                track.select_slot(track.selected_slot - 1);
            return false;
        case key_page_up:
            if (track.current_clip > 0) {
                track.select_clip(track.current_clip - 1);
                a.post_change(change_playlist_clip);
            }
            return false;
        case key_page_down:
            if (track.current_clip < 127) {
                track.select_clip(track.current_clip + 1);
                a.post_change(change_playlist_clip);
            }
            return false;
        case key_pad_multiply:
            app->set_keyboard_octave(a.keyboard_octave + 1);
            return true;
        case key_pad_divide:
            app->set_keyboard_octave(a.keyboard_octave - 1);
            return true;
        case key_pad_add:
            app->set_keyboard_velocity(a.keyboard_velocity + 1);
            return true;
        case key_pad_subtract:
            app->set_keyboard_velocity(a.keyboard_velocity - 1);
            return true;
        default:
            break;
        }
        if (code == key_f1) {
            show_page(info_page);
            return true;
        }
        if (code == key_f1 + 1) {
            toggle_view();
            return true;
        }
        // The ten codes after key_f1 + 1 pick pages through f_pages, in the head bar's order; code
        // 20 gives f_pages[2], page 3.
        static const int f_pages[10] = {0, 1, 3, 4, 5, 7, 6, 8, 9, 10};
        if (code >= key_f1 + 2 && code <= key_f1 + 11) {
            show_page(f_pages[code - key_f1 - 2]);
            return true;
        }
        // With Control held, code 31 selects slot 3.
        if (code >= key_pad_0 && code <= key_pad_0 + 7 && is_control_down()) {
            track.select_slot(code - key_pad_0);
            return true;
        }
        return false;
    }
    if (key.kind == key_control) {
        // Control with O, S or N resets view slot 0 and runs file menu command 0, 1 or 3
        // respectively.
        if (key.code == 'O' || key.code == 'S' || key.code == 'N') {
            view_slots[0] = 0;
            a.file_menu(key.code == 'O' ? 0 : key.code == 'S' ? 1 : 3);
            return false;
        }
        // Edit shortcuts reach the clip editor only while page 9, which page_widget() maps to
        // pattern, is shown.
        if (current_page == 9 && (key.code == 'A' || key.code == 'X' || key.code == 'C' || key.code == 'V' ||
                                  key.code == 'Z' || key.code == 'Y'))
            pattern->handle_key(key);
        return false;
    }
    if (key.kind != key_character)
        return false;
    switch (key.code) {
    case ' ':
        p.set_playing(!is_playing(a));
        return true;
    case '0':
        p.editor_toolbar = !p.editor_toolbar;
        a.post_change(change_clip_editor);
        return false;
    case '1':
        p.clip_individual_view = !p.clip_individual_view;
        a.post_change(change_clip_editor);
        return false;
    case 'A':
    case 'a':
        p.audition = !p.audition;
        return false;
    case 'F':
    case 'f':
        a.settings->set_flag(13, !a.settings->get_flag(13));
        return false;
    case 'L':
    case 'l':
        a.settings->set_flag(15, !a.settings->get_flag(15));
        return false;
    case 'O':
    case 'o':
        show_page(11);
        view_slots[11] = 0;
        return false;
    case 'P':
    case 'p':
        p.refresh_playback();
        return true;
    default:
        return false;
    }
}

void gui_root_imp::poll_piano()
{
    instance_imp& a = *app->imp;
    // The piano plays only with no modifier held and option 7 set, so Control, Shift and Alt
    // shortcuts never sound notes.
    if (is_control_down() || is_shift_down() || is_alt_down() || !a.option(7))
        return;
    // The old states are copied before polling, so each of the 25 keys sends an event only when
    // its state changed.
    const std::bitset<25> previous = piano_keys;
    if (!poll_note_keys(piano_keys))
        return;
    int channel = a.project->current_track().input_channel;
    // Channels from 16 up play nothing; negative ones clamp to 0.
    if (channel >= 16)
        return;
    channel = std::max(channel, 0);
    const int step = a.keyboard_velocity;
    // Step 0 gives 1, step 13 gives 127, and steps between give ten times the step, so step 5
    // gives 50.
    const int velocity = step == 0 ? 1 : step == 13 ? 127 : 10 * step;
    for (int k = 0; k < 25; ++k) {
        // At octave 4, key 0 is note 48; keys that would pass note 127 are skipped.
        const int note = k + 12 * a.keyboard_octave;
        if (note > 127 || previous[std::size_t(k)] == piano_keys[std::size_t(k)])
            continue;
        // A release is a note on with velocity 0. Like a MIDI device's events these carry no
        // length: a recording clip makes one note of the press and its release.
        const int v = piano_keys[std::size_t(k)] ? velocity : 0;
        midi_input_event e;
        // A MIDI note-on short message: status 0x90 plus channel in the low byte, note in the
        // next, velocity in the third; channel 2, note 60, velocity 50 gives 0x323C92.
        e.message = uint32_t(0x90 + channel) | uint32_t(note) << 8 | uint32_t(v) << 16;
        a.platform->post_midi_input(e);
    }
}

void gui_root_imp::load_dropped_files(const std::vector<std::wstring>& paths)
{
    browser->load_dropped_files(paths);
}

} // namespace tessaro

namespace tessaro
{

void gui_root_imp::track_list_menu()
{
    project_imp& p = *app->imp->project;
    std::vector<std::wstring> items;
    // Lists all 64 tracks, unnamed ones as "Track n" counting from 1; items 16, 32 and 48 get a
    // leading "~" for popup_menu.
    for (int n = 0; n < 64; ++n) {
        const std::wstring& name = p.track_at(n).name;
        std::wstring item = name.empty() ? L"Track " + std::to_wstring(n + 1) : name;
        items.push_back((n == 16 || n == 32 || n == 48 ? L"~" : L"") + item);
    }
    const int chosen = popup_menu(items, main_dialog(), -1);
    // Only a result from 0 to 63 selects a track; a negative one does nothing.
    if (chosen >= 0 && chosen < 64)
        p.select_track_or_empty(chosen);
}

} // namespace tessaro
