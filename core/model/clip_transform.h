#pragma once
// The clip editor footer's transforms of the selected events: stretch (Extend), rotate inside
// their bars (Cycle), scale lengths and second data bytes, shuffle and randomise. A drag applies
// its transform again and again from the snapshot taken at the press, so the clip always shows
// the snapshot transformed by the dragger's current value.
#include "core/model/midi_event.h"

#include <random>
#include <vector>

namespace tessaro
{

class pattern_imp;

class clip_transform
{
  public:
    enum shuffle_kind {
        shuffle_time,
        shuffle_length,
        shuffle_note,
        shuffle_velocity,
        random_time,
        random_note
    };

    event_map snapshot;
    int span_start = 0;
    int span_end = pattern_imp_bar();
    int span = pattern_imp_bar();

    // The snap of the transforms: 10 ticks with Ctrl or a grid finer than that.
    static int step(int grid_ticks, bool ctrl) { return ctrl || grid_ticks < 10 ? 10 : grid_ticks; }

    // Copies every selected event of the clip; true when there is one.
    bool take_snapshot(const pattern_imp& clip);
    // The whole bars around the snapshot.
    void measure();

    // Each replaces the selected events by the transformed snapshot, selected; false when the
    // snapshot is empty.
    bool apply_extend(pattern_imp& clip, double factor, int step, bool scale_lengths) const;
    bool apply_cycle(pattern_imp& clip, int value, int step) const;
    bool apply_length(pattern_imp& clip, double factor, int step) const;
    bool apply_value(pattern_imp& clip, double factor) const;

    // Moves the selected notes out of the clip (one undo step first), rearranges them and puts
    // them back selected. Random Note draws from keys (left as they were with fewer than two).
    // False when no note was selected.
    bool shuffle(pattern_imp& clip, shuffle_kind kind, int step, const std::vector<int>& keys,
                 std::mt19937& engine);

  private:
    static constexpr int pattern_imp_bar() { return 3840; }
    template <class Make> bool apply(pattern_imp& clip, Make make) const;
};

} // namespace tessaro
