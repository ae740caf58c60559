// The open project: 64 tracks, 128 global states, the defaults for new global states, the remote
// surface, the transport requests the pages leave for the engine, the render state and the project lock.
#pragma once

#include "core/model/engine_link.h"
#include "core/model/midi_event.h"
#include "core/model/transport_state.h"
#include "core/plugins/slot_hold.h"
#include "platform/archive.h"
#include "platform/lock.h"
#include "platform/timer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class instance;
class save_rollback;
class track_imp;
class snapshot_imp;
class slot_services;

// Seeds the launch mode and recall flags of a global state at its first capture.
class project_defaults
{
  public:
    std::wstring text_1;
    std::wstring text_2;
    std::wstring text_3;
    int launch_default = 0;
    bool recall_master = false;
    bool recall_tracks = true;
    bool recall_slots = false;
    bool recall_programs = false;
    bool recall_clips = false;
    bool recall_grooves = false;
    bool indirect = false;

    void reset() { *this = project_defaults(); }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
};

// The remote MIDI channel and the notes of the eight transport functions. The GUI writes them,
// the engine reads them every block.
class project_surface
{
  public:
    static constexpr int note_count = 9;
    enum notes : int {
        loop_note = 0,
        clip_note,
        start_stop_note,
        record_note,
        record_drop_note,
        rewind_note,
        backward_note,
        forward_note,
        spare_note,
    };

    std::wstring text_1;
    std::wstring text_2;
    std::wstring text_3;
    // -1 all channels, 0..15 one channel, 16 off.
    relaxed<std::int32_t> remote_channel{0};
    std::array<relaxed<std::int32_t>, note_count> note;

    project_surface() { reset(); }
    void reset();

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
};

class project_imp
{
  public:
    static constexpr int track_count = 64;
    static constexpr int snapshot_count = 128;

    // Transport request bits: the pages set a value and its bit, the engine takes all bits at once.
    enum request_bits : std::uint32_t {
        bit_host_sync = 0x1,
        bit_tempo = 0x2,
        bit_start = 0x4,
        bit_stop = 0x8,
        bit_loop_on = 0x10,
        bit_loop_off = 0x20,
        bit_position = 0x40,
        bit_loop_start = 0x80,
        bit_loop_length = 0x100,
        // Set with a loaded position: a stop taken with it does not rewind, since it is the
        // load's own stop and not the musician's.
        bit_keep_position = 0x200,
    };

    // Creates the project into the holder, with its lock, defaults, surface and 64 tracks.
    static void create(instance* app, std::unique_ptr<project_imp>& handle);
    explicit project_imp(instance* app);
    ~project_imp();
    project_imp(const project_imp&) = delete;
    project_imp& operator=(const project_imp&) = delete;

    instance* app;
    // What the slots reach outside themselves: the loader, the project lock, the audio device.
    std::unique_ptr<slot_services> slot_services_;
    mutable std::wstring file_path;
    std::wstring name;
    std::wstring info;
    std::wstring notes;
    wide_set keywords;
    std::unique_ptr<project_defaults> defaults;
    std::unique_ptr<project_surface> surface;
    std::vector<std::unique_ptr<track_imp>> tracks;
    // "Clip On/Off": clips play only while it is on.
    relaxed<bool> clip_switch{true};
    bool reserved_flag = true;
    relaxed<std::int32_t> current_track_index{0};
    // Written by the track bar, read by the engine to feed the strip meters.
    relaxed<std::int32_t> first_visible_track{0};
    std::vector<std::unique_ptr<snapshot_imp>> snapshots;
    relaxed<std::int32_t> current_snapshot{0};
    int legacy_remote_channel = -1;
    std::map<const track_imp*, int> track_index;
    std::unique_ptr<tessaro::lock> project_lock;
    // Marks the part of each block that reaches the tracks' slots; their slot holds wait it out.
    block_gate slot_gate;
    // The tracks the engine runs each block, in index order; rebuilt under the project lock.
    std::vector<std::pair<track_imp*, int>> run_list;
    // Per track, the MIDI output of its last run.
    std::vector<std::multimap<int, midi_event>> port_events;
    // Note number -> global state whose remote note it is, -1 none.
    std::array<std::int32_t, 128> remote_note_table{};

    relaxed<bool> host_sync{false};
    relaxed<bool> host_sync_request{false};
    relaxed<bool> play_request{false};
    relaxed<bool> loop_request{false};
    relaxed<double> tempo_request{120.0};
    relaxed<double> position_request{0.0};
    relaxed<std::int32_t> loop_start{0};
    relaxed<std::int32_t> loop_length{4};
    relaxed<std::int32_t> song_end{0};
    int playlist_scroll = 0;
    int playlist_zoom = 16;
    int note_velocity = 100;
    bool view_flag = false;
    bool clip_individual_view = true;
    bool audition = true;
    bool editor_toolbar = false;
    relaxed<float> master_left{1.0f};
    relaxed<float> master_right{1.0f};
    relaxed<bool> rebuild_remote_table{true};
    relaxed<bool> remote_in_use{false};
    relaxed<bool> post_param_change{false};
    relaxed<std::int32_t> pending_snapshot{-1};
    relaxed<bool> recording{false};
    bool host_was_playing = false;
    relaxed<bool> rendering{false};
    // Set by the plug-in build, whose output buffers are the host's and may hold anything at each
    // block: every channel no track writes is then cleared in every block. The standalone drivers
    // own their buffers and leave it unset, so a channel left silent is cleared once.
    bool outputs_overwritten = false;
    // Parameter learn: called by the engine with each incoming controller change until it returns true.
    std::function<bool(const midi_event&)> controller_listener;
    std::FILE* render_file = nullptr;
    int render_format = 0;
    std::vector<unsigned char> render_buffer;
    int render_block_frames = 0;
    // The rate the plug-ins run at while a render runs, 0 outside one: what a slot answers a
    // plug-in that asks for the rate.
    relaxed<int> render_rate{0};
    // 64 bits: long renders pass 4 GiB of data.
    std::uint64_t render_bytes_written = 0;
    std::uint64_t render_total_frames = 0;
    std::uint64_t render_frames_written = 0;
    int render_frame_bytes = 0;
    // The transport's loop as a render found it, and the loop requests it held back: restored and
    // asked for again when it ends.
    struct render_loop_state {
        bool on = false;
        double start = 0.0;
        double length = 4.0;
        std::uint32_t requests = 0;
    } render_loop;
    // Set while the librarian reads a project for its index: slots create no plug-ins, song requests wait.
    relaxed<bool> indexing{false};
    // Set while a track file is read only for its clips: slots create no plug-ins.
    relaxed<bool> clips_only_load{false};
    // Set while the plug-in build reads the host's session in place of the project: host sync
    // comes back as it was saved, and a song saved while playing waits for a start.
    bool session_load = false;
    double clock_time = 0.0;
    tessaro::timer block_timer;
    // The block engine's state: its MIDI input and the block's event maps.
    project_engine_link engine;

    // Construction and life.
    void create_snapshots();
    slot_services* services() const { return slot_services_.get(); }
    void reset(bool flag);

    // Access. Indexes outside 0..63 and 0..127 throw std::out_of_range.
    track_imp& current_track();
    track_imp& track_at(int n);
    snapshot_imp& snapshot_at(int n);
    int index_of(const track_imp& track) const;
    // Path of the selected object of a librarian kind: 0 project, 1 track, 2 slot, 3 program,
    // 4 clip, 5 the selected slot's plug-in file.
    std::wstring current_file_path(int kind);
    void select_track(int n);
    // n < 0: the first free track from the current one on, then from 0; nothing when none is free.
    void select_track_or_empty(int n);
    void select_snapshot(int n, bool recall);
    void swap_snapshots(int a, int b);
    void set_master_left(float x);
    void set_master_right(float x);
    void apply_settings_to_tracks();

    // Transport requests: any thread, no lock. Each value is published before its bit.
    void set_playing(bool v);
    void set_loop(bool v);
    void set_loop_length(int n);
    void request_tempo(double bpm);
    void request_position(double quarters);
    // The position a load brings back: the stops pending with it leave it standing.
    void request_loaded_position(double quarters);
    void request_loop_start(int quarters);
    void request_host_sync(bool v);
    // Engine: takes every pending bit at once; a bit set afterwards waits for the next block.
    std::uint32_t take_transport_requests();
    std::uint32_t pending_transport_requests() const;
    // Drops every pending request.
    void drop_transport_requests();
    // Engine: clears the pending global state only when it is still n, so a newer request survives.
    bool clear_pending_snapshot(int n);
    void toggle_record();
    void record_drop();

    // Edits under the project lock.
    void swap_tracks(int a, int b);
    void swap_slot_between_tracks(int n, int t);
    void rebuild_track_order_locked();
    // The caller holds the project lock.
    void rebuild_track_order();
    // Frames of the engine's blocks: the render's while it runs, else the audio driver's (before any
    // driver ran, those of the render that prepared the tracks).
    int engine_block_size() const;
    void rebuild_track_index();

    // Other operations.
    void update_song_length();
    void refresh_playback();
    void set_sample_rate(double rate);
    void update_block_size();
    void set_block_size(int frames);
    void idle_plugins();
    // GUI thread, every tick: what state recalls and recordings in the engine's blocks left to
    // the GUI thread (groove texts, note tables).
    void finish_recalls();
    void set_controller_listener(std::function<bool(const midi_event&)> f);
    // The tempo a block would play at next: a requested one the engine has not applied yet, else
    // the transport's.
    double next_tempo() const;
    void begin_render(std::FILE* file, int format, int block_frames, double rate, std::uint64_t total_frames);
    void end_render();

    // One block of audio and MIDI through the attached block engine; silence without one.
    void process_block(float** inputs, int output_count, float** outputs, int frames);

    // Files: true on success. A file that does not read whole as a project leaves the project,
    // its path and its plug-ins untouched.
    // Takes a copy of the path: a caller may pass the project's own path field.
    write_result save_file(std::wstring path);
    bool load_file(const std::wstring& path);
    // The same with the file's content already read; checked when reads_as_project said yes.
    bool load_file(const std::wstring& path, const std::string& bytes, bool checked = false,
                   bool session = false);
    // Whether the bytes read whole as a project, read into a project of their own; newer, when
    // given, tells whether they were refused as written by a newer version of the program.
    static bool reads_as_project(const std::string& bytes, bool* newer = nullptr);
    // The bytes a project file of it holds, as a copy (the host's session): unlike a save it
    // changes nothing, so the project and what it holds keep their files and the clips their undo
    // histories. Throws when the archive cannot be written. The caller keeps edits out meanwhile.
    std::string archive_copy();
    // The same bytes with what follows the running transport written as the project asks for it:
    // the position, whether it plays, and the tempo and loop switch a host drives. Two copies of a
    // rack that nobody changed compare equal however the host played meanwhile. Throws as
    // archive_copy does; the caller keeps edits out meanwhile.
    std::string rack_copy();

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

    void post(int kind) const;
    // The application's transport record; null without an application.
    transport_state* transport() const;

  private:
    void update_requests(std::uint32_t clear, std::uint32_t set);
    // Render start: all notes off, controllers at rest and players reset, delivered by one
    // silent block with the transport stopped.
    void end_notes_before_render();
    void request_defaults();
    bool ctrl_held() const;
    // What writing the project's body changes: its path and what its tracks hold back.
    void hold_for_save(save_rollback& held);

    // Pending bits; set with fetch-or by any thread, taken with exchange by the engine.
    std::atomic<std::uint32_t> transport_requests{0};
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::project_defaults, 0)
TESSARO_ARCHIVE_CLASS(tessaro::project_surface, 0)
TESSARO_ARCHIVE_CLASS(tessaro::project_imp, 27)
