// The clip editor's commands on the selection and the clip as a whole.
#include "core/model/pattern_imp.h"

#include "core/model/pattern_imp_track.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

namespace
{

int snap_nearest(int value, int g)
{
    const long long q = (static_cast<long long>(value) + g / 2) / g * g;
    return int(std::clamp<long long>(q, 0, INT_MAX / g * g));
}

// Notes of one key and channel: status with its channel, and the key.
bool same_note(const midi_event& a, const midi_event& b)
{
    return a.is_note_on() && b.is_note_on() && (a.message & 0xFFFF) == (b.message & 0xFFFF);
}

} // namespace

template <class F, class G> void pattern_imp::rewrite_events(F&& change, G&& settle)
{
    publish_scope once(track);
    unsigned seen = 0;
    {
        player_guard guard(track, nullptr);
        seen = recorder_writes;
    }
    event_map copy = copy_events();
    change(copy);
    const int most = longest_in(copy);
    {
        // The events given up are freed with the copy, after the lock is left.
        player_guard guard(track, this);
        if (recorder_writes == seen) {
            events.swap(copy);
            longest = most;
            settle();
            return;
        }
    }
    player_guard guard(track, this);
    change(events);
    longest = longest_in(events);
    settle();
}

void pattern_imp::quantize_selected_notes()
{
    const int g = grid_ticks();
    // Notes merged away are freed here, after the lock is left.
    event_map merged;
    rewrite_events(
        [g, &merged](event_map& map) {
            // The notes move as nodes: on the events themselves, under the lock, nothing is allocated.
            event_map moved;
            for (auto it = map.begin(); it != map.end();) {
                auto next = std::next(it);
                if (it->second.is_note_on() && it->second.selected)
                    moved.insert(map.extract(it));
                it = next;
            }
            while (!moved.empty()) {
                auto node = moved.extract(moved.begin());
                node.key() = snap_nearest(node.key(), g);
                insert_merging(map, std::move(node), merged);
            }
        },
        [] {});
}

void pattern_imp::insert_merging(event_map& map, event_map::node_type note, event_map& spare)
{
    const int tick = note.key();
    auto [first, last] = map.equal_range(tick);
    auto kept = std::find_if(first, last, [&](const auto& entry) {
        return entry.second.selected && same_note(entry.second, note.mapped());
    });
    const auto absorb = [](midi_event& into, const midi_event& other) {
        into.length = std::max(into.length, other.length);
        into.set_data(into.data1(), std::max(into.data2(), other.data2()));
    };
    if (kept == last) {
        kept = map.insert(last, std::move(note));
    } else {
        absorb(kept->second, note.mapped());
        spare.insert(std::move(note));
    }
    for (auto [it, end] = map.equal_range(tick); it != end;) {
        auto next = std::next(it);
        if (it != kept && !it->second.selected && same_note(it->second, kept->second)) {
            absorb(kept->second, it->second);
            spare.insert(map.extract(it));
        }
        it = next;
    }
}

void pattern_imp::quantize_selected_lengths()
{
    const int g = grid_ticks();
    player_guard guard(track, this);
    for (auto& [tick, e] : events)
        if (e.is_note_on() && e.selected) {
            e.length = std::max(g, snap_nearest(e.length, g));
            note_length_of(e.length);
        }
}

void pattern_imp::set_note_lengths(int ticks)
{
    // The player reads the lengths while it plays.
    player_guard guard(track, this);
    for (auto& [tick, e] : events)
        if (e.is_note_on())
            e.length = ticks;
    note_length_of(ticks);
}

void pattern_imp::delete_doubles()
{
    push_undo();
    const int edit_channel = channel;
    rewrite_events(
        [edit_channel](event_map& map) {
            event_map kept;
            for (auto it = map.begin(); it != map.end();) {
                auto next = std::next(it);
                const midi_event& e = it->second;
                if (e.is_note_on() && e.channel() == edit_channel) {
                    const int tick = it->first;
                    auto [lo, hi] = kept.equal_range(tick);
                    const bool twin = std::any_of(lo, hi, [&](const auto& k) {
                        return k.second.message == e.message && k.second.length == e.length;
                    });
                    auto node = map.extract(it);
                    if (!twin)
                        kept.insert(std::move(node));
                }
                it = next;
            }
            // The notes go back after the events that stayed at their tick, as insertions do.
            map.merge(kept);
            for (auto& entry : map)
                entry.second.selected = false;
        },
        [this] {
            if (events.empty()) {
                clips_changed();
                refresh();
            }
        });
}

void pattern_imp::drop_notes_under_selection()
{
    // The nodes are unlinked under the player lock and freed after it is left.
    event_map gone;
    player_guard guard(track, this);
    for (auto first = events.begin(); first != events.end();) {
        auto last = std::next(first);
        while (last != events.end() && last->first == first->first)
            ++last;
        // Only unselected notes go, so the selected ones the search compares with stay in place.
        for (auto it = first; it != last;) {
            auto next = std::next(it);
            const midi_event& e = it->second;
            if (e.is_note_on() && !e.selected && std::any_of(first, last, [&](const auto& other) {
                    return other.second.selected && same_note(other.second, e);
                })) {
                if (it == first)
                    first = next;
                gone.insert(gone.end(), events.extract(it));
            }
            it = next;
        }
        first = last;
    }
}

bool pattern_imp::trim_left()
{
    // The moved events and the new length reach the player in one copy.
    publish_scope once(track);
    push_undo();
    const auto first_note = [](const event_map& map) {
        for (const auto& [tick, e] : map)
            if (e.is_note_on())
                return tick;
        return -1;
    };
    {
        player_guard guard(track, nullptr);
        if (first_note(events) <= 0)
            return false;
    }
    rewrite_events(
        [&first_note](event_map& map) {
            const int first = first_note(map);
            if (first <= 0)
                return;
            // Events before the first note land on tick 0 in their order, ahead of the note.
            event_map moved;
            moved.swap(map);
            while (!moved.empty()) {
                auto node = moved.extract(moved.begin());
                node.key() = std::max(0, node.key() - first);
                map.insert(map.end(), std::move(node));
            }
        },
        [this] { refresh(); });
    fit_length_to_bars();
    return true;
}

void pattern_imp::toggle_selected_flag(int flag)
{
    push_undo();
    // The player reads the flags while it plays.
    player_guard guard(track, this);
    for (auto& [tick, e] : events)
        if (e.is_note_on() && e.selected && e.channel() == channel)
            e.flags ^= flag;
}

void pattern_imp::insert_clip_events(const event_map& source, int tick, int key)
{
    publish_scope once(track);
    int lowest = 128;
    for (const auto& [t, e] : source)
        if (e.is_note_on())
            lowest = std::min(lowest, e.data1());
    for (const auto& [t, e] : source) {
        midi_event copy = e;
        copy.message = (copy.message & ~0x0F) | (channel & 0x0F);
        copy.selected = true;
        copy.port = 0;
        const long long at = static_cast<long long>(t) + tick;
        if (at < 0 || at > INT_MAX)
            continue;
        if (copy.is_note_on()) {
            if (lowest > 127)
                continue;
            const int k = e.data1() - lowest + key;
            if (k < 0 || k > 127)
                continue;
            copy.set_data(k, copy.data2());
        }
        insert_event(int(at), copy);
    }
}

bool pattern_imp::insert_clip_file(const std::wstring& file, int tick, int key)
{
    // A scratch clip outside any track: no clip of the track is overwritten, and the events
    // inserted below are not the ones walked even when the file is the edited clip's own.
    pattern_imp scratch(owner, nullptr);
    scratch.reset_fields();
    if (!scratch.load_file(file))
        return false;
    publish_scope once(track);
    push_undo();
    select_all(false);
    insert_clip_events(scratch.events, tick, key);
    return true;
}

} // namespace tessaro
