// One of the 64 tracks: 8 slots, 128 clips, 128 track states, a playlist, a groove, a drum map and
// the player lock, with its mixing values and its MIDI and audio routing.
#pragma once

#include "core/model/active_slot_list.h"
#include "core/model/engine_link.h"
#include "core/model/made_on_use.h"
#include "core/model/midi_event.h"
#include "core/model/pattern_imp_track.h"
#include "core/model/published_clips.h"
#include "core/model/transport_state.h"
#include "core/plugins/shared_value.h"
#include "core/plugins/slot_hold.h"
#include "platform/archive.h"
#include "platform/lock.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class instance;
class project_imp;
class plugin_imp;
class slot_handle;
class pattern_imp;
class scene_imp;
class playlist_imp;
class groove;
class drummap;
class save_rollback;

// A slot's mixer values as track states store them.
struct slot_mix {
    float level = 2.0f;
    float pan = 0.5f;
    float input_b = 1.0f;
    float output_b = 1.0f;
    float input_a = 1.0f;
    bool mute = false;
    bool solo = false;
};

class track_imp : public track_link
{
  public:
    static constexpr int slot_count = 8;
    static constexpr int clip_count = 128;
    static constexpr int scene_count = 128;
    static constexpr int send_count = 3;
    // MIDI channel values of tracks: -2 Selected, -1 All, 0..15, 16 Off.
    static constexpr int channel_selected = -2;
    static constexpr int channel_all = -1;
    static constexpr int channel_off = 16;
    static constexpr int port_internal = 16;

    static std::unique_ptr<track_imp> create(instance* app, project_imp* project);
    track_imp(instance* app, project_imp* project);
    ~track_imp() override;
    track_imp(const track_imp&) = delete;
    track_imp& operator=(const track_imp&) = delete;

    instance* app;
    project_imp* project;
    // What a block reads of the track lies on the rest of this first line, which it reads for
    // the project, and on the four lines from work_in on. Here: the marks of the slot
    // lock's holders (see slot_lock), the routing a track step starts with, the pending state
    // recall and clip launch, and what the clip player's view of the track is made of. Written
    // by the GUI and the editors, read by the engine once per block. A shared_value field is one
    // a project at rest must see change.
    std::atomic<int> slot_holders{0};
    relaxed<std::int32_t> merge_track{-1};
    relaxed<std::int32_t> partner_offset{0};
    shared_value<std::int32_t> pending_scene{-1};
    shared_value<std::int32_t> pending_launch{-1};
    relaxed<std::int32_t> current_clip{0};
    // -1 Automatic, 0 Standard, 1 Playlist, 2 Always.
    relaxed<std::int32_t> clip_mode{-1};
    // Counts the times an editor left the player lock (player_guard): the clip player trusts
    // what it learnt of the clips and the playlist only while this stays the same.
    std::atomic<unsigned> player_edits{0};
    // Counts writes to the clips' on-flags and swaps of clips (see clip_switch).
    std::atomic<unsigned> clip_switch_writes{0};
    shared_value<bool> chain{false};
    // Set under live_lock while live_queue holds events: the engine takes the lock only then.
    // Setting it counts as a shared change.
    std::atomic<bool> live_waiting{false};
    shared_value<bool> flush_notes{false};
    shared_value<bool> solo{false};

    // Guards the clips and the playlist against the clip player, which the block engine adds.
    std::unique_ptr<tessaro::lock> player_lock_;
    // Guards the slots' instances and the list of running slots against the track's block, which
    // takes no lock but skips the track while it is held: a slot load or unload holds it, not the
    // project lock, so the other tracks play on. Taken after the project lock. Its marks are
    // slot_holders.
    std::unique_ptr<slot_hold> slot_lock;
    // Emptied when the archive body is written or read; the file operations set it afterwards.
    mutable std::wstring file_path;
    std::wstring name;
    std::wstring info;
    wide_set keywords;
    // The track's number while an archive is read into it; -1 at construction.
    int index = -1;

    std::unique_ptr<tessaro::groove> groove;
    std::unique_ptr<drummap> drum_map;
    relaxed<std::int32_t> selected_slot{0};

    int render_format = 0;
    std::vector<unsigned char> render_buffer;
    int render_block_frames = 0;
    std::uint64_t render_bytes_written = 0;
    std::uint64_t render_total_frames = 0;
    std::uint64_t render_frames_written = 0;
    int render_frame_bytes = 0;

    // Owning handles: swapping two slots swaps the handles, so a slot keeps reaching its own.
    std::vector<std::unique_ptr<slot_handle>> slots;
    // A track state is made when first asked for through scene (); the engine finds null for one
    // never made, which is one never stored.
    made_on_use<scene_imp, scene_count> scenes;
    std::vector<std::unique_ptr<pattern_imp>> clips;
    std::unique_ptr<playlist_imp> playlist;
    clip_publisher clips_published;
    // player_guard holds of the thread that holds the lock: only the outermost publishes. Due: a
    // copy is to be made (for a change, or a look at the settings written without the lock).
    int player_guards_held = 0;
    bool publish_due = false;
    // Open publish_scopes, counted under the player lock: publishing waits for the last to end.
    int publish_holds = 0;
    int editor_mode = 0;
    std::unique_ptr<tessaro::lock> live_lock;

    // The rest of what a block reads, on four lines of their own: the work buffers, the mix and
    // the input side, the engine link, the sends and the running slots.
    // Engine state, changed only by prepare_for_engine under the project lock.
    alignas(64) std::vector<float> work_in[2];
    std::vector<float> work_out[2];
    std::FILE* render_file = nullptr;
    // Mixing and routing: written by the GUI; the smoothed values by the engine.
    std::array<relaxed<std::int32_t>, send_count> send_targets;
    shared_value<float> volume{2.0f};
    shared_value<float> pan{0.5f};
    float volume_now = 2.0f;
    float pan_now = 0.5f;
    float master_now_left = 1.0f;
    float master_now_right = 1.0f;
    float denormal = 1.1920929e-07f;
    relaxed<float> fade_coefficient{0.002f};
    relaxed<float> fade_keep{0.998f};
    float master_coefficient = 0.002f;
    float master_keep = 0.998f;
    int output_left = -1;
    int output_right = -1;
    float master_target_left = 1.0f;
    float master_target_right = 1.0f;
    int input_left = -1;
    int input_right = -1;
    relaxed<std::int32_t> midi_output_port{-1};
    shared_value<bool> active{false};
    shared_value<bool> mute{false};
    relaxed<bool> sends_post{true};
    relaxed<bool> send_thru{false};
    // The block engine's state: the clip player and the block's event maps.
    track_engine_link engine;
    std::array<shared_value<float>, send_count> send_levels;
    float sends_now[send_count] = {};
    // The running slots (engine state, as the work buffers): the slot numbers and the first two
    // instances end the fourth line.
    active_slot_list active_slots;
    static_assert(active_slot_list::capacity >= slot_count);

    // Read when MIDI arrives, a state is recalled or a clip launched, and by the run list.
    relaxed<std::int32_t> midi_input_port{-1};
    relaxed<std::int32_t> input_channel{-1};
    relaxed<std::int32_t> recall_channel{-1};
    relaxed<std::int32_t> current_scene{0};
    relaxed<std::int32_t> pending_velocity{0};
    relaxed<std::int32_t> last_launched{-1};
    relaxed<std::int32_t> audio_input_port{-1};
    relaxed<std::int32_t> audio_output_port{0};
    relaxed<bool> on{true};
    relaxed<bool> chain_slots{true};
    relaxed<bool> play_only_selected_clip{true};
    relaxed<bool> lock_clip_remote_{false};
    relaxed<bool> exclude_from_global_state{false};
    // Set by a block that recorded into an empty clip: the GUI tick updates the note table.
    relaxed<bool> note_table_dirty{false};
    bool fed = false;
    bool show_sends = false;
    float fade_inertia = 0.0f;
    // The groove whose name and info a recall in a block left for the GUI thread; null for none.
    std::atomic<const tessaro::groove*> recalled_groove{nullptr};
    std::vector<midi_event> live_queue;
    // Notes the MIDI output holds, by channel and key: read only with MIDI output, kept last.
    std::int32_t hanging_notes[16][128] = {};

    // Life.
    void reset(bool keep, bool flag);
    void apply_settings();
    bool is_used() const;
    void set_name(const std::wstring& s);
    void set_info(const std::wstring& s);
    void set_fade_inertia(float x);
    void init_fade_inertia(float x);

    // Slots.
    plugin_imp& slot(int n);
    plugin_imp& selected_slot_ref();
    void select_slot(int n);
    int first_free_slot() const;
    bool has_plugins() const;
    void swap_slots(int a, int b);
    // Exchanges slot n of this track with slot m of other (the caller holds the project lock).
    bool swap_slot_with(int n, track_imp& other, int m);
    void update_slot_chain();

    // Clips.
    pattern_imp& clip(int n);
    const pattern_imp& clip(int n) const;
    pattern_imp& current_clip_ref();
    void set_current_clip(int n);
    void select_clip(int n);
    bool has_clips() const;
    void swap_clips(int a, int b);
    void copy_clip(int a, int b);
    void clips_changed();
    // Any thread but the audio thread, after an edit of the states' remote notes or the clips'
    // remote settings or emptiness: the engine's note table is built again and handed over.
    void update_note_table();

    // Track states. Not the audio thread: scene makes the state when it was not made yet.
    scene_imp& scene(int n);
    void select_scene(int n, bool recall);
    void swap_scenes(int a, int b);
    bool has_scenes() const;
    // Engine: clears the pending state only when it is still n.
    bool clear_pending_scene(int n) { return pending_scene.replace(n, -1); }

    void set_clip_editor_mode(int m);
    void set_sample_rate(double r);
    void update_block_size();
    void set_block_size(int frames);
    void idle_plugins();
    void all_notes_off();
    // Every slot's instance back at rest on the channels it was played on, as a request each
    // slot's next block serves (see plugin_imp::request_controller_reset).
    void reset_controllers();
    // GUI thread: the name and info of a groove that a state recall in a block set.
    void copy_recalled_groove_texts();
    // Audio thread too: asks for the project's finish_recalls on a thread that may build.
    void request_finish_recalls();
    void queue_live_event(const midi_event& e);
    void reduce_drummap(bool all);
    bool outputs_to_master() const;
    void prepare_render(std::FILE* file, int block_frames, int format, std::uint64_t total_frames);

    // The track's three send targets and every slot output route that names a track.
    void for_each_target(const std::function<void(int)>& f) const;
    // Rewrites every track reference of the routing (send targets and slot output routes).
    void map_routing(const std::function<int(int)>& f);
    // Largest playlist part start plus clip length, 0 without parts.
    long long playlist_end() const;
    // Runs the clip player's refresh under the player lock.
    void refresh_player_locked();

    // Slot values the track states, the files and the pages reach through the track.
    slot_mix get_slot_mix(int n) const;
    void set_slot_mix(int n, const slot_mix& m);
    int slot_program(int n) const;
    void recall_slot_program(int n, int program);
    std::wstring slot_file_path(int n) const;
    std::wstring slot_program_path(int n) const;
    std::wstring slot_plugin_name(int n) const;

    // Runs under the project lock when the run list is rebuilt: the active slots, the resolved
    // channels and the work buffers for the block engine.
    bool prepare_for_engine(int block_size);
    // Under the slot lock after a slot's instance changed: the running slots again. False when
    // the change reaches beyond the track (it would start or stop running, or a slot's output
    // names a track): the caller then rebuilds the track order under the project lock.
    bool prepare_slots_for_engine(int block_size);
    // The slots that run in blocks, in slot order; true when one of them routes its output to a
    // track.
    bool collect_active_slots(int block_size);
    // Whether the track runs in blocks: on, with a running slot, a feeding track or an input.
    bool runs_in_blocks() const;
    // Audio thread, inside a marked block: slot_lock's held (), read on the track's first line.
    bool slots_held() const { return slot_holders.load(std::memory_order_seq_cst) != 0; }

    write_result save_file(const std::wstring& path);
    // A file that does not read whole leaves the track as it was; newer, when given, tells whether
    // it was refused as written by a newer version of the program.
    bool load_file(const std::wstring& path, bool* newer = nullptr);
    // What writing the track's body changes, held back for a file save: the paths of the track, its
    // groove, drum map, slots and their programs, and its clips' histories.
    void hold_for_save(save_rollback& held);

    // track_link, for the clips and the playlist.
    lock& player_lock() override { return *player_lock_; }
    void refresh_player() override;
    void set_clips_changed() override;
    void set_clips_changed_in_block() override;
    void player_lock_leaving() override { player_edits.fetch_add(1, std::memory_order_release); }
    void player_entered() override { ++player_guards_held; }
    void player_changed(const void* what) override;
    void hold_publishing() override;
    void release_publishing() override;
    void clip_recorded() override { clips_published.fall_behind(); }
    // Under the player lock, off the audio thread: copies what the clip player reads for the
    // blocks that find the next edit holding the lock.
    void publish_clips();
    // After a page wrote clip switches: the copy takes them (the blocks otherwise wait for the
    // next edit to copy them before they play from it).
    void clip_switches_written();
    bool lock_clip_remote() const override { return lock_clip_remote_; }
    bool project_recording() const override;
    void update_song_length() override;

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

  private:
    void create_slots();
    void reset_slots(bool keep, bool flag);
    bool has_content() const;
    // Archive body after the content flag; a track equal to a reset one is stored without it.
    bool stored_in_full() const;
    std::string reset_body_text() const;
    void save_body(oarchive& ar) const;
    void post(int kind) const;
    bool ctrl_held() const;
    void detach_render();
    void reset_values();
    void load_body(iarchive& ar, unsigned version);
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::track_imp, 27)
