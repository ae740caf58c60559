/*
 * Implements the Chorder, which sends each incoming note once per present key of a table,
 * transposed by key minus 24 and scaled in velocity by that key's percent. The GUI thread edits a
 * shared table under map_lock and stamps each change from the versions counter. In process, the
 * audio thread copies a newer table into its own playing array only when a try-lock succeeds, so
 * it never waits. Chunks are text archives of the map that set_chunk parses by hand; a chunk set
 * on the audio thread plays at once and is shared later.
 */
#include "core/plugins/plugin_chorder.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/chord_table.h"
#include "core/plugins/host_interface.h"
#include "platform/archive.h"

#include <boost/serialization/map.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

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

namespace
{

// Only these ASCII blanks separate words; a NUL byte counts as part of a word.
bool is_blank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

// The blank-separated words of a chunk, read in place.
class chunk_words
{
  public:
    chunk_words(const char* text, int size) : at(text), end(text + size) {}

    // Skips blanks, then returns the next run of non-blanks as a pointer and a length; returns
    // false once only blanks remain.
    bool word(const char*& start, std::size_t& length)
    {
        while (at < end && is_blank(*at))
            ++at;
        if (at == end)
            return false;
        start = at;
        while (at < end && !is_blank(*at))
            ++at;
        length = std::size_t(at - start);
        return true;
    }

    bool integer(std::int64_t& value)
    {
        const char* start = nullptr;
        std::size_t length = 0;
        if (!word(start, length))
            return false;
        std::size_t i = 0;
        const bool negative = start[0] == '-';
        if (negative || start[0] == '+')
            ++i;
        // A sign with no digits fails, and so do more than 18 digits; 18 digits stay below 10^18,
        // so v cannot overflow.
        if (i == length || length - i > 18)
            return false;
        std::int64_t v = 0;
        for (; i < length; ++i) {
            if (start[i] < '0' || start[i] > '9')
                return false;
            v = v * 10 + (start[i] - '0');
        }
        value = negative ? -v : v;
        return true;
    }

    // A value outside the int32 range, such as 3000000000, fails rather than wrapping.
    bool int32(int& value)
    {
        std::int64_t v = 0;
        if (!integer(v) || v < INT32_MIN || v > INT32_MAX)
            return false;
        value = int(v);
        return true;
    }

  private:
    const char* at;
    const char* end;
};

} // namespace

plugin_chorder::plugin_chorder(host_interface* host, instance* application)
    : host(host), application(application), gui_thread(std::this_thread::get_id())
{
    // The default table holds key 24 (interval 0) at 100%, so each note passes through unchanged;
    // its index is 24 + 103 = 127.
    shared.present[24 - key_low] = true;
    shared.percent[24 - key_low] = 100;
    // The first version is 1, so the first block sees it as newer than playing_version 0 and
    // installs it.
    shared.version = versions.fetch_add(1) + 1;
    shared_version.store(shared.version, std::memory_order_release);
}

plugin_chorder::~plugin_chorder()
{
    // The editor page reads this chord generator: it goes first.
    widget* page = editor;
    editor = nullptr;
    builtin_editors::dispose_chorder(page);
}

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
    widget* page = builtin_editors::make_chorder(this);
    // Only the last page made reads this chord generator; an older one is let go of here.
    if (editor && editor != page)
        builtin_editors::dispose_chorder(editor);
    editor = page;
    return editor;
}

int plugin_chorder::get_chunk(void** data, bool)
{
    // The map is taken through intervals, under the lock, and archived into chunk_buffer, so *data
    // stays valid until the next call.
    chorder_state state;
    state.intervals = intervals();
    try {
        chunk_buffer = write_archive_text([&](oarchive& ar) { ar << state; });
    } catch (...) {
        // A failed write leaves the buffer empty, and the returned size is 0.
        chunk_buffer.clear();
    }
    if (data)
        *data = chunk_buffer.data();
    return int(chunk_buffer.size());
}

// The archive of one state of class version 0: the signature, the library
// version, the state's and the map's class records, the entry count, the pair's
// class record (before the first entry only), then key and percent per entry.
bool plugin_chorder::read_chunk(const char* text, int size, key_table& table)
{
    chunk_words words(text, size);
    std::int64_t number = 0;
    const char* word = nullptr;
    std::size_t length = 0;
    static constexpr char signature[] = "serialization::archive";
    // The archive must start with the signature's length and then the signature itself, both
    // matching exactly.
    if (!words.integer(number) || number != std::int64_t(sizeof signature - 1) || !words.word(word, length) ||
        length != sizeof signature - 1 || std::memcmp(word, signature, length) != 0)
        return false;
    // Only library version 3 is accepted.
    if (!words.integer(number) || number != 3)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!words.integer(number))
            return false;
    std::int64_t count = 0;
    if (!words.integer(count) || count < 0)
        return false;
    // When there are entries, the pair's two-number class record comes before the first key.
    if (count > 0 && !(words.integer(number) && words.integer(number)))
        return false;
    // The table is cleared before it is filled; on a false return the callers discard the partly
    // filled table.
    table = key_table{};
    for (std::int64_t i = 0; i < count; ++i) {
        int key = 0, percent = 0;
        // A missing, non-numeric or out-of-range key or percent fails the whole chunk.
        if (!words.int32(key) || !words.int32(percent))
            return false;
        // Keys that cannot sound are left out.
        if (key >= key_low && key <= key_high) {
            table.present[key - key_low] = true;
            table.percent[key - key_low] = percent;
        }
    }
    return true;
}

void plugin_chorder::set_chunk(void* data, int size, bool)
{
    if (!data || size <= 0)
        return;
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id audio = audio_thread.load(std::memory_order_relaxed);
    // Before any block has run (audio_thread unset), only the thread that made the instance takes
    // the GUI path; after that, every thread except the block thread does. All other calls are
    // treated as recalls on the audio thread.
    if (audio == std::thread::id() ? self == gui_thread : self != audio) {
        key_table table;
        if (!read_chunk(static_cast<const char*>(data), size, table))
            return;
        replace_table(table);
        return;
    }
    // A program recall on the audio thread: its own table plays from now on, and
    // the shared one takes it when its lock is free.
    key_table table;
    if (!read_chunk(static_cast<const char*>(data), size, table))
        return;
    // This version comes from the same counter as GUI changes, so share_recall can tell which of
    // the two is later.
    table.version = versions.fetch_add(1, std::memory_order_acq_rel) + 1;
    // A recall of the chord that plays keeps its notes sounding.
    const bool same = plays(table);
    recalled = table;
    // The recall is installed at once, so the rest of this block plays it. Sharing it may fail
    // while the GUI holds the lock; process retries as long as recall_unshared is set.
    install(recalled);
    recall_unshared = true;
    share_recall();
    changed(!same);
}

bool plugin_chorder::plays(const key_table& table) const
{
    int n = 0;
    for (int i = 0; i < key_span; ++i) {
        if (!table.present[i])
            continue;
        // install writes entries in ascending key order, so one walk in step compares both; an
        // extra, missing or re-weighted key means a different chord.
        if (n == playing_count || playing[n].key != i + key_low || playing[n].percent != table.percent[i])
            return false;
        ++n;
    }
    return n == playing_count;
}

void plugin_chorder::changed(bool release)
{
    if (release)
        all_notes_off.store(true, std::memory_order_release);
    serial.fetch_add(1, std::memory_order_acq_rel);
}

void plugin_chorder::replace_table(key_table& table)
{
    {
        lock_scope guard(map_lock);
        // The version is stamped under the lock, so shared and shared_version always move
        // together.
        table.version = versions.fetch_add(1, std::memory_order_acq_rel) + 1;
        shared = table;
        shared_version.store(shared.version, std::memory_order_release);
    }
    changed(true);
}

void plugin_chorder::choose_chord(int i)
{
    if (i < 0 || i >= chord_count)
        return;
    key_table chord;
    const chord_row& row = chord_table(i);
    for (int n = 0; n < row.count; ++n) {
        // Chord intervals are semitones, and adding 24 turns them into keys: interval 4 becomes
        // key 28, at index 131.
        chord.present[row.intervals[n] + 24 - key_low] = true;
        chord.percent[row.intervals[n] + 24 - key_low] = 100;
    }
    replace_table(chord);
}

void plugin_chorder::set_interval(int key, int percent)
{
    if (key < key_low || key > key_high)
        return;
    bool added = false;
    {
        lock_scope guard(map_lock);
        // Only a key that was absent counts as added; changing the percent of a key already
        // present keeps the sounding notes.
        added = !shared.present[key - key_low];
        shared.present[key - key_low] = true;
        shared.percent[key - key_low] = percent;
        shared.version = versions.fetch_add(1, std::memory_order_acq_rel) + 1;
        shared_version.store(shared.version, std::memory_order_release);
    }
    // A new key changes the chord of sounding notes; a new percentage does not.
    changed(added);
}

void plugin_chorder::remove_interval(int key)
{
    if (key < key_low || key > key_high)
        return;
    {
        lock_scope guard(map_lock);
        shared.present[key - key_low] = false;
        shared.version = versions.fetch_add(1, std::memory_order_acq_rel) + 1;
        shared_version.store(shared.version, std::memory_order_release);
    }
    changed(true);
}

plugin_chorder::interval_map plugin_chorder::intervals() const
{
    key_table copy;
    {
        lock_scope guard(map_lock);
        // Only the copy is made under the lock; the map is built outside it.
        copy = shared;
    }
    interval_map map;
    for (int i = 0; i < key_span; ++i)
        if (copy.present[i])
            map.emplace(i + key_low, copy.percent[i]);
    return map;
}

void plugin_chorder::request_all_notes_off()
{
    all_notes_off.store(true, std::memory_order_release);
}

void plugin_chorder::install(const key_table& table)
{
    // The playing list is rebuilt in ascending key order, one entry per present key, so it never
    // exceeds key_span.
    playing_count = 0;
    for (int i = 0; i < key_span; ++i)
        if (table.present[i])
            playing[playing_count++] = {i + key_low, table.percent[i]};
    playing_version = table.version;
}

void plugin_chorder::share_recall()
{
    // The lock is only tried: if it is busy, recall_unshared stays set and the next block tries
    // again.
    lock_scope guard(map_lock, std::try_to_lock);
    if (!guard.owns())
        return;
    // The recall replaces shared only if no GUI change has stamped a later version in the
    // meantime; otherwise the GUI's table wins and process installs it.
    if (newer(recalled.version, shared.version)) {
        shared = recalled;
        shared_version.store(shared.version, std::memory_order_release);
    }
    recall_unshared = false;
}

void plugin_chorder::process(transport_state*, float**, float**, int)
{
    // The block thread is recorded here so that set_chunk can tell recalls from GUI calls.
    audio_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    bool release = false;
    const auto shared_is_newer = [&] {
        // newer compares by signed difference, so changes stay ordered across wraparound: newer(1,
        // 4294967295) is true.
        return newer(shared_version.load(std::memory_order_acquire), playing_version);
    };
    if (all_notes_off.exchange(false, std::memory_order_acq_rel)) {
        release = true;
        // Notes started until the new map arrives would not find their note offs in it.
        release_on_install = release_on_install || shared_is_newer();
    }
    if (recall_unshared)
        share_recall();
    // If the lock is busy, the old chord plays this block and the next block tries again.
    if (shared_is_newer()) {
        lock_scope guard(map_lock, std::try_to_lock);
        if (guard.owns() && newer(shared.version, playing_version)) {
            install(shared);
            // A release deferred until this table arrived is done now, because notes started in
            // the meantime used the old chord.
            release = release || release_on_install;
            release_on_install = false;
        }
    }

    if (release) {
        // One note off is sent at offset 0 for each counted note on, so every sounding note ends
        // exactly once and its count returns to zero.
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
            // For example, note 60 with key 31 (interval +7) gives 67; an output outside 0..127 is
            // skipped for that entry only.
            const int out = in->data1 + playing[i].key - 24;
            if (out < 0 || out > 127)
                continue;
            // 64-bit: percentages read from a chunk are not bounded.
            std::int64_t velocity = std::int64_t(playing[i].percent) * in->data2 / 100;
            // Percent 50 with velocity 100 gives 50, and percent 300 gives 127. A negative result
            // becomes 1 for a note on, so it stays a note on, and 0 for a note off.
            velocity = velocity < 0 ? (on ? 1 : 0) : std::min<std::int64_t>(velocity, 127);
            const slot_event event{in->kind, in->channel, out, int(velocity)};
            host->send_event(offset, &event);
            // Note ons are counted per channel and output key for the release loop, and a count
            // never drops below zero.
            int& count = hanging[in->channel][out];
            if (on)
                ++count;
            else if (count > 0)
                --count;
        }
    }
}

} // namespace tessaro
