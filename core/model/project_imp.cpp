#include "core/model/project_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/snapshot_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_vst_environment.h"
#include "core/plugins/slot_services.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessaro
{

std::unique_ptr<slot_services> make_slot_services(project_imp& project);

void project_surface::reset()
{
    remote_channel = 0;
    for (auto& n : note)
        n = -1;
}

void project_imp::create(instance* app, std::unique_ptr<project_imp>& handle)
{
    handle = std::make_unique<project_imp>(app);
}

project_imp::project_imp(instance* app)
    : app(app), slot_services_(make_slot_services(*this)), defaults(std::make_unique<project_defaults>()),
      surface(std::make_unique<project_surface>()), project_lock(std::make_unique<tessaro::lock>()),
      port_events(track_count)
{
    remote_note_table.fill(-1);
    tracks.reserve(track_count);
    for (int i = 0; i < track_count; ++i)
        tracks.push_back(track_imp::create(app, this));
    rebuild_track_index();
    master_left = 1.0f;
    master_right = 1.0f;
    request_defaults();
    current_track_index = 0;
    legacy_remote_channel = -1;
    pending_snapshot = -1;
    playlist_zoom = 16;
    note_velocity = 100;
    clip_individual_view = true;
    audition = true;
    editor_toolbar = false;
    rebuild_remote_table = true;
}

project_imp::~project_imp()
{
    // The tracks' slots release their plug-ins through the loader, which outlives the project.
    tracks.clear();
    snapshots.clear();
    controller_listener = nullptr;
    // render_file belongs to the render page, which closes it.
}

void project_imp::create_snapshots()
{
    snapshots.clear();
    snapshots.reserve(snapshot_count);
    for (int i = 0; i < snapshot_count; ++i)
        snapshots.push_back(snapshot_imp::create(app, this));
}

void project_imp::post(int kind) const
{
    if (app && app->imp)
        app->imp->post_change(kind);
}

bool project_imp::ctrl_held() const
{
    return app && app->imp && app->imp->ctrl_held();
}

transport_state* project_imp::transport() const
{
    return app && app->imp ? app->imp->transport.get() : nullptr;
}

void project_imp::request_defaults()
{
    request_tempo(120.0);
    request_position(0.0);
    request_loop_start(0);
    set_loop_length(4);
    set_loop(false);
}

void project_imp::reset(bool flag)
{
    // Under the project lock, as a load: blocks read the tracks and snapshots it rewrites.
    lock_scope hold(*project_lock);
    // The reset project is a new one: no save may write it over the file it came from.
    file_path.clear();
    name.clear();
    info.clear();
    notes.clear();
    keywords.clear();
    clip_switch = true;
    current_track_index = 0;
    first_visible_track = 0;
    current_snapshot = 0;
    for (auto& t : tracks)
        t->reset(false, flag);
    for (auto& s : snapshots)
        s->reset();
    master_left = 1.0f;
    master_right = 1.0f;
    if (!host_sync)
        request_defaults();
    legacy_remote_channel = -1;
    playlist_zoom = 16;
    note_velocity = 100;
    clip_individual_view = true;
    audition = true;
    editor_toolbar = false;
    rebuild_remote_table = true;
    playlist_scroll = 0;
    surface->reset();
    host_was_playing = false;
    post(change_project);
    post(change_files);
    post(change_librarian);
}

track_imp& project_imp::current_track()
{
    return track_at(current_track_index);
}

track_imp& project_imp::track_at(int n)
{
    if (n < 0 || n >= track_count)
        throw std::out_of_range("track index");
    return *tracks[std::size_t(n)];
}

snapshot_imp& project_imp::snapshot_at(int n)
{
    if (n < 0 || n >= int(snapshots.size()))
        throw std::out_of_range("global state index");
    return *snapshots[std::size_t(n)];
}

int project_imp::index_of(const track_imp& track) const
{
    auto it = track_index.find(&track);
    return it == track_index.end() ? -1 : it->second;
}

std::wstring project_imp::current_file_path(int kind)
{
    switch (kind) {
    case 0:
        return file_path;
    case 1:
        return current_track().file_path;
    case 2:
        return current_track().slot_file_path(current_track().selected_slot);
    case 3:
        return current_track().slot_program_path(current_track().selected_slot);
    case 4:
        return current_track().current_clip_ref().path;
    case 5:
        return current_track().slot_plugin_name(current_track().selected_slot);
    default:
        return {};
    }
}

void project_imp::select_track(int n)
{
    if (n < 0 || n >= track_count)
        return;
    track_imp& previous = current_track();
    if (previous.input_channel == track_imp::channel_selected)
        previous.all_notes_off();
    if (previous.recall_channel == track_imp::channel_selected)
        previous.refresh_player_locked();
    current_track_index = n;
    for (int kind : {change_track, change_slot, change_program, change_clip, change_clip_editor,
                     change_playlist, change_states})
        post(kind);
}

void project_imp::select_track_or_empty(int n)
{
    if (n >= 0) {
        select_track(n);
        return;
    }
    for (int i = current_track_index; i < track_count; ++i)
        if (!track_at(i).is_used()) {
            select_track(i);
            return;
        }
    for (int i = 0; i < track_count; ++i)
        if (!track_at(i).is_used()) {
            select_track(i);
            return;
        }
}

void project_imp::select_snapshot(int n, bool recall)
{
    if (n < 0 || n >= snapshot_count)
        return;
    current_snapshot = n;
    if (recall)
        pending_snapshot = n;
    post(change_states);
}

void project_imp::swap_snapshots(int a, int b)
{
    if (a < 0 || b < 0 || a >= int(snapshots.size()) || b >= int(snapshots.size()))
        return;
    std::swap(snapshots[std::size_t(a)], snapshots[std::size_t(b)]);
    current_snapshot = b;
    pending_snapshot = b;
    rebuild_remote_table = true;
    post(change_states);
}

namespace
{
float clamp_level(float x)
{
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
}
} // namespace

// A level that is not a number is refused: the level stays as it was.
void project_imp::set_master_left(float x)
{
    if (std::isfinite(x))
        master_left = clamp_level(x);
}

void project_imp::set_master_right(float x)
{
    if (std::isfinite(x))
        master_right = clamp_level(x);
}

void project_imp::apply_settings_to_tracks()
{
    for (auto& t : tracks)
        t->apply_settings();
}

void project_imp::toggle_record()
{
    const bool now = !recording;
    if (!now)
        recording = false;
    if (now && app && app->imp && app->imp->settings) {
        const int bars = app->imp->settings->imp->record_bars;
        if (bars >= 1) {
            pattern_imp& clip = current_track().current_clip_ref();
            const long long wanted = static_cast<long long>(bars) * pattern_imp::ticks_per_bar;
            if (clip.length < wanted && wanted <= 0x7FFFFFFF)
                clip.set_length(int(wanted));
        }
    }
    // The recorder writes a clip's events and held notes on the audio thread, in a block's
    // clip pass under the track's player lock, and only while recording is on. Holding that
    // lock once per track after the flag is off lets a pass that began recording finish;
    // from then on the clips are read here without the lock and only those with something to
    // change take it, instead of every clip of every track taking it in turn. The hold also
    // copies what was recorded for the blocks that find the next edit holding the lock.
    if (!now)
        for (auto& t : tracks)
            player_guard guard(t.get(), t.get());
    for (auto& t : tracks)
        for (int i = 0; i < track_imp::clip_count; ++i)
            if (t->clip(i).recording_change_needed())
                t->clip(i).set_recording(now);
            else
                post(change_clip_editor);
    if (now) {
        // Released: the engine's first recorded event comes after the reads above.
        recording.store_release(true);
        current_track().current_clip_ref().prepare_recording();
    }
}

void project_imp::record_drop()
{
    if (!recording)
        return;
    current_track().current_clip_ref().delete_selected(false);
    post(change_clip_editor);
}

// ---- edits under the project lock ----

void project_imp::swap_tracks(int a, int b)
{
    if (a < 0 || b < 0 || a >= track_count || b >= track_count)
        return;
    {
        lock_scope guard(*project_lock);
        std::swap(tracks[std::size_t(a)], tracks[std::size_t(b)]);
        if (!ctrl_held()) {
            auto exchange = [a, b](int v) { return v == a ? b : v == b ? a : v; };
            for (auto& t : tracks)
                t->map_routing(exchange);
        }
        rebuild_track_order();
    }
    rebuild_track_index();
    select_track(a);
}

void project_imp::swap_slot_between_tracks(int n, int t)
{
    if (t < 0 || t >= track_count)
        return;
    {
        lock_scope guard(*project_lock);
        track_imp& source = current_track();
        track_imp& target = track_at(t);
        if (!source.swap_slot_with(n, target, target.selected_slot))
            return;
        rebuild_track_order();
    }
    refresh_playback();
    select_track(t);
}

void project_imp::rebuild_track_index()
{
    track_index.clear();
    for (int i = 0; i < int(tracks.size()); ++i)
        track_index[tracks[std::size_t(i)].get()] = i;
}

// ---- other operations ----

void project_imp::update_song_length()
{
    long long end = 0;
    for (auto& t : tracks)
        end = std::max(end, t->playlist_end());
    song_end = int(std::min<long long>(end, 0x7FFFFFFF));
}

void project_imp::refresh_playback()
{
    for (auto& t : tracks) {
        t->all_notes_off();
        t->refresh_player_locked();
    }
}

void project_imp::set_sample_rate(double rate)
{
    for (auto& t : tracks)
        t->set_sample_rate(rate);
}

void project_imp::update_block_size()
{
    for (auto& t : tracks)
        t->update_block_size();
}

void project_imp::set_block_size(int frames)
{
    for (auto& t : tracks)
        t->set_block_size(frames);
}

void project_imp::idle_plugins()
{
    // The slots are walked only when some effect asked for the pass since the last.
    if (plugin_vst_environment::of(app).take_idle_request())
        for (auto& t : tracks)
            t->idle_plugins();
    // The recorder takes its nodes from the clip it records into; they are given here,
    // off the audio thread, and given again as they are used.
    if (recording)
        current_track().current_clip_ref().prepare_recording();
}

void project_imp::set_controller_listener(std::function<bool(const midi_event&)> f)
{
    lock_scope guard(*project_lock);
    controller_listener = std::move(f);
}

double project_imp::next_tempo() const
{
    const transport_state* tr = transport();
    if (!tr || (pending_transport_requests() & bit_tempo) || !(tr->tempo > 0.0))
        return double(tempo_request);
    return double(tr->tempo);
}

void project_imp::begin_render(std::FILE* file, int format, int block_frames, double rate,
                               std::uint64_t total_frames)
{
    if (file) {
        render_format = std::clamp(format, 0, 4);
        render_block_frames = std::max(block_frames, 1);
        render_frame_bytes = render_format == 0 ? 8 : 2 * render_format;
        render_buffer.assign(std::size_t(render_block_frames) * std::size_t(render_frame_bytes), 0);
    }
    render_file = nullptr;
    render_bytes_written = 0;
    render_frames_written = 0;
    render_total_frames = total_frames;
    if (app && app->imp) {
        app->imp->close_midi();
        app->imp->stop_audio();
    }
    // The render plays at the tempo asked for last; the loop requests wait for its end.
    const double tempo = next_tempo();
    const std::uint32_t held = take_transport_requests();
    render_loop.requests = held & (bit_loop_on | bit_loop_off | bit_loop_start | bit_loop_length);
    rendering = true;
    rebuild_track_order();
    host_sync = false;
    transport_state* tr = transport();
    if (tr) {
        render_loop.on = tr->loop_on;
        render_loop.start = tr->loop_start;
        render_loop.length = tr->loop_length;
        tr->tempo = tempo;
    }
    // What sounded or moved before does not reach the file: every note ends and every controller
    // comes to rest in a block of its own, then each plug-in restarts at the render's block size
    // and rate, as on a change of either, and the players' draws start over. The plug-ins get both
    // whether or not a device ran before, so that a render sounds the same either way.
    end_notes_before_render();
    render_rate = int(rate);
    set_block_size(render_block_frames);
    set_sample_rate(rate);
    for (auto& t : tracks)
        t->engine.restart_draws();
    if (tr) {
        tr->sample_rate = rate;
        tr->playing = true;
        tr->jump_to(0.0);
        tr->loop_on = false;
        tr->clip_position = 0.0;
        tr->host_recording = false;
        tr->changed = false;
        tr->block_frames = render_block_frames;
    }
    render_file = file;
}

void project_imp::end_notes_before_render()
{
    refresh_playback();
    for (auto& t : tracks)
        t->reset_controllers();
    transport_state* tr = transport();
    if (!tr)
        return;
    tr->playing = false;
    tr->changed = true;
    const int frames = std::max(render_block_frames, 1);
    std::vector<float> left(std::size_t(frames), 0.0f), right(std::size_t(frames), 0.0f);
    float* outputs[2] = {left.data(), right.data()};
    process_block(nullptr, 2, outputs, frames);
    // Nothing the block asked for carries into the render.
    take_transport_requests();
}

void project_imp::end_render()
{
    render_buffer.clear();
    render_buffer.shrink_to_fit();
    rendering = false;
    render_rate = 0;
    if (app && app->imp) {
        set_sample_rate(app->imp->audio_sample_rate());
        // Without a device the plug-ins keep the render's block size: none is known that fits better.
        if (const int frames = app->imp->audio_block_size(); frames > 0)
            set_block_size(frames);
    }
    set_playing(false);
    request_position(0.0);
    // What the song left moved does not carry into live play: the next block, which ends the
    // render's notes with the stop, puts the controllers at rest.
    for (auto& t : tracks)
        t->reset_controllers();
    if (transport_state* tr = transport()) {
        tr->playing = false;
        tr->jump_to(0.0);
        tr->clip_position = 0.0;
        tr->loop_on = render_loop.on;
        tr->loop_start = render_loop.start;
        tr->loop_length = render_loop.length;
        tr->changed = true;
    }
    update_requests(0, render_loop.requests);
    render_loop.requests = 0;
    rebuild_track_order();
    if (app && app->imp) {
        app->imp->open_midi();
        app->imp->run_audio();
    }
}

} // namespace tessaro
