/*
 * Rewrites the selected events of a clip from a snapshot. take_snapshot copies them, measure finds
 * the whole bars they span, and each apply_ method removes the selected events and inserts
 * snapshot copies changed by one lambda, snapped to a step d. The inserted copies are selected
 * again, so each apply_ call starts from the snapshot and not from the previous call's result.
 * shuffle builds its own snapshot of selected notes, rearranges them, and empties the snapshot
 * when done.
 */
#include "core/model/clip_transform.h"

#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace tessaro
{

namespace
{

constexpr int bar = pattern_imp::ticks_per_bar;

// Clamps a computed tick to 0..INT_MAX-bar, so a negative result lands on tick 0.
int to_tick(long long value)
{
    return int(std::clamp<long long>(value, 0, INT_MAX - bar));
}

long long trunc_mul(double factor, long long value)
{
    return static_cast<long long>(std::trunc(factor * double(value)));
}

} // namespace

bool clip_transform::take_snapshot(const pattern_imp& clip)
{
    snapshot.clear();
    for (const auto& [tick, e] : clip.copy_events())
        if (e.selected)
            snapshot.emplace_hint(snapshot.end(), tick, e);
    return !snapshot.empty();
}

void clip_transform::measure()
{
    if (snapshot.empty()) {
        span_start = 0;
        span_end = bar;
    } else {
        // Example with a 3840-tick bar: events at 4000 and 9000 give span_start 3840, span_end
        // 11520 and a span of two bars.
        span_start = snapshot.begin()->first / bar * bar;
        span_end = to_tick(static_cast<long long>(snapshot.rbegin()->first) / bar * bar + bar);
    }
    span = span_end - span_start;
}

template <class Make> bool clip_transform::apply(pattern_imp& clip, Make make) const
{
    if (snapshot.empty())
        return false;
    // The player gets one copy of the clip once every event is back.
    publish_scope once(clip.track);
    // Removing the selected events first drops the previous call's output, which was inserted
    // selected.
    clip.delete_selected(false);
    for (const auto& [tick, e] : snapshot) {
        midi_event copy = e;
        copy.selected = true;
        const int at = make(tick, copy);
        clip.insert_event(at, copy);
    }
    return true;
}

bool clip_transform::apply_extend(pattern_imp& clip, double factor, int d, bool scale_lengths) const
{
    if (snapshot.empty())
        return false;
    const long long h = snapshot.begin()->first;
    return apply(clip, [&](int t, midi_event& e) {
        if (scale_lengths)
            e.length =
                int(std::clamp<long long>(d * ((d / 2 + trunc_mul(factor, e.length)) / d), d, INT_MAX / 2));
        // Stretches about the first snapshot tick h and rounds to the nearest multiple of d. For
        // example, h 960, t 1920, factor 2 and d 120 give (60+960+1920)/120 = 24, so tick 2880.
        // Scaled lengths round the same way and never go below d.
        return to_tick(d * ((d / 2 + h + trunc_mul(factor, t - h)) / d));
    });
}

bool clip_transform::apply_cycle(pattern_imp& clip, int value, int d) const
{
    // Each unit of value moves the events by as many ticks as the span has bars, so value 10 over
    // two bars shifts 20 ticks. Ticks past either end wrap into the span, and rounding up to
    // span_end wraps once more to the start.
    const long long shift = static_cast<long long>(span / bar) * value;
    return apply(clip, [&](int t, midi_event&) {
        long long u = shift + t;
        if (u >= span_end)
            u -= span;
        else if (u < span_start)
            u += span;
        u = d * ((u + d / 2) / d);
        if (u >= span_end)
            u -= span;
        return to_tick(u);
    });
}

bool clip_transform::apply_length(pattern_imp& clip, double factor, int d) const
{
    return apply(clip, [&](int t, midi_event& e) {
        // Length 100 at factor 0.5 with d 120: 50 rounds to 0, then the clamp raises it to 120.
        e.length =
            int(std::clamp<long long>(d * ((trunc_mul(factor, e.length) + d / 2) / d), d, INT_MAX / 2));
        return t;
    });
}

bool clip_transform::apply_value(pattern_imp& clip, double factor) const
{
    return apply(clip, [&](int t, midi_event& e) {
        // The scaled second data byte is kept between 1 and 127 and written back from bit 16 up,
        // keeping the low 15 bits of the message.
        const long long x = std::clamp<long long>(trunc_mul(factor, e.data2()), 1, 127);
        e.message = int(x << 16) | (e.message & 0x7FFF);
        return t;
    });
}

bool clip_transform::shuffle(pattern_imp& clip, shuffle_kind kind, int d, const std::vector<int>& keys,
                             std::mt19937& engine)
{
    publish_scope once(clip.track);
    clip.push_undo();
    snapshot.clear();
    for (const auto& [tick, e] : clip.copy_events())
        if (e.is_note_on() && e.selected)
            snapshot.emplace_hint(snapshot.end(), tick, e);
    if (!snapshot.empty())
        clip.delete_selected(true);
    if (snapshot.empty())
        return false;
    measure();

    struct note {
        int tick;
        midi_event event;
    };
    std::vector<note> notes;
    notes.reserve(snapshot.size());
    for (const auto& [tick, e] : snapshot)
        notes.push_back({tick, e});
    const auto column = [&](auto field) {
        std::vector<int> values;
        for (auto& n : notes)
            values.push_back(field(n));
        return values;
    };

    switch (kind) {
    case shuffle_time: {
        // The time, length, note and velocity shuffles permute one column among the selected
        // notes, so the same values stay in use, only on other notes.
        auto ticks = column([](note& n) { return n.tick; });
        std::shuffle(ticks.begin(), ticks.end(), engine);
        for (std::size_t i = 0; i < notes.size(); ++i)
            notes[i].tick = ticks[i];
        break;
    }
    case shuffle_length: {
        auto lengths = column([](note& n) { return n.event.length; });
        std::shuffle(lengths.begin(), lengths.end(), engine);
        for (std::size_t i = 0; i < notes.size(); ++i)
            notes[i].event.length = lengths[i];
        break;
    }
    case shuffle_note:
    case shuffle_velocity: {
        const bool keys_ = kind == shuffle_note;
        auto values = column([&](note& n) { return keys_ ? n.event.data1() : n.event.data2(); });
        std::shuffle(values.begin(), values.end(), engine);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            midi_event& e = notes[i].event;
            if (keys_)
                e.set_data(values[i], e.data2());
            else
                e.set_data(e.data1(), values[i]);
        }
        break;
    }
    case random_time: {
        // Uniform over the whole clip, however long.
        const int length = std::max(1, clip.length);
        std::uniform_int_distribution<int> draw(0, length - 1);
        std::set<long long> taken;
        for (auto& n : notes) {
            const int key = n.event.data1();
            long long u = 0;
            // Up to 256 draws look for a tick not yet taken by a note with the same data1, so two
            // copies of one key seldom stack; after the last draw the note takes that tick anyway.
            // For example, with d 120 and length 3840, a draw of 3830 rounds to 3840, which wraps
            // to 0.
            for (int i = 0; i < 256; ++i) {
                u = d * ((d / 2 + static_cast<long long>(draw(engine))) / d);
                if (u >= length)
                    u -= length;
                if (!taken.count(u * 256 + key))
                    break;
            }
            taken.insert(u * 256 + key);
            n.tick = int(u);
            n.event.flags = 0;
        }
        break;
    }
    case random_note:
        if (keys.size() >= 2) {
            std::uniform_int_distribution<std::size_t> draw(0, keys.size() - 1);
            for (auto& n : notes) {
                n.event.set_data(keys[draw(engine)], n.event.data2());
                n.event.flags = 0;
            }
        }
        break;
    }
    // The snapshot is left empty, so an apply_ call after a shuffle returns false until
    // take_snapshot runs again.
    snapshot.clear();
    for (auto& n : notes) {
        n.event.selected = true;
        clip.insert_event(n.tick, n.event);
    }
    return true;
}

} // namespace tessaro
