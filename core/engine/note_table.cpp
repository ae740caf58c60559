/*
 * Builds a track's note table in two passes: count each note's entries, turn the counts into start
 * offsets, then write the entries under their notes. The counts come from sources read under the
 * player lock.
 */
#include "core/engine/note_table.h"

#include "core/model/pattern_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>

namespace tessaro
{

static_assert(note_table::state_count == track_imp::scene_count);
static_assert(note_table::clip_count == track_imp::clip_count);

void note_table::sources::read(const track_imp& track)
{
    for (int s = 0; s < state_count; ++s) {
        const scene_imp* state = track.scenes.find(s);
        const int note = state ? state->remote_note : -1;
        // A note outside 0..127 counts as none, so rebuild never indexes outside its arrays.
        state_note[s] = note >= 0 && note < note_count ? note : -1;
    }
    for (int c = 0; c < clip_count; ++c) {
        const pattern_imp& p = *track.clips[std::size_t(c)];
        clip_low[c] = 0;
        clip_high[c] = -1;
        // The range low 0, high -1 is empty, so such a clip adds nothing; a set range is clamped
        // to 0..127.
        if (!p.has_events() || p.remote_mode == 0)
            continue;
        clip_low[c] = std::max(int(p.remote_key_low), 0);
        clip_high[c] = std::min(int(p.remote_key_high), note_count - 1);
    }
}

bool note_table::sources::any() const
{
    for (int s = 0; s < state_count; ++s)
        if (state_note[s] >= 0)
            return true;
    for (int c = 0; c < clip_count; ++c)
        if (clip_low[c] <= clip_high[c])
            return true;
    return false;
}

void note_table::rebuild(const track_imp& track)
{
    sources from;
    from.read(track);
    rebuild(from);
}

void note_table::rebuild(const sources& from)
{
    int counts[note_count] = {};
    for (int s = 0; s < state_count; ++s)
        if (from.state_note[s] >= 0)
            ++counts[from.state_note[s]];
    for (int c = 0; c < clip_count; ++c)
        for (int k = from.clip_low[c]; k <= from.clip_high[c]; ++k)
            ++counts[k];
    // Running sums: counts 2, 0, 3 for notes 0..2 give first 0, 2, 2, 5, and next is each note's
    // write cursor.
    std::uint16_t next[note_count];
    first[0] = 0;
    for (int n = 0; n < note_count; ++n) {
        next[n] = first[n];
        first[n + 1] = std::uint16_t(first[n] + counts[n]);
    }
    // States are written before clips, so states come first under each note; the high bit marks a
    // state.
    for (int s = 0; s < state_count; ++s)
        if (from.state_note[s] >= 0)
            entries[next[from.state_note[s]]++].value = std::uint8_t(0x80 | s);
    for (int c = 0; c < clip_count; ++c)
        for (int k = from.clip_low[c]; k <= from.clip_high[c]; ++k)
            entries[next[k]++].value = std::uint8_t(c);
}

} // namespace tessaro
