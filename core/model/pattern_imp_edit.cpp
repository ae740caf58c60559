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

void pattern_imp::quantize_starts(bool take_ended)
{
    if (grid == 0)
        return;
    const int g = grid_ticks();
    player_guard guard(track, this);
    // The notes move as nodes, so that the recorder, which quantises on the audio
    // thread, allocates nothing.
    event_map moved;
    for (auto it = events.begin(); it != events.end();) {
        const midi_event& e = it->second;
        auto next = std::next(it);
        if (e.is_note_on() && e.selected && e.channel() == channel)
            moved.insert(events.extract(it));
        it = next;
    }
    const bool wraps = take_ended || (track && track->project_recording());
    while (!moved.empty()) {
        auto node = moved.extract(moved.begin());
        int t = round_to(node.key(), g);
        if (wraps && t >= length)
            t = 0;
        node.key() = t;
        insert_merging(events, std::move(node), spare_nodes);
    }
    // On the audio thread nothing may be freed: the nodes of merged notes serve the recorder
    // again, as far as its room goes, and the rest wait in spare_nodes.
    while (!spare_nodes.empty() && record_nodes.size() < record_nodes.capacity())
        record_nodes.push_back(spare_nodes.extract(spare_nodes.begin()));
}

void pattern_imp::quantize_lengths()
{
    if (grid == 0)
        return;
    const int g = grid_ticks();
    // The player reads the lengths while it plays.
    player_guard guard(track, this);
    for (auto& entry : events) {
        midi_event& e = entry.second;
        if (e.is_note_on() && e.selected && e.channel() == channel) {
            e.length = std::max(g, round_to(e.length, g));
            note_length_of(e.length);
        }
    }
}

void pattern_imp::set_recording(bool recording)
{
    // Spare nodes are freed after the lock is left.
    event_map spare;
    {
        // The recorder writes the held notes and the events on the audio thread.
        player_guard guard(track, this);
        if (recording) {
            select_all(false);
        } else {
            // The project's flag is already off: the take's notes wrap as they did while it ran.
            quantize_starts(true);
            quantize_lengths();
        }
        held_notes.clear();
        spare.swap(spare_nodes);
    }
    post(change_clip_editor);
}

bool pattern_imp::recording_change_needed() const
{
    if (!held_notes.empty())
        return true;
    for (const auto& entry : events)
        if (entry.second.selected)
            return true;
    return false;
}

void pattern_imp::prepare_recording()
{
    constexpr std::size_t wanted = 1024;
    std::size_t have = 0;
    bool need_room = false;
    {
        player_guard guard(track, nullptr);
        have = record_nodes.size();
        need_room = !held_notes.prepared();
    }
    if (have >= wanted && !need_room)
        return;
    // Nodes and room are made outside the lock; only handing them over holds it.
    std::vector<event_map::node_type> fresh;
    fresh.reserve(wanted);
    {
        event_map made;
        for (std::size_t i = have; i < wanted; ++i)
            made.emplace_hint(made.end(), 0, midi_event());
        while (!made.empty())
            fresh.push_back(made.extract(made.begin()));
    }
    held_note_table room;
    room.prepare();
    // What is left over is freed after the lock is left.
    event_map spare;
    player_guard guard(track, nullptr);
    if (!held_notes.prepared() && held_notes.empty())
        std::swap(held_notes, room);
    for (auto& node : record_nodes)
        if (fresh.size() < fresh.capacity())
            fresh.push_back(std::move(node));
    while (!spare_nodes.empty() && fresh.size() < fresh.capacity())
        fresh.push_back(spare_nodes.extract(spare_nodes.begin()));
    record_nodes.swap(fresh);
    spare.swap(spare_nodes);
}

event_map::iterator pattern_imp::emplace_recorded(int tick, const midi_event& event)
{
    note_length_of(event.length);
    event_map::node_type node;
    if (!record_nodes.empty()) {
        node = std::move(record_nodes.back());
        record_nodes.pop_back();
    } else if (!spare_nodes.empty()) {
        node = spare_nodes.extract(spare_nodes.begin());
    } else {
        return events.emplace(tick, event); // unprepared: nothing is lost
    }
    node.key() = tick;
    node.mapped() = event;
    return events.insert(std::move(node));
}

void pattern_imp::record_event(int tick, const midi_event& event)
{
    recorder_writing();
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
        emplace_recorded(t, e);
    } else if (kind == 0x90 && event.data2() > 0) {
        held_notes.hold(event.channel() * 256 + event.data1(), t, event.data2());
    } else if (kind == 0x90 || kind == 0x80) {
        const int key = event.channel() * 256 + event.data1();
        if (!held_notes.find(key))
            return;
        release_held_note(key, t);
    } else {
        const int rounded = int(std::min<long long>((static_cast<long long>(t) + 5) / 10 * 10, INT_MAX));
        // Controllers, poly pressure and pitch wheel match on data byte 1 as well (the
        // controller or the key); every kind matches on its whole status, channel
        // included, so each channel keeps its own events.
        const bool by_data1 = kind == 0xB0 || kind == 0xE0 || kind == 0xA0;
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
            emplace_recorded(rounded, e);
        }
    }
    recorded(was_empty);
}

void pattern_imp::release_held_note(int key, int t)
{
    const held_note_table::entry* held = held_notes.find(key);
    if (!held)
        return;
    const int clip_length = std::max(1, length);
    const int s = held->start;
    const int velocity = held->velocity;
    int note_length = 0;
    if (s < t)
        note_length = t - s;
    else if (t < s && clip_length + t - s > 1)
        note_length = clip_length + t - s; // the recording wrapped at the clip end
    if (note_length > 0) {
        midi_event note(0x90 + key / 256, key % 256, velocity, note_length);
        note.selected = true;
        emplace_recorded(s, note);
    }
    held_notes.release(key);
    if (held_notes.empty()) {
        quantize_starts();
        quantize_lengths();
    }
}

void pattern_imp::recorder_writing()
{
    ++recorder_writes;
    if (track)
        track->clip_recorded();
}

void pattern_imp::recorded(bool was_empty)
{
    post(change_clip_editor);
    if (was_empty && !events.empty()) {
        if (track)
            track->set_clips_changed_in_block();
        post(change_clip);
    }
}

void pattern_imp::end_held_notes()
{
    if (held_notes.empty())
        return;
    recorder_writing();
    const bool was_empty = events.empty();
    const long long clip_length = std::max(1, length);
    const int t = int(take_end >= clip_length ? take_end % clip_length : std::max(0LL, take_end));
    while (!held_notes.empty())
        release_held_note(held_notes.first().key, t);
    recorded(was_empty);
}

void pattern_imp::push_undo()
{
    // The recorder may be adding events: the step is a copy taken under the player lock.
    event_map now = copy_events();
    if (undo_index > 0 && std::size_t(undo_index) <= undo_steps.size() && undo_steps[undo_index - 1] == now)
        return;
    ++undo_index;
    undo_steps.resize(std::size_t(undo_index));
    undo_steps.back() = std::move(now);
}

void pattern_imp::step_undo(int delta)
{
    if (delta < 0 && std::size_t(undo_index) == undo_steps.size())
        undo_steps.push_back(copy_events()); // so that redo can come back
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
    event_map copied = other.copy_events();
    set_events(std::move(copied));
}

} // namespace tessaro
