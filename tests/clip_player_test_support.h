#pragma once
// A track stand-in for the clip player: 128 clips, a playlist, groove and drum map,
// and helpers that run blocks and list the events they produce.
#include "core/engine/clip_player.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/playlist_imp.h"
#include "platform/lock.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro::test
{

// At 120 beats per minute and 1920 frames per second one frame is one tick.
constexpr double tick_rate = 1920.0;

class player_track : public clip_source, public track_link
{
  public:
    lock player_lock_;
    std::vector<std::unique_ptr<pattern_imp>> clips;
    playlist_imp list{nullptr, this};
    groove grooves;
    drummap map;
    int current = 0;
    int mode = 0;
    bool only_selected = false;
    bool clip_on = true;
    bool recording_on = false;
    bool selected = true;
    std::unique_ptr<clip_player> player;

    player_track()
    {
        for (int i = 0; i < 128; ++i) {
            clips.push_back(std::make_unique<pattern_imp>(nullptr, this));
            clips.back()->reset();
        }
        map.reset();
        player = std::make_unique<clip_player>(*this);
    }

    // clip_source
    lock& player_lock() override { return player_lock_; }
    pattern_imp& clip_at(int n) override { return *clips[std::size_t(n)]; }
    int current_clip() const override { return current; }
    const playlist_imp& playlist() const override { return list; }
    const groove& groove_values() const override { return grooves; }
    const drummap& drum_map() const override { return map; }
    int clip_mode() const override { return mode; }
    bool play_only_selected_clip() const override { return only_selected; }
    bool clip_switch() const override { return clip_on; }
    bool recording() const override { return recording_on; }
    bool selected_track() const override { return selected; }
    // track_link
    void refresh_player() override { player->refresh(); }
    void set_clips_changed() override {}
    bool lock_clip_remote() const override { return false; }
    bool project_recording() const override { return recording_on; }
    void update_song_length() override {}

    pattern_imp& clip(int n) { return *clips[std::size_t(n)]; }
    // A note-on of the given length on channel 0.
    void add_note(int n, int tick, int key, int velocity, int length, int flags = 0)
    {
        midi_event e(0x90, key, velocity, length);
        e.flags = flags;
        clip(n).events.emplace(tick, e);
    }
};

// (frame, status, data1, data2) of every event, in map order.
using event_row = std::tuple<int, int, int, int>;

inline std::vector<event_row> rows(const event_map& m)
{
    std::vector<event_row> r;
    for (const auto& [frame, e] : m)
        r.emplace_back(frame, e.status(), e.data1(), e.data2());
    return r;
}

// Runs blocks of the transport and collects every event with its absolute frame.
struct block_runner {
    player_track& track;
    block_time time;
    long long frame_base = 0;
    std::vector<event_row> events; // absolute frame, status, data1, data2

    block_runner(player_track& t, int frames, double rate = 48000.0, double tempo = 120.0) : track(t)
    {
        time.frames = frames;
        time.sample_rate = rate;
        time.tempo = tempo;
    }

    // One block; trig is called between begin_block and process_block.
    template <class F> event_map block(F trig)
    {
        track.player->begin_block(time);
        trig(*track.player);
        event_map out;
        track.player->process_block(out);
        for (const auto& [frame, e] : out)
            events.emplace_back(int(frame_base + frame), e.status(), e.data1(), e.data2());
        frame_base += time.frames;
        if (time.playing) {
            bool wrapped = false;
            time.song_position = time.next_song_position(wrapped);
        } else {
            time.clip_position += time.advance();
        }
        return out;
    }
    event_map block()
    {
        return block([](clip_player&) {});
    }

    std::vector<event_row> note_ons() const
    {
        std::vector<event_row> r;
        for (const auto& e : events)
            if ((std::get<1>(e) & 0xF0) == 0x90 && std::get<3>(e) > 0)
                r.push_back(e);
        return r;
    }
    std::vector<event_row> note_offs() const
    {
        std::vector<event_row> r;
        for (const auto& e : events)
            if ((std::get<1>(e) & 0xF0) == 0x90 && std::get<3>(e) == 0)
                r.push_back(e);
        return r;
    }
    // Keys of the note-ons, in order.
    std::vector<int> keys() const
    {
        std::vector<int> k;
        for (const auto& e : note_ons())
            k.push_back(std::get<2>(e));
        return k;
    }
};

} // namespace tessaro::test
