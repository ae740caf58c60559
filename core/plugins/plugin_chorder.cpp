#include "core/plugins/plugin_chorder.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/chord_table.h"
#include "core/plugins/host_interface.h"
#include "platform/archive.h"

#include <boost/serialization/map.hpp>

#include <algorithm>
#include <cstdint>

namespace tessaro
{

namespace
{

// The chunk: one archived object of class version 0 holding the interval map.
struct chorder_state {
    std::map<int, int> intervals;
    template <class A> void serialize(A& ar, unsigned) { ar& intervals; }
};

} // namespace

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::chorder_state, 0)

namespace tessaro
{

plugin_chorder::plugin_chorder(host_interface* host, instance* application)
    : host(host), application(application)
{
    current_map[24] = 100;
}

plugin_chorder::~plugin_chorder() = default;

const wchar_t* plugin_chorder::id()
{
    return L"{BF66E80B-6405-4df4-8581-CD4E65D8A0CF}";
}
const wchar_t* plugin_chorder::name()
{
    return L"Chorder";
}

widget* plugin_chorder::create_editor()
{
    editor = builtin_editors::make_chorder(this);
    return editor;
}

int plugin_chorder::get_chunk(void** data, bool)
{
    chorder_state state;
    state.intervals = intervals();
    try {
        chunk_buffer = write_archive_text([&](oarchive& ar) { ar << state; });
    } catch (...) {
        chunk_buffer.clear();
    }
    if (data)
        *data = chunk_buffer.data();
    return int(chunk_buffer.size());
}

void plugin_chorder::set_chunk(void* data, int size, bool)
{
    if (!data || size <= 0)
        return;
    chorder_state state;
    if (read_archive_text(std::string(static_cast<const char*>(data), std::size_t(size)),
                          [&](iarchive& ar) { ar >> state; }))
        replace_map(std::move(state.intervals));
}

void plugin_chorder::choose_chord(int i)
{
    if (i < 0 || i >= chord_count)
        return;
    interval_map chord;
    const chord_row& row = chord_table(i);
    for (int n = 0; n < row.count; ++n)
        chord[row.intervals[n] + 24] = 100;
    replace_map(std::move(chord));
}

void plugin_chorder::set_interval(int key, int percent)
{
    bool added = false;
    {
        lock_scope guard(map_lock);
        added = current_map.insert_or_assign(key, percent).second;
        map_dirty.store(true, std::memory_order_release);
    }
    // A new key changes the chord of sounding notes; a new percentage does not.
    if (added)
        all_notes_off.store(true, std::memory_order_release);
    serial.fetch_add(1, std::memory_order_acq_rel);
}

void plugin_chorder::remove_interval(int key)
{
    {
        lock_scope guard(map_lock);
        current_map.erase(key);
        map_dirty.store(true, std::memory_order_release);
    }
    all_notes_off.store(true, std::memory_order_release);
    serial.fetch_add(1, std::memory_order_acq_rel);
}

plugin_chorder::interval_map plugin_chorder::intervals() const
{
    lock_scope guard(map_lock);
    return current_map;
}

void plugin_chorder::request_all_notes_off()
{
    all_notes_off.store(true, std::memory_order_release);
}

void plugin_chorder::replace_map(interval_map replacement)
{
    interval_map old;
    {
        lock_scope guard(map_lock);
        old.swap(current_map);
        current_map.swap(replacement);
        map_dirty.store(true, std::memory_order_release);
    }
    all_notes_off.store(true, std::memory_order_release);
    serial.fetch_add(1, std::memory_order_acq_rel);
}

void plugin_chorder::process(transport_state*, float**, float**, int)
{
    bool release = false;
    if (all_notes_off.exchange(false, std::memory_order_acq_rel)) {
        release = true;
        // Notes started until the new map arrives would not find their note offs in it.
        release_on_install = release_on_install || map_dirty.load(std::memory_order_acquire);
    }
    if (map_dirty.load(std::memory_order_acquire)) {
        lock_scope guard(map_lock, std::try_to_lock);
        if (guard.owns()) {
            playing_count = 0;
            for (auto it = current_map.lower_bound(key_low); it != current_map.end() && it->first <= key_high;
                 ++it)
                playing[playing_count++] = {it->first, it->second};
            map_dirty.store(false, std::memory_order_relaxed);
            release = release || release_on_install;
            release_on_install = false;
        }
    }

    if (release) {
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key) {
                const slot_event off{slot_event::note_off, channel, key, 0};
                for (; hanging[channel][key] > 0; --hanging[channel][key])
                    host->send_event(0, &off);
            }
    }

    // The block's notes follow the releases: a note played together with a chord
    // change (or a program change that loads a chunk) must still sound.
    while (const slot_event* in = host->next_event()) {
        if (in->kind != slot_event::note_off && in->kind != slot_event::note_on)
            continue;
        if (in->channel < 0 || in->channel > 15)
            continue;
        const bool on = in->kind == slot_event::note_on;
        const int offset = host->event_offset();
        for (int i = 0; i < playing_count; ++i) {
            const int out = in->data1 + playing[i].key - 24;
            if (out < 0 || out > 127)
                continue;
            // 64-bit: percentages read from a chunk are not bounded.
            std::int64_t velocity = std::int64_t(playing[i].percent) * in->data2 / 100;
            velocity = velocity < 0 ? (on ? 1 : 0) : std::min<std::int64_t>(velocity, 127);
            const slot_event event{in->kind, in->channel, out, int(velocity)};
            host->send_event(offset, &event);
            int& count = hanging[in->channel][out];
            if (on)
                ++count;
            else if (count > 0)
                --count;
        }
    }
}

} // namespace tessaro
