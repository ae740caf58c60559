/*
 * Copies the selected events of a clip and inserts them into a clip later. copy records the
 * earliest tick, rounded down to a quarter, and the view start; paste uses both to decide where
 * the events land.
 */
#include "core/model/clip_clipboard.h"

#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"

#include <climits>

namespace tessaro
{

void clip_clipboard::copy(const pattern_imp& clip)
{
    events.clear();
    int first = -1;
    for (const auto& [tick, e] : clip.copy_events()) {
        if (!e.selected)
            continue;
        if (first < 0 || tick < first)
            first = tick;
        events.emplace_hint(events.end(), tick, e);
    }
    // With q ticks per quarter, a first tick of 2.5q gives an origin of 2q.
    origin = first > 0 ? first / pattern_imp::ticks_per_quarter * pattern_imp::ticks_per_quarter : 0;
    view_start = clip.view_start;
}

bool clip_clipboard::paste(pattern_imp& clip) const
{
    if (events.empty())
        return false;
    // The player gets one copy of the clip, with every pasted event and the new length.
    publish_scope once(clip.track);
    clip.push_undo();
    const int s = clip.view_start;
    clip.select_all(false);
    for (const auto& [tick, e] : events) {
        long long target = tick;
        // After a scroll, the copies keep their offsets from origin but start at the view start.
        // For example, view start 4 and origin 2q put tick 2q+10 at 4q+10.
        if (s != view_start)
            target = static_cast<long long>(s) * pattern_imp::ticks_per_quarter + tick - origin;
        if (target < 0 || target > INT_MAX)
            continue;
        midi_event copy = e;
        copy.message = (copy.message & 0x7F7FF0) | (clip.channel & 0x0F);
        copy.selected = true;
        clip.insert_event(int(target), copy);
    }
    clip.lengthen_to_content();
    return true;
}

} // namespace tessaro
