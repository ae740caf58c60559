// Turning clip ticks into scheduled events: groove, drum map and the arpeggiator.
#include "core/engine/clip_player.h"
#include "core/engine/clip_player_events.h"
#include "core/engine/clip_player_voice.h"
#include "core/engine/event_pool.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

namespace
{

// Gives the remainder in the range 0 to n-1 for a positive n. C++ % rounds toward zero, so -1 % 4
// is -1; adding n turns that into 3.
long long true_mod(long long a, long long n)
{
    const long long m = a % n;
    return m < 0 ? m + n : m;
}

} // namespace

// Notes the range, then returns early if only noting. Otherwise it marks the pass, records input
// at most once per block, and schedules the clip's events in [from, to]. with_events picks either
// the published copy or the source clip. No voice is passed, so these notes are never arpeggiated.
void clip_player::generate(const clip_settings& clip, int from, int to, long long base, const params& p,
                           long long loop_end, event_map& target, const event_map& track_input)
{
    note_range(p.clip, from, to);
    if (noting_only)
        return;
    mark_pass(p.clip, base);

    // A block played from the published copy records nothing (the track that records is not played so).
    if (!recorded && !shadow && track_records() && p.clip == source.current_clip()) {
        // Once per block: a second range of the block would record the same input again.
        recorded = true;
        pattern_imp& recording = source.clip_at(p.clip);
        // When record_input is set it replaces the track's input. Each frame offset is scaled to
        // ticks and placed after the range's first tick.
        for (const auto& [frame, e] : record_input ? *record_input : track_input)
            recording.record_event(int(frame * ticks_per_frame + from), e);
        recording.note_take_end(static_cast<long long>(from + block_ticks));
    }

    with_events(clip, [&](const auto& c) {
        // One search; most ranges of a short block hold no event.
        const auto it = c.events.lower_bound(from);
        // lower_bound may land past the range, so nothing is scheduled unless the first found
        // event is at or before to.
        if (it != c.events.end() && it->first <= to)
            schedule_events(c, it, to, base, p, nullptr, loop_end, target);
    });
}

// Applies the velocity chain, then the key chain, then the length chain. It adds nothing if
// velocity falls below 1, if the key leaves 0..127 or is muted by the drum map, or if the length
// ends below 1.
void clip_player::schedule_note(const clip_settings& clip, int tick, const midi_event& e, long long when,
                                int swing_step, const params& p, voice* v, long long loop_end,
                                event_map& target)
{
    const groove& g = source.groove_values();
    const drummap& map = source.drum_map();
    int key = e.data1() & 0x7F;
    int arp_velocity = e.data2() & 0x7F;
    int legato = 1;
    // Requires a voice, so events scheduled through generate never arpeggiate.
    const bool arp = clip.remote_mode == 3 && v;
    if (arp && !arpeggiate(*v, tick, key, arp_velocity, legato))
        return;

    // Percentages from files and pages multiply in a wide type: nothing overflows.
    long long velocity = arp_velocity;
    // The drum map's velocity scaling uses the untransposed key. For example, velocity 100 with
    // map 80 gives 80; an accent of 125 then gives 100.
    if (key >= 0 && key < 128 && map.velocity[key] != 100)
        velocity = velocity * map.velocity[key] / 100;
    if (e.accented() && g.accent_velocity != 100)
        velocity = velocity * g.accent_velocity / 100;
    if (p.velocity_percent != 100)
        velocity = velocity * p.velocity_percent / 100;
    // Adds a uniform offset in [-h, h]. This can push velocity below 1, so the check comes after
    // it; values over 127 are only clamped later.
    if (g.human_velocity > 0)
        velocity += random() % (2 * g.human_velocity + 1) - g.human_velocity;
    if (swing_step && g.swing_velocity != 0 && g.swing_velocity != 100)
        velocity = velocity * g.swing_velocity / 100;
    if (g.out_velocity != 100)
        velocity = velocity * g.out_velocity / 100;
    if (velocity < 1)
        return;

    long long shifted = key;
    if (e.accented())
        shifted += g.accent_transpose;
    // Under the arpeggiator, arpeggiate has already moved the key by the chosen entry, so
    // p.key_offset is not added.
    if (!arp)
        shifted += p.key_offset;
    shifted += g.out_transpose;
    // The mute lookup uses the transposed key, while the channel lookup below uses the drum map's
    // output note.
    if (shifted < 0 || shifted > 127 || map.mute[shifted])
        return;
    key = int(shifted);
    const int note = map.output_key(key);
    const int out_velocity = int(std::min(velocity, 127LL));

    // legato is 1 unless the padding rests of arp_padding 5 raised it, which stretches the note
    // over those rests.
    long long length = (long long)e.length * legato;
    if (e.accented())
        length = length * g.accent_length / 100;
    if (g.human_length > 0)
        length += (random() % g.human_length) * 120 / 100;
    if (swing_step)
        length = length * g.swing_length / 100;
    length = length * g.out_length / 100;
    // The length is capped at the clip length, with a minimum cap of 1. It is then shortened by
    // one tick, so 240 becomes 239 and the note off comes one tick before a note starting exactly
    // 240 later.
    length = std::min<long long>(length, std::max(clip.length, 1));
    if (length >= 2)
        length -= 1;
    if (length < 1)
        return;

    const int forced = map.channel[note];
    const int channel = forced >= 0 && forced < 16 ? forced : e.channel();
    // A note that starts before the loop end but would end at or past it is cut short. For
    // example, when 900, length 200 and loop_end 1000 give an off at 999.
    long long off = when + length;
    if (loop_end != 0 && when < loop_end && off >= loop_end)
        off = loop_end - 1;
    event_pool& pool = event_pool::local();
    pool.add(target, clip_player_tick_key(when), midi_event(0x90 | channel, note, out_velocity));
    // The note off is a note-on with velocity 0.
    pool.add(target, clip_player_tick_key(off), midi_event(0x90 | channel, note, 0));
}

// Advances the voice's step once per snap cell and trims or pads the held keys to the step count.
// It then orders them by mode, expands them over octaves, and picks the entry at the step. It
// returns false for no held keys or a rest.
bool clip_player::arpeggiate(voice& v, int tick, int& key, int& velocity, int& legato)
{
    const groove& g = source.groove_values();
    const long long cell = tick / snap_ticks(g.arp_snap);
    if (cell != v.arp_cell) {
        // With arp_like_clip the step moves by the number of cells crossed. A tick going back
        // makes this negative, hence true_mod below.
        v.arp_step += g.arp_like_clip ? cell - v.arp_cell : 1;
        v.arp_cell = cell;
    }
    const int n = int(v.arp_keys.size());
    if (n == 0)
        return false;

    auto& keys = arp_keys_scratch;
    keys.assign(v.arp_keys.begin(), v.arp_keys.end());
    // arp_steps 1..15 yields 2..16 entries (3 gives 4); any other value keeps every held key.
    const int steps = g.arp_steps >= 1 && g.arp_steps <= 15 ? g.arp_steps + 1 : n;
    if (n >= steps) {
        // Keeps only the last steps keys.
        keys.erase(keys.begin(), keys.begin() + (n - steps));
    } else {
        // A (0, 0) pair is a rest, because its velocity is 0; padding 5 also lengthens the note
        // for each rest.
        for (int j = 0; j < steps - n; ++j) {
            switch (g.arp_padding) {
            case 1:
                keys.push_back(v.arp_keys[0]);
                break;
            case 2:
                keys.push_back(v.arp_keys[std::size_t(n - 1)]);
                break;
            case 3:
                keys.push_back(v.arp_keys[std::size_t(random() % n)]);
                break;
            case 4:
                keys.push_back(v.arp_keys[std::size_t((j + 1) % n)]);
                break;
            case 5:
                keys.emplace_back(0, 0);
                ++legato;
                break;
            default:
                keys.emplace_back(0, 0);
                break;
            }
        }
    }

    const int mode = std::clamp(g.arp_mode, 0, 5);
    // A stable insertion sort: the key lists are short, and std::stable_sort would take a
    // temporary buffer from the heap on the audio thread.
    const auto sort_keys = [&keys](bool up) {
        for (std::size_t i = 1; i < keys.size(); ++i) {
            const auto item = keys[i];
            std::size_t j = i;
            while (j > 0 && (up ? item.first < keys[j - 1].first : item.first > keys[j - 1].first)) {
                keys[j] = keys[j - 1];
                --j;
            }
            keys[j] = item;
        }
    };
    bool falling = false;
    // Mode 0 keeps held order; 1 and 3 sort up; 2 and 4 sort down and transpose downward; 5
    // shuffles.
    switch (mode) {
    case 0:
        if (g.arp_reverse)
            std::reverse(keys.begin(), keys.end());
        break;
    case 1:
    case 3:
        sort_keys(!g.arp_reverse);
        break;
    case 2:
    case 4:
        sort_keys(g.arp_reverse);
        falling = true;
        break;
    case 5:
        // Without reverse, mode 5 shuffles the keys before octave expansion; with reverse, the
        // whole sequence is shuffled afterwards.
        if (!g.arp_reverse)
            for (int i = int(keys.size()) - 1; i > 0; --i)
                std::swap(keys[std::size_t(i)], keys[std::size_t(random() % (i + 1))]);
        break;
    }

    const int octaves = std::clamp(g.arp_octaves, 1, 8);
    const int semitones = std::clamp(g.arp_semitones, 0, 24) * (falling ? -1 : 1);
    auto& sequence = arp_sequence;
    sequence.clear();
    const auto entry = [&](const std::pair<int, int>& k, int o) {
        // A rest stays a rest at every transposition.
        sequence.emplace_back(k.second > 0 ? k.first + o * semitones : k.first, k.second);
    };
    // Keys A, B over 2 octaves give A0 A1 B0 B1 here, and A0 B0 A1 B1 otherwise.
    if (g.arp_octaves_first) {
        for (const auto& k : keys)
            for (int o = 0; o < octaves; ++o)
                entry(k, o);
    } else {
        for (int o = 0; o < octaves; ++o)
            for (const auto& k : keys)
                entry(k, o);
    }
    // Modes 3 and 4 append the sequence mirrored, so a b c becomes a b c c b a.
    if (mode == 3 || mode == 4) {
        const std::size_t rising = sequence.size();
        for (std::size_t i = rising; i > 0; --i)
            sequence.push_back(sequence[i - 1]);
    }
    if (mode == 5 && g.arp_reverse)
        for (int i = int(sequence.size()) - 1; i > 0; --i)
            std::swap(sequence[std::size_t(i)], sequence[std::size_t(random() % (i + 1))]);

    // A true modulo: "Play like Clip" can move the step counter below zero.
    const auto& chosen = sequence[std::size_t(true_mod(v.arp_step, (long long)sequence.size()))];
    if (chosen.second <= 0)
        return false;
    const double sens = std::clamp(g.arp_velocity_sens, 0, 100) / 100.0;
    // Blends velocities: sens 0.5, velocity 100 and an entry of 60 give 80.
    velocity = int((1.0 - sens) * velocity + sens * chosen.second);
    key += chosen.first;
    return true;
}

} // namespace tessaro
