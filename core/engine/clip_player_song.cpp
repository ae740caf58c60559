// The song side of the clip player: playlist parts and the clips switched on in CLIP mode
// under a range of song ticks.
#include "core/engine/clip_player.h"

#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"

#include <algorithm>

namespace tessaro
{

bool clip_player::pass_played(long long start, int clip)
{
    // Marks the pass as played; true when it already was.
    for (const auto& k : passes_played)
        if (k.first == start && k.second == clip)
            return true;
    if (passes_played.size() < passes_played.capacity())
        passes_played.emplace_back(start, clip);
    return false;
}

bool clip_player::play_parts(int from, int to, int current, long long loop_end, event_map& track_input)
{
    bool current_by_playlist = false;
    // Any change of a clip's length moves the ends of its parts; nothing is allocated here.
    if (index_lengths_changed())
        update_part_ends();
    const int first_quarter = int(floor_div(from, pattern_imp::ticks_per_quarter));
    const int last_quarter = int(floor_div(to, pattern_imp::ticks_per_quarter));
    // Every part that covers one of the range's quarter notes, in playlist order.
    const long long low = (long long)first_quarter * pattern_imp::ticks_per_quarter;
    const long long high = (long long)last_quarter * pattern_imp::ticks_per_quarter + pattern_imp::ticks_per_quarter - 1;
    parts_found.clear();
    auto past = std::upper_bound(part_index.begin(), part_index.end(), high,
                                 [](long long h, const indexed_part& p) { return h < p.start; });
    for (auto i = past - part_index.begin(); i > 0 && part_index[std::size_t(i - 1)].reach >= low; --i)
        if (part_index[std::size_t(i - 1)].last >= low && parts_found.size() < parts_found.capacity())
            parts_found.push_back(std::size_t(i - 1));
    for (auto k = parts_found.size(); k > 0; --k) {
        const indexed_part& entry = part_index[parts_found[k - 1]];
        const long long start = entry.start;
        const playpart* part = entry.part;
        const clip_settings& clip = settings_of(part->clip);
        const long long n = std::max(clip.length, 1);
        const long long e = std::min((long long)to - start, n - 1);
        const long long s = std::max((long long)from - start, 0LL);
        // Each (start, clip) plays once: the first part at a start; a second part of the same
        // clip there, or a CLIP-mode pass of it, does not play it again.
        if (e >= s && !pass_played(start, part->clip)) {
            const params p{part->clip, part->transpose, part->velocity};
            generate(clip, int(s), int(e), start, p, loop_end, scheduled, track_input);
        }
        const long long first_covered =
            std::max<long long>(first_quarter, floor_div(start, pattern_imp::ticks_per_quarter));
        if (part->clip == current &&
            (to < start + n || first_quarter == last_quarter || first_covered == last_quarter))
            current_by_playlist = true;
    }
    return current_by_playlist;
}

void clip_player::play_song_range(int from, int to, long long loop_end, event_map& track_input)
{
    song_marks.clear();
    marks_complete = true;
    if (to < from)
        return;
    const int mode = source.clip_mode();
    const bool clip_on = mode == 2 ? true : mode == 1 ? false : source.clip_switch();
    const int current = source.current_clip();

    passes_played.clear();
    // Without parts (the index is empty exactly when no part names a clip) there is no search.
    const bool current_by_playlist =
        !part_index.empty() && play_parts(from, to, current, loop_end, track_input);

    if (!clip_on)
        return;
    const bool recording = source.recording();
    // One look at every clip: the switched-on ones, in index order.
    int switched[clip_count];
    const int switched_count = switched_clips(switched);
    const bool any_on = switched_count > 0;
    const clip_settings* current_clip =
        current >= 0 && current < clip_count && !current_by_playlist ? &settings_of(current) : nullptr;
    const bool current_plays = current_clip && !clip_switched_on(current) && !(any_on && !recording);
    // The current clip (never among them when it plays this way) joins them at its place.
    int pending_current = current_plays ? current : -1;
    for (int k = 0;;) {
        int i;
        if (pending_current >= 0 && (k >= switched_count || pending_current < switched[k])) {
            i = pending_current;
            pending_current = -1;
        } else if (k < switched_count) {
            i = switched[k++];
        } else {
            break;
        }
        const clip_settings& clip = i == current && current_clip ? *current_clip : settings_of(i);
        if (mode == -1 && clip.remote_mode != 0)
            continue;
        if (!has_events(clip) && !(i == current && recording))
            continue;
        // Every pass of the loop plays, whatever the clip length.
        const long long n = std::max(clip.length, 1);
        for (long long f = n * floor_div(from, n); f <= to; f += n) {
            const long long e = std::min((long long)to - f, n - 1);
            const long long s = std::max((long long)from - f, 0LL);
            if (e >= s && !pass_played(f, i))
                generate(clip, int(s), int(e), f, params{i, 0, 100}, loop_end, scheduled, track_input);
        }
    }
}

void clip_player::note_standing_song(event_map& track_input)
{
    // The next range starts where the song stands; while that is where the last one ended, the
    // ranges it noted stay.
    const int tick = whole(ticks_per_quarter_d * time.song_position);
    if (tick == run.next_tick)
        return;
    run.next_tick = tick;
    noting_only = true;
    play_song_range(tick, tick, 0, track_input);
    noting_only = false;
}

} // namespace tessaro
