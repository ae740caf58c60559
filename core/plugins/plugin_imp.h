#pragma once
// One slot of a track: a plug-in instance with its 129 stored programs, the table
// of its parameters with their controllers and automation targets, the MIDI filter,
// the mixer and the audio routing. It is the host of its instance.
#include "core/model/midi_event.h"
#include "core/plugins/host_interface.h"
#include "core/plugins/parainfo.h"
#include "core/plugins/program_list.h"
#include "core/plugins/shared_value.h"
#include "core/plugins/slot_event_queue.h"
#include "core/plugins/slot_services.h"
#include "core/plugins/vst_program_bridge.h"
#include "platform/archive.h"
#include "platform/geometry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tessaro
{

class instance;
class lock;
class plugin_interface;
class plugin_vst_editor;
class save_rollback;
class slot_handle;
class vst_program_hooks;
class widget;
struct transport_state;

class plugin_imp : public host_interface
{
  public:
    static constexpr int program_count = 129;
    static constexpr int archived_programs = 128;
    static constexpr int automation_count = 8;
    static constexpr int no_editor_position = 57005;
    // Where an editor window opens that was never placed: this far from the main window.
    static constexpr int editor_offset_x = 162;
    static constexpr int editor_offset_y = 90;
    static constexpr int max_track = 63;

    // A parameter assigned to one of the 8 automation targets.
    struct autopara {
        int index = -1;
        std::wstring name;
        template <class A> void serialize(A& ar, unsigned) { ar& index& name; }
    };

    // Creates a slot into the track's owning pointer.
    static void create(instance* application, slot_handle& owner, slot_services* services);
    plugin_imp(instance* application, slot_handle* owner, slot_services* services);
    ~plugin_imp();
    plugin_imp(const plugin_imp&) = delete;
    plugin_imp& operator=(const plugin_imp&) = delete;

    slot_handle* owner;
    instance* application;
    slot_services* services;

    std::wstring plugin_name;
    std::wstring slot_name;
    std::wstring info;
    std::wstring plugin_id;
    std::wstring file_path;
    wide_set keywords;

  private:
    // What every block reads lies on one cache line: the block state below (audio thread only)
    // and the mixer's switches, levels and output routing after it, so that the track's walk
    // and a still block of a built-in read this line alone. The block state: the instance while
    // the slot has buffers (set by allocate_buffers, null after free_buffers), the buffers' size,
    // the smoothed mixer values and the requests served at the start of a block.
    alignas(64) plugin_interface* block_plugin = nullptr;
    int buffer_frames = 0;
    float smooth_level = 2.0f, smooth_pan = 0.5f, smooth_input_a = 1.0f;
    // Alternates in sign from block to block; rate and keep are in the block's source.
    float smoothing_offset = 1.1920929e-07f;
    // The instance runs on the input buffers: its outputs are its inputs.
    bool in_place = false;
    // What the next block serves before its events.
    static constexpr std::uint8_t notes_off_bit = 1, controller_reset_bit = 2;
    // The controls a controller reset may put at rest on a channel.
    static constexpr int rest_control_count = 10;
    // The room each event queue keeps from the instance's load on, so that no block allocates:
    // the rest state of 16 channels, a note off for every key of every channel (the most a block
    // serves) and the block's own events.
    static constexpr std::size_t notes_off_room = 16 * 128;
    static constexpr std::size_t queue_room =
        16 * rest_control_count + notes_off_room + slot_event_queue::block_capacity;
    std::atomic<std::uint8_t> block_requests{0};
    std::atomic<bool> remote_stale{true};

  public:
    // Mixer and MIDI filter: written by the GUI, read by every block. The output routing's
    // first two words end the line; the rest of what a full block reads follows on the next.
    shared_value<bool> mute{false}, solo{false}, chained{false};
    shared_value<bool> midi_from_track{true};
    shared_value<bool> midi_thru{false};
    shared_value<float> level{2.0f};
    shared_value<float> pan{0.5f};
    shared_value<float> input_a{1.0f};
    std::vector<int> output_routing;
    shared_value<float> input_b{1.0f};
    shared_value<float> output_b{1.0f};
    shared_value<int> midi_channel{-1};
    shared_value<int> low_key{0}, high_key{127};
    shared_value<int> root_key{60};
    shared_value<bool> transpose{true};
    shared_value<bool> program_changes_thru{false};
    shared_value<bool> active{false};

  private:
    // The rest of a full block's state, on the lines after the first: the event queues and
    // their read state, the buffers' shape and the first two channels of each buffer (read
    // without going through the vectors). Between blocks both queues are empty, the current
    // offset is -1 and the read position 0.
    slot_event_queue to_instance;
    slot_event_queue from_instance;
    int current_offset = -1;
    std::size_t read_position = 0;
    int input_bus_count = 0, output_bus_count = 0;
    int total_input_channels = 0, total_output_channels = 0;
    // Channels of output bus 0, 0 without one.
    int first_bus_channels = 0;
    float smooth_input_b = 1.0f, smooth_output_b = 1.0f;
    float* first_inputs[2] = {};
    float* first_outputs[2] = {};
    float* mix_pointers[2] = {};
    // Frames of the instance's input pair that hold the zeros a block without input filled in:
    // an instance without audio inputs leaves them so, and the next such block fills none.
    int zero_input_frames = 0;
    // Per channel, bit n: the instance was handed a change of rest control n (see
    // serve_requests) on that channel since its controllers were last reset (or since it was
    // loaded), whatever its value; only these can have left their rest state.
    std::array<std::uint16_t, 16> moved_controls{};
    // The rest-state events the block queued first; the instance's echo of them (a MIDI thru's)
    // is not passed on, as every later slot resets its own channels.
    int reset_events = 0;

  public:
    rect editor_rect;
    bool editor_open = false;

    // Made when first asked for; see program_list.
    program_list programs{this};
    shared_value<int> current_program_index{0};
    // Read by recalls on the audio thread.
    shared_value<bool> bank_mode{false};

    plugin_interface* plugin = nullptr;
    int error_state = 0;
    std::vector<parainfo> parameters;
    std::array<autopara, automation_count> automation;
    bool sends_midi = false;
    bool is_effect = false;

    std::vector<int> input_routing;
    widget* editor_page = nullptr;
    // A load on another thread than the GUI's leaves the page to the GUI thread's next tick.
    bool editor_page_pending = false;
    // The window of the hosted effect's own editor while it is open.
    std::unique_ptr<plugin_vst_editor> editor_window;

    // Model operations (GUI thread unless said otherwise).
    bool load_plugin(std::wstring name, bool locked);
    void unload_plugin(bool keep_settings, bool locked);
    // GUI thread: the page of an instance loaded elsewhere.
    void make_editor_page();
    std::wstring error_text() const;
    void set_name(const std::wstring& name);
    // Not the audio thread: both make the program when it was not made yet.
    program_imp* current_program() { return &programs.make(current_program_index.get()); }
    program_imp* program_at(int i);
    // Also from the audio thread, for a program change or a state recall: in a block the recall
    // waits for the first block that reaches the instance while it is held elsewhere.
    void select_program(int i, bool apply);
    void swap_programs(int a, int b);
    void reset_programs();
    void import_plugin_programs();
    void show_editor(bool open);
    // The close callback of the editor window: keeps its last screen rectangle and destroys it.
    // Harmless when the window is gone already.
    void on_editor_closed(plugin_vst_editor& window);
    void rebuild_automation_slots();
    void link_automation_targets();
    void set_automation_value(int n, float value);
    int output_route_count() const { return int(output_routing.size()); }
    // The VST 2 program operations of the instance, or null for any other kind.
    vst_program_hooks* vst_programs() const { return vst_hooks; }

    write_result save_file(const std::wstring& path);
    // The paths writing the slot's body empties (its own and its programs'), held back for a file save.
    void hold_for_save(save_rollback& held);
    // A file that does not read whole leaves the slot as it was; newer, when given, tells whether
    // it was refused as written by a newer version of the program.
    bool load_file(const std::wstring& path, bool* newer = nullptr);

    // Engine.
    bool allocate_buffers(int frames);
    // The buffers are sized for frames and the plug-in's present buses.
    bool buffers_fit(int frames) const;
    void free_buffers();
    void rebuild_remote_map();
    void mark_remote_map_stale()
    {
        remote_stale.store(true, std::memory_order_release);
        note_shared_change();
    }
    // Any thread: the next block puts back at rest, before its events, what the instance was
    // handed a change of since the last reset, on each channel (of what Reset All Controllers
    // resets: pitch wheel centred, channel pressure, modulation and the pedals off, expression
    // full; not volume or pan). What was never moved is not sent.
    // Asked of every slot of a track together (track_imp::reset_controllers): what an instance
    // echoes of the rest state is not passed on, as the next slot resets its own channels.
    void request_controller_reset();
    // Audio thread: one block. An instance that runs in place runs on the scratch pair when
    // one is given (its output channels are then not kept for a next slot). With blank_output
    // the output pair holds no samples yet: the slot stores its sum where it would add it.
    // Returns the frames written into the output pair.
    int process_block(transport_state* transport, int meter, bool solo_active, const audio_pair* source_track,
                      plugin_imp* previous, audio_pair input_pair, audio_pair output_pair, int frames,
                      const event_map& events_in, event_map& events_out, audio_pair scratch = {},
                      bool blank_output = false);
    // The arguments of process_block a track's slots share in one block.
    struct still_block {
        transport_state* transport;
        audio_pair input_pair, output_pair, scratch;
        int frames;
        bool solo_active;
        // Whether a still block can be run at all: the same for every slot of the block.
        bool usable() const
        {
            return input_pair.left && input_pair.right && scratch.left && scratch.right && frames > 0;
        }
    };
    // Audio thread: the block of process_block without events, meter, previous slot or source
    // track when it is the still block of a built-in on the scratch pair (nothing to serve or
    // smooth); returns the frames written, or -1, having done nothing, when the block needs
    // process_block.
    int process_still_block(const still_block& b, bool blank_output);
    // The still block's instance run alone: when process_still_block would take the block, runs
    // the instance into to and returns true with the level stage left to the caller, which adds
    // gain x (0 + to) into the output pair (stores 0 + gain x to while it is blank). Otherwise
    // does nothing and returns false. The caller checks b.usable() and that to has both channels.
    // Defined in plugin_imp_still.h, inline where the track's slots are walked.
    inline bool run_still_instance(const still_block& b, audio_pair to, float& gain_left, float& gain_right);
    // Audio thread, between blocks: the slot's block would be a still block whose instance, fed
    // silence and no events, gives silence and stays as it is (a built-in with nothing left to
    // ring out, its mixer values holding): its track may leave such blocks out.
    bool at_rest(bool solo_active) const;
    // The block's events queued for the instance as the full block queues them (a pending all
    // notes off, the controller map, each event at its frame), so that a still run takes them;
    // end_block_events then passes on what the instance sent. A full block after it is told the
    // events are taken.
    void take_block_events(const event_map& events_in, int frames);
    void end_block_events(event_map& events_out) { end_queues(events_out); }
    // The block in full, with process_block's arguments, without trying the still block: for a
    // caller that tried it already, or whose block cannot be one. Given own_sum, an instrument
    // of one bus without input whose level stage is unity and that would store into a blank
    // output pair leaves the pair as it is and sets own_sum to its own output buffers, which
    // hold what the pair would hold (but for the sign of a zero) until its next block; a mono
    // bus is both sides, and a next slot would not find it in its second channel.
    [[gnu::noinline]] int run_full_block(transport_state* transport, int meter, bool solo_active,
                                         const audio_pair* source_track, plugin_imp* previous,
                                         audio_pair input_pair, audio_pair output_pair, int frames,
                                         const event_map& events_in, event_map& events_out,
                                         audio_pair scratch, bool blank_output, bool events_taken = false,
                                         audio_pair* own_sum = nullptr);
    // The smoothed Output B level the next slot reads; audio thread.
    float smoothed_output_b() const { return smooth_output_b; }
    const float* output_channel(int c) const
    {
        return c < 2 ? first_outputs[c] : output_pointers[std::size_t(c)];
    }

    // GUI thread: what the instance reported since the last call, for its editor page.
    bool take_display_update() { return display_dirty.exchange(false, std::memory_order_acq_rel); }
    // The last parameter the instance changed itself, or -1.
    int take_touched_parameter() { return touched_parameter.exchange(-1, std::memory_order_acq_rel); }

    // host_interface.
    int sample_rate() override;
    int block_size() override;
    bool output_connected(int bus) override;
    int event_count() override;
    const slot_event* next_event() override;
    int event_offset() override;
    void send_event(int offset, const slot_event* event) override;
    void request_all_notes_off() override;
    void program_changed() override;
    void update_display() override;
    void parameter_changed(int n, float value) override;

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

    // Settings and the application's services.
    bool option(int bit) const;
    void post(int kind) const;

    // The notes the slot sounds on a channel and key; any thread may read it.
    int sounding(int channel, int key) const
    {
        return hanging[channel & 15][key & 127].load(std::memory_order_relaxed);
    }

  private:
    struct remote_entry {
        int controller;
        int parameter;
    };

    // The audio buffers of an instance apart from a slot, with their shape: a load makes them
    // before it holds the track and allocate_buffers takes them under the hold.
    struct buffer_set {
        std::vector<std::vector<float>> inputs, outputs;
        std::vector<float*> input_pointers, output_pointers;
        std::vector<float> mix_left, mix_right;
        std::vector<int> output_bus_channels;
        int frames = 0;
        int input_bus_count = 0, output_bus_count = 0;
        int total_input_channels = 0, total_output_channels = 0;
        bool in_place = false;
    };
    // What a change of instance takes out of the slot while it holds the track; freed, closed and
    // released after the hold, when no block reaches them any more.
    struct taken_out {
        plugin_interface* plugin = nullptr;
        std::vector<parainfo> parameters;
        std::array<autopara, automation_count> automation;
        std::vector<int> input_routing, output_routing;
        buffer_set buffers;
    };

    void clear_automation();
    // Under the hold: the slot without its instance, as a block reads it (mixer settings reset
    // unless kept); the rest of the unload is finish_unload's.
    void take_out(taken_out& old, bool keep_settings);
    // After the hold: the slot's own state reset, the editor closed, the page disposed and the
    // instance released; with_programs, the programs and automation targets reset first.
    void finish_unload(taken_out& old, bool with_programs);
    static buffer_set make_buffers(plugin_interface& instance, int frames);
    // Exchanges the slot's buffers with the set's and points the block state at them.
    void swap_buffers(buffer_set& set);
    void handle_event(int offset, const midi_event& event);
    // Audio thread: recalls stored program i unless the instance is held elsewhere.
    void recall_in_block(int i);
    // Queues an event for the instance and marks the rest control it moves.
    void queue_for_instance(int offset, const slot_event& event);
    // The block's requests, taken at its start: controllers to rest, then note offs, in at most
    // the room the queues keep for them; note offs beyond it wait for the next block.
    void serve_requests(std::uint8_t requests);
    // The events the instance sent in the block, as MIDI for the next slot.
    void pass_instance_events(event_map& events_out);
    // The end of a block that ran the instance: its events passed on unless MIDI thru, both
    // queues emptied for the next block.
    void end_queues(event_map& events_out);

    // Audio buffers, sized by allocate_buffers.
    std::vector<std::vector<float>> input_buffers;
    std::vector<std::vector<float>> output_buffers;
    std::vector<float*> input_pointers;
    std::vector<float*> output_pointers;
    std::vector<float> mix_left, mix_right;
    std::vector<int> output_bus_channels;

    std::vector<remote_entry> remote_map;
    // Set by a load under the hold: the buffers it made for its instance, which allocate_buffers
    // takes when they fit.
    buffer_set* ready_buffers = nullptr;
    // Whether block_plugin is a built-in that may run in place: an instance's kind is its own for
    // life, so a fit check of the same instance needs no cast.
    bool block_plugin_builtin = false;
    // Which built-in block_plugin is, for its rest check: 0 neither, 1 the gain, 2 the filter.
    std::uint8_t block_plugin_kind = 0;
    // The lock a block holds while it reaches the instance (a hosted VST 2 effect's, see
    // plugin_vst::block_lock), null for an instance without one. Set with the instance, not with
    // the buffers: a recall in a block reaches a bypassed slot's instance too. While it is held
    // elsewhere the block's events, and the last program a recall in a block chose, wait here for
    // the first block that reaches the instance again; a bypass drops the events, a recall waits
    // until the slot is switched on.
    // Audio thread, and loads and unloads under the hold.
    lock* block_lock = nullptr;
    std::vector<midi_event> held_events;
    int held_recall = -1;
    vst_program_bridge vst_bridge;
    // Set with the instance, under the project lock.
    vst_program_hooks* vst_hooks = nullptr;
    std::atomic<bool> display_dirty{false};
    std::atomic<int> touched_parameter{-1};

    // Note ons passed to the instance and not yet released, per channel and key, up to 255 (a
    // count that high is a controller that never lets go); written by the audio thread only. In
    // bytes, as every one of the project's slots holds the table; last, so that it does not
    // stand between the fields every block reads.
    std::atomic<std::uint8_t> hanging[16][128] = {};
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::plugin_imp, 27)
TESSARO_ARCHIVE_CLASS(tessaro::plugin_imp::autopara, 0)
