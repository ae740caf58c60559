#pragma once
// The block engine: one block of MIDI input, transport, remote notes, tracks, render output
// and transport advance, as a row of named steps. Its state is kept between blocks so that a
// block does not allocate: the MIDI input it takes, the block's event maps and a rewind noted
// for the next block.
#include "core/engine/engine_midi_input.h"
#include "core/engine/track_process.h"
#include "core/model/engine_link.h"
#include "core/model/midi_event.h"
#include "core/plugins/slot_services.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace tessaro
{

class instance_imp;
class project_imp;
class track_imp;
struct transport_state;

class project_process : public project_runtime
{
  public:
    explicit project_process(project_imp& project);
    ~project_process() override;
    project_process(const project_process&) = delete;
    project_process& operator=(const project_process&) = delete;

    // Gives the project and each of its tracks their engine state (while no block runs).
    static void attach(project_imp& project);

    // project_runtime
    void process_block(float** inputs, int output_count, float** outputs, int frames) override;
    audio_pair track_input(int n) override;

    project_imp& project;
    std::multimap<int, midi_input_event> taken;
    // The block's MIDI input, after the engine took what it consumes.
    event_map block_input;
    // A listed track's input: the block input with a lower track's output merged in.
    event_map track_input_events;
    // MIDI clock, transport messages and every track's output of the block.
    event_map outgoing;
    bool rewind_pending = false;

    // What one block works with; the steps below read and fill it.
    struct block {
        float** inputs = nullptr;
        int output_count = 0;
        float** outputs = nullptr;
        int frames = 0;
        transport_state* tr = nullptr;
        instance_imp* ai = nullptr;
        bool render = false;
        bool sync_master = false;
        bool transport_slave = false;
        bool start_on_note = false;
        bool rewind_on_stop = false;
        bool position_jump = false;
        // Tracks whose voices play clips live at the end of the block.
        int live_clips = 0;
    };

    // The steps of a block, in order. Those between take_midi_input and write_render_output run
    // only while the engine holds the project lock.
    void begin_block(block& b);
    void take_midi_input(block& b);
    void rebuild_remote_table();
    void examine_block_input(block& b);
    void recall_pending_snapshot(block& b);
    void apply_transport_requests(block& b);
    void run_tracks(block& b);
    // Around run_tracks: which output channels the first track that writes them stores into,
    // and silence in the channels no track wrote.
    void take_fresh_outputs(block& b);
    void clear_fresh_outputs(block& b);
    // Whether the window's meters can be read: not in the plug-in build while the host hides it.
    static bool meters_read(const block& b);
    void feed_master_meter(block& b);
    void add_midi_clock(block& b);
    void write_render_output(block& b);
    // The block's outgoing MIDI: clock, transport messages and the tracks' MIDI output, in
    // time order. Nothing receives it yet; it is dropped at the next block.
    void send_outgoing_midi(block& b);
    void request_noted_rewind();
    void advance_transport(block& b);
    void finish_block(block& b);
    // Whether the last block left the whole project out at rest.
    bool project_at_rest() const { return project_rest.holds; }

  private:
    // Parts of examine_block_input.
    void follow_transport_message(block& b, const midi_event& e);
    bool act_on_remote_note(block& b, const midi_event& e);
    // Parts of run_tracks.
    bool any_listed_solo() const;
    // chains: the next listed track reads this track's slot sum.
    // args holds what is the same for every track of the block; the track's own values are set here.
    // True when the track was left out at rest.
    bool run_track(block& b, track_process::step_args& args, track_imp& track, int index, track_imp* chained,
                   bool chains);
    // Whether the whole project still rests: see project_rest.
    bool project_rest_holds(const block& b, std::uint64_t changes);

    // Work pairs the tracks share one after the other: 0 and 1 for slots that run in place,
    // 2 and 3 for the slot sum of a track whose next track does not read it. Sized at the first
    // block of a larger size.
    std::vector<float> scratch[4];
    // The input pairs the tracks share (see track_input_block), sized as the scratch pairs.
    std::vector<float> input_spares[2 * track_input_block::spare_count];
    // What the listed tracks' inputs are made of in the block that runs (audio thread).
    track_input_block input_block;
    // The track that is running and the block's length (audio thread; -1 between tracks).
    int running_track = -1;
    int running_frames = 0;
    // Tracks that wrote their entry of the project's port events in this block.
    std::array<bool, 64> ran{};
    // The project at rest: every listed track was left out at rest in the last block that ran
    // them, with the count of shared changes read before it, the master levels and the driver
    // input channels (below 64) that the listed tracks hear. While the count, the levels and the
    // transport stand, no MIDI comes and those inputs stay silent, a block would leave every
    // track out again: it is left out as a whole, without a look at each track.
    struct {
        bool holds = false;
        std::uint64_t changes = 0;
        float master_left = 0.0f, master_right = 0.0f;
        std::uint64_t inputs = 0;
    } project_rest;
    // The global state being recalled, -1 for none, and the tracks it has reached: a track whose
    // slot lock a slot load holds gets its part in a later block.
    int recalling = -1;
    std::array<bool, 64> recalled{};
    // Output channels that hold no sample of the block yet, bit c for channel c. Only for up
    // to 64 distinct buffers; otherwise every channel is cleared before the tracks.
    std::uint64_t fresh_outputs = 0;
    // Channels silent since the end of an earlier block (cleared then, written by no track since),
    // in buffers that stayed the same, and the frames of that silence.
    std::uint64_t quiet_outputs = 0;
    int quiet_frames = 0;
    // The driver's output buffers of the last block, whether no two of them were the same, and
    // the bits of those that are there.
    std::array<float*, 64> seen_outputs{};
    int seen_output_count = -1;
    bool seen_distinct = false;
    std::uint64_t seen_present = 0;
};

} // namespace tessaro
