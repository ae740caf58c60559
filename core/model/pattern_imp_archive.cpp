// The clip's archive body and its ".tessaro_clip" files.
#include "core/model/pattern_imp.h"

#include "app/change_kinds.h"
#include "core/model/pattern_imp_track.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>

namespace tessaro
{

void pattern_imp::forget_history()
{
    undo_steps.clear();
    undo_index = 0;
    path.clear();
}

void pattern_imp::save(oarchive& ar, unsigned) const
{
    // The recorder may be adding events: the save writes a copy taken under the lock.
    const event_map stored = copy_events();
    // A clip without events still keeps its name, length and remote settings, so only
    // a clip that equals a reset one is stored as the single value false.
    const bool body = !stored.empty() || !is_reset_state();
    ar << body;
    if (!body)
        return;
    ar << name << info;
    ar << length << view_start << view_zoom << view_key << view_row_height << channel << grid << note_length;
    ar << stored;
    ar << remote_mode << remote_key_low << remote_key_high << remote_root_key << remote_transpose
       << remote_sync << remote_sens;
    ar << remote_rest << remote_hold << lane_view << bool(switched_on) << keywords << remote_thru;
    if (!stored.empty()) {
        // Saving drops the undo history: the saved state is the new starting point. A clip
        // file save does so only once the file is written.
        auto& self = const_cast<pattern_imp&>(*this);
        if (defer_forget)
            self.history_saved = true;
        else
            self.forget_history();
    }
}

void pattern_imp::read_body(iarchive& ar, unsigned version)
{
    ar >> name >> info;
    ar >> length >> view_start >> view_zoom >> view_key >> view_row_height >> channel >> grid >> note_length;
    ar >> events;

    // Remote settings are read in any case and dropped while keep_remote is set.
    int mode = remote_mode, key_low = remote_key_low, key_high = remote_key_high, root_key = remote_root_key;
    int sync = remote_sync, sens = remote_sens, rest = remote_rest;
    bool transpose = remote_transpose, hold = remote_hold, thru = remote_thru;
    if (version >= 1)
        ar >> mode >> key_low >> key_high >> root_key >> transpose >> sync >> sens;
    if (version >= 4)
        ar >> rest;
    if (version >= 5)
        ar >> hold;
    if (version >= 7)
        ar >> lane_view;
    if (version >= 8) {
        bool on = switched_on;
        ar >> on;
        switched_on = on;
    }
    if (version >= 21)
        ar >> keywords;
    if (version >= 25)
        ar >> thru;
    if (!keep_remote) {
        remote_mode = mode;
        remote_key_low = key_low;
        remote_key_high = key_high;
        remote_root_key = root_key;
        remote_sync = sync;
        remote_sens = sens;
        remote_rest = rest;
        remote_transpose = transpose;
        remote_hold = hold;
        remote_thru = thru;
    }
}

void pattern_imp::validate()
{
    // Lengths and indexes from a file become divisors and table indexes.
    length = std::max(1, length);
    view_start = std::max(0, view_start);
    // The clip editor divides by the zoom and sizes its rows by the row height.
    view_zoom = std::clamp(view_zoom, 3, 512);
    view_row_height = std::clamp(view_row_height, 2, 64);
    channel = std::clamp(channel, 0, 15);
    grid = std::clamp(grid, 0, grid_count - 1);
    note_length = std::clamp(note_length, 0, note_length_count - 1);
    remote_mode = std::clamp(remote_mode, 0, 3);
    remote_key_low = std::clamp(remote_key_low, 0, 127);
    remote_key_high = std::clamp(remote_key_high, 0, 127);
    remote_root_key = std::clamp(remote_root_key, 0, 127);
    remote_sync = std::clamp(remote_sync, 0, 1);
}

void pattern_imp::adopt(pattern_imp& scratch)
{
    path.clear();
    name = std::move(scratch.name);
    info = std::move(scratch.info);
    keywords = std::move(scratch.keywords);
    length = scratch.length;
    view_start = scratch.view_start;
    view_zoom = scratch.view_zoom;
    view_key = scratch.view_key;
    view_row_height = scratch.view_row_height;
    view_offset = scratch.view_offset;
    channel = scratch.channel;
    grid = scratch.grid;
    note_length = scratch.note_length;
    lane = scratch.lane;
    lane_view = scratch.lane_view;
    copy_remote_from(scratch);
    switched_on = scratch.switched_on;
    undo_steps.clear();
    undo_index = 0;
    const int most = longest_in(scratch.events);
    {
        player_guard guard(track, this);
        events.swap(scratch.events);
        longest = most;
        clips_changed();
        refresh();
    }
    post(change_clip);
    post(change_files);
    post(change_librarian);
}

void pattern_imp::load(iarchive& ar, unsigned version)
{
    // Everything is read into a scratch clip first: a malformed body leaves this
    // clip as it was, and the player lock is held only while the result is swapped in.
    pattern_imp scratch(owner, nullptr);
    scratch.keep_remote = keep_remote;
    scratch.copy_remote_from(*this);
    scratch.reset_fields();
    bool body = false;
    ar >> body;
    if (!body) {
        reset();
        return;
    }
    scratch.read_body(ar, version);
    scratch.validate();
    adopt(scratch);
}

void pattern_imp::defer_forgetting()
{
    defer_forget = true;
    history_saved = false;
}

void pattern_imp::end_deferred_forgetting(bool written)
{
    defer_forget = false;
    if (written && history_saved)
        forget_history();
    history_saved = false;
}

write_result pattern_imp::save_file(const std::wstring& file)
{
    const pattern_imp& self = *this;
    // A failed save leaves the clip as it was: its history goes only with a written file.
    defer_forgetting();
    const write_result ok = write_archive_file(file, [&](oarchive& ar) { ar << self; });
    end_deferred_forgetting(ok.written());
    if (ok) {
        path = file;
        register_file();
    }
    post(change_clip_files);
    post(change_files);
    post(change_librarian);
    return ok;
}

bool pattern_imp::load_file(const std::wstring& file, bool* newer)
{
    const bool previous = keep_remote;
    keep_remote = track && track->lock_clip_remote();
    const bool ok = read_archive_file(
        file, [&](iarchive& ar) { ar >> *this; }, newer);
    keep_remote = previous;
    if (ok)
        path = file;
    if (track)
        track->update_song_length();
    post(change_files);
    post(change_librarian);
    return ok;
}

} // namespace tessaro
