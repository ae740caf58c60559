#pragma once
// The live side of the clip player: a clip's trigger with the keys held for it, and
// the voices that play the clip from a note or a launch.
#include "core/engine/clip_player.h"

#include <memory>
#include <utility>
#include <vector>

namespace tessaro
{

// One playing pass-by-pass run of a clip. Its clock counts voice ticks from the
// voice's start and never wraps, so events scheduled past the clip end or past a
// block stay due at the right time.
struct alignas(64) clip_player::voice {
    // What a quiet block reads and moves comes first, on one cache line.
    // Voice tick at the start of the current block, and of clip tick 0 of the current pass.
    double clock = 0.0;
    long long pass_base = 0;
    // Nothing is due before this voice tick while the player's view key is due_key
    // (due_known false: unknown).
    long long due = 0;
    std::uint64_t due_key = 0;
    int clip_index = 0;
    bool due_known = false;
    // Start order; the oldest voice gives way when the pool is empty.
    std::uint64_t serial = 0;
    // The next voice of its trigger.
    voice* next = nullptr;
    const clip_settings* clip = nullptr;
    int key = 0;
    int velocity = 0;
    // The clip length at the start; a pass lasts this many ticks.
    int length = 1;
    // Ticks still to play in the block in which the voice was stopped; -1 while playing.
    double stop_tick = -1.0;
    long long arp_step = -1;
    long long arp_cell = -1;
    int keys_down = 0;
    bool active = true;
    bool release_pending = false;
    bool wrap_fmod = false;
    bool launched = false;
    // The voice's place in its clip: the first event at or after clip tick cursor_tick of the
    // pass at cursor_base, while the player's view key is cursor_key. Quiet blocks leave it
    // right: nothing lay between. In the clip's map, or in its copy's array while the player
    // reads the copy.
    event_map::const_iterator cursor{};
    const std::pair<int, midi_event>* flat_cursor = nullptr;
    template <class It> It& cursor_in();
    int cursor_tick = 0;
    long long cursor_base = 0;
    std::uint64_t cursor_key = 0;
    bool cursor_known = false;
    // Events generated and not yet due, keyed by voice tick.
    event_map scheduled;
    // Keys held for the arpeggiator and Legato: (key, velocity), relative to the root
    // key when the clip transposes.
    std::vector<std::pair<int, int>> arp_keys;

    void key_on_off(int key, int velocity);
    void stop_now(double tick);
    // Back to a fresh voice, keeping its storage; scheduled is empty.
    void reset();
};

template <> inline event_map::const_iterator& clip_player::voice::cursor_in<event_map::const_iterator>()
{
    return cursor;
}
template <>
inline const std::pair<int, midi_event>*& clip_player::voice::cursor_in<const std::pair<int, midi_event>*>()
{
    return flat_cursor;
}

// A trigger's voices in start order, linked through the voices.
class voice_list
{
  public:
    using voice = clip_player::voice;
    struct iterator {
        voice* at;
        voice* operator*() const { return at; }
        iterator& operator++()
        {
            at = at->next;
            return *this;
        }
        bool operator==(const iterator&) const = default;
    };
    iterator begin() const { return {head}; }
    iterator end() const { return {nullptr}; }
    bool empty() const { return head == nullptr; }
    void push_back(voice* v);
    void erase(voice* v);
    void clear() { head = tail = nullptr; }
    // Unlinks every voice for which done(v) is true; done may keep the voice elsewhere.
    template <class F> void remove_if(F&& done)
    {
        voice* before = nullptr;
        for (voice* v = head; v;) {
            voice* following = v->next;
            if (done(v)) {
                (before ? before->next : head) = following;
                if (tail == v)
                    tail = before;
                v->next = nullptr;
            } else {
                before = v;
            }
            v = following;
        }
    }

  private:
    voice* head = nullptr;
    voice* tail = nullptr;
};

struct clip_player::trigger_state {
    int clip_index = 0;
    const clip_settings* clip = nullptr;
    // Keys in press order: (key, velocity).
    std::vector<std::pair<int, int>> held;
    voice_list voices;

    voice* playing_voice();
};

} // namespace tessaro
