#pragma once
// A track's block-engine state: its clip player, the view of the track the player
// reads, and the event maps and buffers of the track step, kept between blocks.
#include "core/engine/clip_player.h"
#include "core/model/midi_event.h"
#include "core/plugins/slot_services.h"

#include <vector>

namespace tessaro
{

class track_imp;

class track_process : public clip_source
{
  public:
    explicit track_process(track_imp& track);
    ~track_process() override;
    track_process(const track_process&) = delete;
    track_process& operator=(const track_process&) = delete;

    track_imp& track;
    clip_player player;

    // Set by the engine before each track step.
    bool selected = false;
    int output_count = 0;

    // Audio sent to this track by a track that runs after it in a block: heard in the next block.
    std::vector<float> carry[2];
    bool carry_used = false;

    event_map track_input;
    event_map chain_input;
    event_map slot_output;

    // Sizes the carry buffers; under the project lock when the run list is rebuilt, or at
    // the first block of a new size.
    void prepare(int frames);

    // clip_source
    lock& player_lock() override;
    pattern_imp& clip_at(int n) override;
    int switched_on_clips(int* indices) override;
    int current_clip() const override;
    const playlist_imp& playlist() const override;
    const groove& groove_values() const override;
    const drummap& drum_map() const override;
    int clip_mode() const override;
    bool play_only_selected_clip() const override;
    bool clip_switch() const override;
    bool recording() const override;
    bool selected_track() const override { return selected; }

  private:
    // The switched-on clips as last read, and the track's write count they were read at.
    int switched[clip_player::clip_count] = {};
    int switched_count = 0;
    unsigned switched_writes = 0;
    bool switched_known = false;
};

// The buffers that audio sent from one track to another is added to: the target's input
// pair when the target runs later in this block, else its carry, taken in at the next block.
// Null buffers when the target takes no input.
audio_pair send_input(track_imp& target, int target_index, int sender_index, int frames);

} // namespace tessaro
