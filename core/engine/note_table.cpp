#include "core/engine/note_table.h"

#include "core/model/pattern_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>

namespace tessaro
{

static_assert(note_table::state_count == track_imp::scene_count);
static_assert(note_table::clip_count == track_imp::clip_count);

void note_table::rebuild(const track_imp& track)
{
    // Each state's note, or -1; each clip's key range, empty when the clip takes no notes.
    int state_note[state_count];
    int clip_low[clip_count];
    int clip_high[clip_count];
    int counts[note_count] = {};
    for (int s = 0; s < state_count; ++s) {
        const int note = track.scenes[std::size_t(s)]->remote_note;
        state_note[s] = note >= 0 && note < note_count ? note : -1;
        if (state_note[s] >= 0)
            ++counts[state_note[s]];
    }
    for (int c = 0; c < clip_count; ++c) {
        const pattern_imp& p = *track.clips[std::size_t(c)];
        clip_low[c] = 0;
        clip_high[c] = -1;
        if (!p.has_events() || p.remote_mode == 0)
            continue;
        clip_low[c] = std::max(int(p.remote_key_low), 0);
        clip_high[c] = std::min(int(p.remote_key_high), note_count - 1);
        for (int k = clip_low[c]; k <= clip_high[c]; ++k)
            ++counts[k];
    }
    std::uint16_t next[note_count];
    first[0] = 0;
    for (int n = 0; n < note_count; ++n) {
        next[n] = first[n];
        first[n + 1] = std::uint16_t(first[n] + counts[n]);
    }
    for (int s = 0; s < state_count; ++s)
        if (state_note[s] >= 0)
            entries[next[state_note[s]]++].value = std::uint8_t(0x80 | s);
    for (int c = 0; c < clip_count; ++c)
        for (int k = clip_low[c]; k <= clip_high[c]; ++k)
            entries[next[k]++].value = std::uint8_t(c);
}

} // namespace tessaro
