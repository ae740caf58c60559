// Clip edits that go beyond single events: quantise, the recorder, undo and copies.
#include "core/model/pattern_imp.h"

#include "app/change_kinds.h"
#include "core/model/pattern_imp_track.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

namespace
{

// g x ((value + g / 2) / g) without overflowing for ticks near the end of the int range.
int round_to(int value, int g)
{
    const long long q = (static_cast<long long>(value) + g / 2) / g * g;
    return int(std::clamp<long long>(q, INT_MIN, INT_MAX / g * g));
}

} // namespace

void pattern_imp::quantize_starts()
{
    if (grid == 0)
        return;
    const int g = grid_ticks();
    player_guard guard(track);
    event_map moved;
    for (auto it = events.begin(); it != events.end();) {
        const midi_event& e = it->second;
        if (e.is_note_on() && e.selected && e.channel() == channel) {
            moved.insert(*it);
            it = events.erase(it);
        } else {
            ++it;
        }
    }
    const bool recording = track && track->project_recording();
    for (const auto& [tick, event] : moved) {
        int t = round_to(tick, g);
        if (recording && t >= length)
            t = 0;
        events.emplace(t, event);
    }
}

void pattern_imp::quantize_lengths()
{
    if (grid == 0)
        return;
    const int g = grid_ticks();
    for (auto& entry : events) {
        midi_event& e = entry.second;
        if (e.is_note_on() && e.selected && e.channel() == channel)
            e.length = std::max(g, round_to(e.length, g));
    }
}

void pattern_imp::set_recording(bool recording)
{
    if (recording) {
        select_all(false);
    } else {
        quantize_starts();
        quantize_lengths();
    }
    held_notes.clear();
    post(change_clip_editor);
}

void pattern_imp::record_event(int tick, const midi_event& event)
{
    const int clip_length = std::max(1, length);
    int t = tick;
    if (t >= clip_length)
        t %= clip_length;
    if (t < 0)
        t = 0;
    const bool was_empty = events.empty();
    const int kind = event.kind();
    const int status = event.status();

    if (status < 0x80 || status >= 0xF0) {
        // System messages have no place in a clip.
        return;
    } else if ((kind == 0x90 || kind == 0x80) && event.length != 0) {
        midi_event e = event;
        e.port = 0;
        e.selected = true;
        events.emplace(t, e);
    } else if (kind == 0x90 && event.data2() > 0) {
        held_notes.try_emplace(event.channel() * 256 + event.data1(), t, event.data2());
    } else if (kind == 0x90 || kind == 0x80) {
        const auto held = held_notes.find(event.channel() * 256 + event.data1());
        if (held == held_notes.end())
            return;
        const auto [s, velocity] = held->second;
        int note_length = 0;
        if (s < t)
            note_length = t - s;
        else if (t < s && clip_length + t - s > 1)
            note_length = clip_length + t - s; // the recording wrapped at the clip end
        if (note_length > 0) {
            midi_event note(0x90 + event.channel(), event.data1(), velocity, note_length);
            note.selected = true;
            events.emplace(s, note);
        }
        held_notes.erase(held);
        if (held_notes.empty()) {
            quantize_starts();
            quantize_lengths();
        }
    } else {
        const int rounded = int(std::min<long long>((static_cast<long long>(t) + 5) / 10 * 10, INT_MAX));
        // Controllers and pitch wheel match on data byte 1 as well; every kind matches
        // on its whole status, channel included, so each channel keeps its own events.
        const bool by_data1 = kind == 0xB0 || kind == 0xE0;
        bool overwritten = false;
        auto [first, last] = events.equal_range(rounded);
        for (auto it = first; it != last; ++it) {
            midi_event& e = it->second;
            if (e.status() == status && (!by_data1 || e.data1() == event.data1())) {
                e.set_data(event.data1(), event.data2());
                e.selected = true;
                overwritten = true;
            }
        }
        if (!overwritten) {
            midi_event e = event;
            e.length = 0;
            e.port = 0;
            e.selected = true;
            events.emplace(rounded, e);
        }
    }
    post(change_clip_editor);
    if (was_empty && !events.empty())
        post(change_clip);
}

void pattern_imp::push_undo()
{
    if (undo_index > 0 && std::size_t(undo_index) <= undo_steps.size() &&
        undo_steps[undo_index - 1] == events)
        return;
    ++undo_index;
    undo_steps.resize(std::size_t(undo_index));
    undo_steps.back() = events;
}

void pattern_imp::step_undo(int delta)
{
    if (delta < 0 && std::size_t(undo_index) == undo_steps.size())
        undo_steps.push_back(events); // so that redo can come back
    const long long a = static_cast<long long>(undo_index) + delta;
    if (a < 0 || a >= static_cast<long long>(undo_steps.size()))
        return;
    undo_index = int(a);
    set_events(undo_steps[std::size_t(a)]);
}

void pattern_imp::undo()
{
    if (undo_index <= 0)
        return;
    step_undo(-1);
    post(change_clip_editor);
}

void pattern_imp::redo()
{
    if (!can_redo())
        return;
    step_undo(+1);
    post(change_clip_editor);
}

void pattern_imp::copy_remote_from(const pattern_imp& other)
{
    remote_mode = other.remote_mode;
    remote_key_low = other.remote_key_low;
    remote_key_high = other.remote_key_high;
    remote_root_key = other.remote_root_key;
    remote_sync = other.remote_sync;
    remote_sens = other.remote_sens;
    remote_rest = other.remote_rest;
    remote_transpose = other.remote_transpose;
    remote_hold = other.remote_hold;
    remote_thru = other.remote_thru;
}

void pattern_imp::copy_from(const pattern_imp& other)
{
    if (&other == this)
        return;
    push_undo();
    set_name(other.name);
    info = other.info;
    length = std::max(1, other.length);
    view_start = std::max(0, other.view_start);
    view_zoom = other.view_zoom;
    view_key = other.view_key;
    view_row_height = other.view_row_height;
    view_offset = other.view_offset;
    if (other.channel >= 0 && other.channel <= 16)
        channel = other.channel;
    grid = other.grid;
    note_length = other.note_length;
    lane = other.lane;
    lane_view = other.lane_view;
    copy_remote_from(other);
    player_guard guard(track);
    events = other.events;
    refresh();
}

} // namespace tessaro
