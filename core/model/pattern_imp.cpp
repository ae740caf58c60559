/*
 * Implements a clip's reset, its length in whole bars of 3840 ticks, the grid, note-length and
 * lane tables, and its edits of the event multimap. Edits of the events hold a player_guard on the
 * track. They build new nodes before taking it and leave removed nodes in a container destroyed
 * after it. Edits that can turn the clip empty or non-empty call clips_changed and refresh.
 */
#include "core/model/pattern_imp.h"

#include "app/change_kinds.h"
#include "core/model/pattern_imp_track.h"
#include "platform/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>

namespace tessaro
{

namespace
{

// The largest tick that still leaves room for a whole bar, so that lengths rounded
// up to bars never overflow.
constexpr long long last_tick = INT_MAX - pattern_imp::ticks_per_bar;

} // namespace

// Only remote_sens is set here; the other fields of pattern_imp keep their in-class initialisers
// until reset_fields runs.
pattern_imp::pattern_imp(instance* owner_, track_link* track_) : owner(owner_), track(track_)
{
    remote_sens = 100;
}

void pattern_imp::reset_fields()
{
    path.clear();
    name.clear();
    info.clear();
    keywords.clear();
    // At least one bar even when the default bar count is 0 or negative: 0 gives 3840 ticks.
    length = std::max(1, default_clip_bars()) * ticks_per_bar;
    view_start = 0;
    view_zoom = 64;
    view_key = 60;
    view_row_height = 7;
    view_offset = 100;
    channel = 0;
    // Clamped to an index that grid_ticks accepts, 0..13.
    grid = std::clamp(default_clip_grid(), 0, grid_count - 1);
    note_length = 0;
    lane = 0;
    lane_view = 0;
    // A set keep_remote leaves every remote field as it is.
    if (!keep_remote) {
        remote_mode = 0;
        remote_key_low = 0;
        remote_key_high = 127;
        remote_root_key = 60;
        remote_sync = 1;
        remote_sens = 50;
        remote_rest = 0;
        remote_transpose = true;
        remote_hold = false;
        remote_thru = false;
    }
    switched_on = false;
    undo_steps.clear();
    undo_index = 0;
}

void pattern_imp::reset()
{
    // clear_events returns early on an empty clip, so resetting an empty clip refreshes nothing
    // but still posts the three changes.
    reset_fields();
    clear_events();
    post(change_clip);
    post(change_files);
    post(change_librarian);
}

bool pattern_imp::is_reset_state() const
{
    {
        // Only the emptiness check needs the lock; it is left before the scratch clip is built.
        player_guard guard(track, nullptr);
        if (!events.empty())
            return false;
    }
    // A scratch clip without a track, reset with the same defaults, gives the values to compare;
    // its keep_remote is false, so the remote fields are compared with their defaults. path,
    // view_offset, lane and the undo history are not compared.
    pattern_imp fresh(owner, nullptr);
    fresh.reset_fields();
    return name == fresh.name && info == fresh.info && keywords == fresh.keywords && length == fresh.length &&
           view_start == fresh.view_start && view_zoom == fresh.view_zoom && view_key == fresh.view_key &&
           view_row_height == fresh.view_row_height && channel == fresh.channel && grid == fresh.grid &&
           note_length == fresh.note_length && lane_view == fresh.lane_view &&
           remote_mode == fresh.remote_mode && remote_key_low == fresh.remote_key_low &&
           remote_key_high == fresh.remote_key_high && remote_root_key == fresh.remote_root_key &&
           remote_sync == fresh.remote_sync && remote_sens == fresh.remote_sens &&
           remote_rest == fresh.remote_rest && remote_transpose == fresh.remote_transpose &&
           remote_hold == fresh.remote_hold && switched_on == fresh.switched_on &&
           remote_thru == fresh.remote_thru;
}

void pattern_imp::set_name(const std::wstring& value)
{
    name = value;
    if (value.empty())
        return;
    // The path keeps its folder and takes the new name; with no folder it becomes the bare name,
    // and an empty name leaves the path as it was.
    const std::wstring folder = path_folder(path);
    path = folder.empty() ? value : folder + path_separator() + value;
}

void pattern_imp::set_info(const std::wstring& value)
{
    info = value;
}

void pattern_imp::set_length(int value)
{
    {
        // The player reads the length while it plays and indexes the clip by it.
        player_guard guard(track, this);
        // 0 or a negative value gives 1 tick.
        length = value < 1 ? 1 : value;
        refresh();
    }
    // The song end follows the parts of every playlist that play this clip.
    if (track)
        track->update_song_length();
}

int pattern_imp::content_end() const
{
    // The recorder may be adding events: read them under the player lock.
    player_guard guard(track, nullptr);
    // long long, as a tick near INT_MAX plus a note length can exceed int.
    long long end = 0;
    for (const auto& [tick, event] : events) {
        long long e = tick;
        if (event.is_note_on())
            e += event.length;
        end = std::max(end, e);
    }
    // Clamped to last_tick, so that length_for_content can round up by a bar without overflow.
    return int(std::min(end, last_tick));
}

int pattern_imp::length_for_content() const
{
    const long long end = content_end();
    // Rounds up to bars: end 3841 gives (3841 + 3839) / 3840 = 2 bars, 7680 ticks; an empty clip
    // gives 0 bars and so the 1-tick minimum.
    const long long bars = (end + ticks_per_bar - 1) / ticks_per_bar;
    return int(std::max(1LL, bars * ticks_per_bar));
}

void pattern_imp::fit_length_to_bars()
{
    set_length(length_for_content());
}

void pattern_imp::lengthen_to_content()
{
    const int wanted = length_for_content();
    // A clip already as long or longer keeps its length, and set_length is not called.
    if (wanted > length)
        set_length(wanted);
}

int pattern_imp::max_bars()
{
    // (INT_MAX - 3840) / 3840 whole bars, so every length that length_from_bars_text takes fits an
    // int.
    return int(last_tick / ticks_per_bar);
}

pattern_imp::length_answer pattern_imp::length_from_bars_text(const std::wstring& text)
{
    length_answer answer;
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // wcstod skips leading whitespace and stops at the first character it cannot read, so "4 bars"
    // reads as 4.
    const double value = std::wcstod(begin, &end);
    if (end == begin)
        return answer; // reads as 0: nothing to do
    // Infinity and NaN are refused rather than ignored.
    if (!std::isfinite(value)) {
        answer.status = length_answer::refused;
        return answer;
    }
    // Truncated: "2.9" gives 2 bars, 7680 ticks; "0.5" truncates to 0 and is ignored like a
    // negative value.
    const double bars = std::trunc(value);
    if (bars <= 0)
        return answer;
    if (bars > double(max_bars())) {
        answer.status = length_answer::refused;
        return answer;
    }
    answer.status = length_answer::taken;
    answer.length = std::max(1, int(bars) * ticks_per_bar);
    return answer;
}

int pattern_imp::grid_ticks(int index)
{
    // Index 0 is 1 tick and 1 a bar (3840); 2..7 halve from 960 (30 << 5) down to 30, and 8..13
    // from 640 (20 << 5), two thirds of a quarter, down to 20.
    index = std::clamp(index, 0, grid_count - 1);
    if (index == 0)
        return 1;
    if (index == 1)
        return ticks_per_bar;
    if (index <= 7)
        return 30 << (7 - index);
    return 20 << (13 - index);
}

int pattern_imp::note_length_ticks(int index, int grid_index)
{
    // Index 0 follows the grid; 1..8 halve from 3840 (30 << 7) down to 30, and 9..16 from 2560 (20
    // << 7) down to 20.
    index = std::clamp(index, 0, note_length_count - 1);
    if (index == 0)
        return grid_ticks(grid_index);
    if (index <= 8)
        return 30 << (8 - index);
    return 20 << (16 - index);
}

std::wstring pattern_imp::lane_name(int lane_)
{
    switch (lane_) {
    case 0:
        return L"Velocity";
    case 1:
        return L"Pitchwheel";
    case 2:
        return L"Aftertouch";
    case 3:
        return L"Prog. Sel.";
    default:
        // Lanes 4..131 are the 128 controllers: lane 11 is named "CC #7".
        if (lane_ >= 4 && lane_ < lane_count)
            return format_wstring(L"CC #%d", lane_ - 4);
        return {};
    }
}

std::set<int> pattern_imp::used_lanes(int channel_) const
{
    std::set<int> lanes;
    player_guard guard(track, nullptr);
    for (const auto& entry : events) {
        const midi_event& e = entry.second;
        if (e.channel() != channel_)
            continue;
        // Each kind maps to the lane that edits it, the reverse of lane_name: controller 7 gives
        // lane 11; note-offs and other kinds add no lane.
        switch (e.kind()) {
        case 0x90:
            lanes.insert(0);
            break;
        case 0xE0:
            lanes.insert(1);
            break;
        case 0xD0:
            lanes.insert(2);
            break;
        case 0xC0:
            lanes.insert(3);
            break;
        case 0xB0:
            lanes.insert(e.data1() + 4);
            break;
        default:
            break;
        }
    }
    return lanes;
}

bool pattern_imp::can_redo() const
{
    // A step after undo_index must exist: with 3 steps, index 1 can redo and index 2 cannot.
    return std::size_t(undo_index) + 1 < undo_steps.size();
}

void pattern_imp::refresh() const
{
    if (track)
        track->refresh_player();
}

void pattern_imp::clips_changed() const
{
    if (track)
        track->set_clips_changed();
}

event_map pattern_imp::copy_events() const
{
    return copy_under_player_lock(track, events);
}

int pattern_imp::longest_in(const event_map& map)
{
    // Starts at 0, so an empty map gives 0 and negative lengths never lower the result.
    int most = 0;
    for (const auto& [tick, e] : map)
        most = std::max(most, e.length);
    return most;
}

void pattern_imp::clear_events()
{
    event_map old;
    {
        player_guard guard(track, this);
        // An empty clip returns here, before any notification.
        if (events.empty())
            return;
        events.swap(old);
        // Nothing is left, so longest drops to 0.
        longest = 0;
        clips_changed();
        refresh();
    }
    // The old events are freed after the lock is left.
}

void pattern_imp::set_events(event_map value)
{
    // Measured before the lock is taken, so the walk over the new events does not hold it.
    const int most = longest_in(value);
    player_guard guard(track, this);
    const bool was_empty = events.empty();
    // The old events end up in value, a parameter that outlives guard, so they are freed after the
    // lock is left.
    events.swap(value);
    longest = most;
    // Whether a clip is empty decides whether its trigger keys reach it.
    if (was_empty != events.empty())
        clips_changed();
    refresh();
}

event_map::iterator pattern_imp::insert_event(int tick, const midi_event& event)
{
    // The node is made before the player lock is taken: the engine waits only for the link.
    event_map made;
    made.emplace(tick, event);
    auto node = made.extract(made.begin());
    player_guard guard(track, this);
    const bool was_empty = events.empty();
    auto it = events.insert(std::move(node));
    // Only raises longest; an insert never lowers it.
    note_length_of(event.length);
    // clips_changed and refresh run only when this insert made the clip non-empty.
    if (was_empty) {
        clips_changed();
        refresh();
    }
    return it;
}

void pattern_imp::erase_events(event_map::iterator first, event_map::iterator last)
{
    // The nodes are unlinked under the player lock and freed after it is left.
    event_map gone;
    player_guard guard(track, this);
    // first++ moves on before extract invalidates the iterator of the extracted node.
    while (first != last)
        gone.insert(gone.end(), events.extract(first++));
    // Notified only when the erase left the clip empty.
    if (events.empty()) {
        clips_changed();
        refresh();
    }
}

void pattern_imp::select_all(bool value)
{
    // The recorder selects what it records.
    player_guard guard(track, this);
    for (auto& entry : events)
        entry.second.selected = value;
}

void pattern_imp::delete_selected(bool notes_only)
{
    const auto doomed = [notes_only](const midi_event& e) {
        return e.selected && (!notes_only || e.is_note_on());
    };
    // The nodes are unlinked under the player lock and freed after it is left. Of the events
    // that go and those that stay, the fewer are moved: a whole clip selected and deleted costs
    // the lock one walk.
    event_map gone;
    player_guard guard(track, this);
    std::size_t count = 0;
    for (const auto& entry : events)
        count += doomed(entry.second) ? 1 : 0;
    // More than half doomed: with 10 events and 7 doomed, 14 > 10, so the 3 kept ones are moved
    // out and swapped back in.
    const bool move_kept = count * 2 > events.size();
    event_map moved;
    for (auto it = events.begin(); it != events.end();) {
        auto next = std::next(it);
        // Moves the doomed events out, or the kept ones when move_kept is set.
        if (doomed(it->second) != move_kept)
            moved.insert(moved.end(), events.extract(it));
        it = next;
    }
    if (move_kept)
        events.swap(moved);
    // Either way moved now holds the doomed events; gone, declared before guard, frees them after
    // the lock is left.
    gone.swap(moved);
    if (events.empty()) {
        clips_changed();
        refresh();
    }
}

} // namespace tessaro
