#pragma once
// A track's block-engine state and its block, as a row of named steps: taking the note table, the
// block's input, pending state recalls and clip launches, the editors' live events, the clip
// player, the slot chain, the MIDI output and the mix. Its clip player and event maps are kept
// between blocks.
#include "core/engine/clip_player.h"
#include "core/engine/note_table_exchange.h"
#include "core/model/engine_link.h"
#include "core/model/midi_event.h"
#include "core/plugins/slot_services.h"

#include <cstdint>
#include <vector>

namespace tessaro
{

class track_imp;
struct transport_state;

// What the listed tracks' inputs are made of in a block, set once per block by the engine; serial
// tells the blocks apart.
struct track_input_block {
    std::uint64_t serial = 0;
    int frames = 0;
    float** driver_inputs = nullptr;
    float master_left = 1.0f;
    float master_right = 1.0f;
    // Input pairs the tracks share, of the block's length: a track whose input is filled (audio
    // is sent to it) fills one while one is free, else its own input buffers. A shared pair
    // stays in the cache from one such track to the next. Free ones are marked in spares_free;
    // the engine frees them all at the start of a block and each at the end of its track's turn.
    static constexpr int spare_count = 4;
    audio_pair spares[spare_count];
    unsigned spares_free = 0;
    // Driver input channels below 64 looked at in this block (bit c for channel c), and those of
    // them that hold a sample other than zero.
    std::uint64_t inputs_looked_at = 0, inputs_sounding = 0;

    // Whether driver input channel c holds a sample other than zero in this block; a channel
    // below 64 is looked at once per block.
    bool input_sounds(int channel)
    {
        const std::uint64_t bit = channel >= 0 && channel < 64 ? std::uint64_t(1) << channel : 0;
        if (inputs_looked_at & bit)
            return inputs_sounding & bit;
        return look_at_input(channel);
    }
    bool look_at_input(int channel);
};

class track_process : public clip_source, public track_runtime
{
  public:
    explicit track_process(track_imp& track);
    ~track_process() override;
    track_process(const track_process&) = delete;
    track_process& operator=(const track_process&) = delete;

    // Gives the track its engine state and refreshes the player (while no block runs); block is
    // the engine's, which outlives the state.
    static void attach(track_imp& track, track_input_block& block);

    track_imp& track;

    // What a block reads here lies on the object's first four lines, with the event maps last
    // and the head of the note-table exchange ending the fourth.
  private:
    // The note table in use, null while none was handed over.
    const note_table* notes = nullptr;

  public:
    // The engine's block inputs, and the serial of the block the inputs were last prepared for.
    track_input_block* input_block = nullptr;
    std::uint64_t inputs_serial = 0;

    // The driver channels of the input pair in this block.
    const float* input_source[2] = {};

    // The slots' sum of the block in progress: the track's output pair or the shared one.
    audio_pair out;
    // A pair still to be added to out (settle_sum), null for none: the last slot's output when
    // out is the shared pair.
    audio_pair unsummed;

    // The driver's output channels and whether this is the selected track: set by the engine
    // before each track step.
    int output_count = 0;
    // The frames of the input, and whether the input buffers hold the block's input already.
    int input_frames = 0;
    bool input_taken = true;
    // The shared input pair the input was filled into, -1 for the track's own buffers.
    std::int8_t spare = -1;
    bool selected = false;
    // Whether carry holds audio; the carry buffers follow the note-table exchange.
    bool carry_used = false;
    // Whether the input taken is zeros that no other track adds to: no driver channel, nothing
    // carried, no send.
    bool input_zero = false;
    // Whether another track sent audio here for this block (in it, or carried from the last).
    bool sent_to = false;
    // The frames from the start of the track's own input buffers known to hold zeros: a block
    // whose input is zeros uses them as they are.
    int work_in_zero = 0;

  private:
    bool notes_used = false;

  public:
    event_map track_input;
    event_map chain_input;
    event_map slot_output;

  private:
    // Read every block: what the audio thread reads of it comes first.
    note_table_exchange note_tables;

  public:
    // Audio sent to this track by a track that runs after it in a block: heard in the next block.
    std::vector<float> carry[2];

    clip_player player;

    // Sizes the carry buffers; under the project lock when the run list is rebuilt, or at
    // the first block of a new size.
    void prepare(int frames);

    // What the engine hands to a track step.
    struct step_args {
        transport_state* transport = nullptr;
        // The player's timing, the same for every track of a block; made from the transport
        // when null.
        const block_time* time = nullptr;
        int track_index = 0;
        int first_visible = 0;
        // Whether the mixer strips' meters can be read: not in the plug-in build while the host
        // hides the editor.
        bool strip_meters = true;
        bool selected = false;
        // The previous listed track when it chains into this one, else null.
        track_imp* chained = nullptr;
        // The track that hears this track's slot-chain audio; the track itself for none.
        track_imp* partner = nullptr;
        float** outputs = nullptr;
        // Output channels no track wrote yet in this block (bit c for channel c): the first
        // writer stores. Null when the engine cleared the outputs.
        std::uint64_t* fresh_outputs = nullptr;
        int frames = 0;
        bool any_solo = false;
        // Where a slot that runs in place and passes nothing to a next slot works; null for
        // the slots' own buffers.
        audio_pair slot_scratch;
        // Where the slots' sum goes when no next track reads it; null for the track's own pair.
        audio_pair out_scratch;
    };

    // The track at rest: the transport stood and its last block left nothing held, due or
    // ringing out (clip player, slots and mix). Blocks that bring it nothing (rest_holds) are
    // left out; the next block that brings something runs in full.
    bool resting = false;
    // The count of shared changes (shared_value_changes) the slots were last found at rest
    // with: while it stands, nothing the slots' rest depends on was written.
    std::uint64_t rest_changes = 0;
    // The mix's targets the rest was found with: another target wakes the track.
    struct mix_targets {
        float volume = 0.0f, pan = 0.0f, master_left = 0.0f, master_right = 0.0f;
        float sends[3] = {};
        bool operator==(const mix_targets&) const = default;
    } rest_targets;
    // After prepare_inputs, for a resting track: nothing reaches it in this block (no event,
    // request, input sound or audio sent, no change of its slots' or mix's targets), so that its
    // block may be left out. events is the track's MIDI input in the block.
    bool rest_holds(const step_args& a, const event_map& events);

    // Silence in the track's output pair, for a next track that reads it while this track
    // sits a block out.
    void silence_output(int frames);

    // Once per block for every listed track, when it is first needed: at the track's turn (also
    // when a slot load holds it out of the block) or when a lower track sends to it. The input
    // pair and the audio a later track sent here in the last block are the track's input. The
    // input buffers are filled only when audio arrives from elsewhere (take_input); otherwise the
    // slots read the driver's channels. The tracks write the driver's outputs as they run: a
    // driver that hands the same buffers for input and output copies its inputs first.
    void prepare_inputs()
    {
        if (input_block && inputs_serial != input_block->serial)
            prepare_block_inputs(*input_block);
    }
    void prepare_block_inputs(const track_input_block& b);
    // The input buffers filled from the input pair and the carry: before another track adds to them.
    void take_input();
    // The track's input in this block: the driver's channels where they are, while nothing was
    // added to them.
    audio_pair input()
    {
        if (!input_taken && input_source[0] && input_source[1])
            return {const_cast<float*>(input_source[0]), const_cast<float*>(input_source[1])};
        return taken_input();
    }
    audio_pair taken_input();
    // At the end of the track's turn: a shared input pair it filled is free for the next track.
    void release_input()
    {
        if (spare >= 0 && input_block)
            input_block->spares_free |= 1u << spare;
        spare = -1;
    }
    // The track step: input is the block's MIDI input for the track, output what it sends to its
    // MIDI output port.
    void process_block(const step_args& a, const event_map& input, event_map& output);

    // The steps of a track's block, in order.
    void begin_player_block(const step_args& a);
    void take_note_table();
    void filter_input(const step_args& a, const event_map& input);
    void recall_pending_scene(const step_args& a);
    void launch_pending_clip();
    void take_live_events();
    void play_clips();
    // Returns what the last slot produced (the track input when no slot ran).
    const event_map& run_slots(const step_args& a);
    void flush_hanging_notes(event_map& output);
    void write_midi_output(const event_map& source, bool audible, event_map& output);
    void settle_sum(int frames);
    void send_to_partner(const step_args& a);
    // True when the mix's values held on the block's targets (the rest_targets a rest takes).
    bool mix_into_outputs(const step_args& a, bool audible);
    // At the end of the block: whether the track is at rest (see resting).
    bool comes_to_rest(const step_args& a, const event_map& output, bool audible);
    // The mix targets of this block, as mix_into_outputs takes them.
    mix_targets targets_now(bool audible) const;
    // Whether sound reaches the track's input in this block: sent from another track, or other
    // than zeros on a driver channel.
    bool input_arrives();
    bool slots_at_rest() const;
    // slots_at_rest, looked at again only when a shared change came since the last look.
    bool slots_still_at_rest();

    // track_runtime
    void refresh() override;
    void publish_note_table() override;
    void restart_draws() override;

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
    bool counts_edits() const override { return true; }
    std::uint64_t play_view() const override;
    const published_clips* acquire_published() override;
    void release_published() override;

  private:
    // A note on or off on the recall channel: recalls a track state or triggers clips through
    // the note table. True when the note is consumed.
    bool recall_or_trigger(int frame, const midi_event& e);

    // The switched-on clips as last read, and the track's write count they were read at.
    int switched[clip_player::clip_count] = {};
    int switched_count = 0;
    unsigned switched_writes = 0;
    bool switched_known = false;
};

// The clip player's timing for a block of the given length.
block_time player_time(const transport_state& tr, int frames);

// The buffers that audio sent from one track to another is added to: the target's input
// pair when the target runs later in this block, else its carry, taken in at the next block.
// Null buffers when the target takes no input.
audio_pair send_input(track_imp& target, int target_index, int sender_index, int frames);

} // namespace tessaro
