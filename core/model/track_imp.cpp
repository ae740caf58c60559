/*
 * Holds one track's model: its clips, playlist, track states, groove, drum map, slots and render
 * target, with the locks the player and live input use. Edits that change what the player reads
 * take a player_guard and call refresh_player, and the note table is republished after clip and
 * state changes. A change made inside an audio block only marks the table dirty and asks the
 * instance for a later finish pass. Reset rewrites everything under the project lock, and most
 * setters post a change kind so the views update.
 */
#include "core/model/track_imp.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_handle.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace tessaro
{

std::unique_ptr<track_imp> track_imp::create(instance* app, project_imp* project)
{
    return std::make_unique<track_imp>(app, project);
}

track_imp::track_imp(instance* app, project_imp* project)
    : app(app), project(project), player_lock_(std::make_unique<tessaro::lock>()),
      slot_lock(std::make_unique<slot_hold>(slot_holders)), groove(std::make_unique<tessaro::groove>()),
      drum_map(std::make_unique<drummap>()), live_lock(std::make_unique<tessaro::lock>())
{
    if (project)
        slot_lock->set_gate(&project->slot_gate);
    create_slots();
    clips.reserve(clip_count);
    for (int i = 0; i < clip_count; ++i) {
        clips.push_back(std::make_unique<pattern_imp>(app, this));
        // Each clip's switch counts its writes into clip_switch_writes, so a switch written from
        // anywhere raises the track's single count.
        clips.back()->switched_on.count_writes_in(&clip_switch_writes);
    }
    playlist = std::make_unique<playlist_imp>(app, this);
    // Runs only after every part exists, and gives values, clips and the playlist their defaults.
    reset(false, false);
}

track_imp::~track_imp()
{
    detach_render();
    // Slots release their plug-ins while the track's other parts still exist.
    slots.clear();
    clips.clear();
    playlist.reset();
}

void track_imp::post(int kind) const
{
    if (app && app->imp)
        app->imp->post_change(kind);
}

bool track_imp::ctrl_held() const
{
    return app && app->imp && app->imp->ctrl_held();
}

void track_imp::detach_render()
{
    // The render page owns the file; the track only forgets it.
    render_file = nullptr;
    render_buffer.clear();
    render_bytes_written = 0;
    render_total_frames = 0;
    render_frames_written = 0;
}

void track_imp::reset_values()
{
    file_path.clear();
    name.clear();
    info.clear();
    keywords.clear();
    volume = 2.0f;
    pan = 0.5f;
    on = true;
    mute = false;
    solo = false;
    chain = false;
    sends_post = true;
    send_thru = false;
    chain_slots = true;
    partner_offset = 0;
    audio_input_port = -1;
    audio_output_port = 0;
    for (auto& t : send_targets)
        t = -1;
    for (auto& l : send_levels)
        l = 1.0f;
    show_sends = false;
    midi_input_port = -1;
    midi_output_port = -1;
    merge_track = -1;
    play_only_selected_clip = true;
    lock_clip_remote_ = false;
    clip_mode = -1;
    exclude_from_global_state = false;
    selected_slot = 0;
    current_scene = 0;
    pending_scene = -1;
    current_clip = 0;
    editor_mode = 0;
    pending_launch = -1;
    pending_velocity = 0;
    last_launched = -1;
    // Keeps the derived fade coefficient consistent with an inertia of 0 from the start.
    init_fade_inertia(0.0f);
    apply_settings();
}

void track_imp::reset(bool keep, bool flag)
{
    // Blocks read what a reset rewrites (the render file, the routing, the slots): it holds the
    // project lock as a load does, and blocks meanwhile output silence.
    std::optional<lock_scope> hold;
    // A track without a project, or a project without a lock, is reset without holding one.
    if (project && project->project_lock)
        hold.emplace(*project->project_lock);
    // With keep set, the values, groove, drum map, states, clips and playlist stay; the render
    // target, slots and note table are still reset.
    if (!keep) {
        reset_values();
        groove->reset();
        drum_map->reset_general_midi();
        scenes.for_each_made([](scene_imp& s) { s.reset(); });
        {
            // One copy for the player, not one per clip.
            publish_scope once(this);
            for (auto& c : clips)
                c->reset();
            // The playlist is cleared and the player refreshed inside one player guard.
            player_guard guard(this);
            playlist->parts.clear();
            refresh_player();
        }
        post(change_clip_editor);
    }
    detach_render();
    reset_slots(keep, flag);
    update_note_table();
    fed = false;
    for (int kind : {change_track, change_slot, change_program, change_clip, change_clip_editor,
                     change_playlist, change_states, change_files, change_librarian})
        post(kind);
}

void track_imp::apply_settings()
{
    if (app && app->imp && app->imp->settings) {
        // Channels come from the app settings; without settings, every channel is used.
        input_channel = app->imp->settings->imp->track_channel;
        recall_channel = app->imp->settings->imp->recall_channel;
    } else {
        input_channel = channel_all;
        recall_channel = channel_all;
    }
}

bool track_imp::is_used() const
{
    // A track counts as used when it has plug-ins, a stored track state, playlist parts, is
    // active, has a MIDI output, or any clip has events. A name alone does not count; has_content
    // adds that.
    if (has_plugins() || has_scenes() || !playlist->parts.empty() || active || midi_output_port >= 0)
        return true;
    return std::any_of(clips.begin(), clips.end(), [](const auto& c) { return c->has_events(); });
}

bool track_imp::has_content() const
{
    return is_used() || !name.empty();
}

void track_imp::set_name(const std::wstring& s)
{
    name = s;
    // An empty name leaves file_path as it was. Otherwise the name replaces the file part of the
    // path: folder "dir" and name "Bass" give "dir", a separator, then "Bass". With no folder, the
    // path is just the name.
    if (s.empty())
        return;
    const std::wstring folder = path_folder(file_path);
    file_path = folder.empty() ? s : folder + path_separator() + s;
}

void track_imp::set_info(const std::wstring& s)
{
    info = s;
}

void track_imp::set_fade_inertia(float x)
{
    init_fade_inertia(x);
}

void track_imp::init_fade_inertia(float x)
{
    // The test is written negated so that NaN also becomes 0; the value is then capped at 1.
    if (!(x >= 0.0f))
        x = 0.0f;
    x = std::min(x, 1.0f);
    fade_inertia = x;
    // The coefficient falls tenfold for each third of the inertia range. For example, x = 0 gives
    // 1000 / 500000 = 0.002 and x = 1 gives 1 / 500000 = 0.000002. fade_keep is its complement.
    const float c = float(std::pow(10.0, (1.0 - double(x)) * 3.0) / 500000.0);
    fade_coefficient = c;
    fade_keep = 1.0f - c;
}

// ---- clips ----

pattern_imp& track_imp::clip(int n)
{
    // An index out of range throws here, whereas set_current_clip silently ignores it.
    if (n < 0 || n >= clip_count)
        throw std::out_of_range("clip index");
    return *clips[std::size_t(n)];
}

const pattern_imp& track_imp::clip(int n) const
{
    if (n < 0 || n >= clip_count)
        throw std::out_of_range("clip index");
    return *clips[std::size_t(n)];
}

pattern_imp& track_imp::current_clip_ref()
{
    return clip(current_clip);
}

void track_imp::set_current_clip(int n)
{
    if (n < 0 || n >= clip_count)
        return;
    current_clip = n;
    post(change_clip);
}

void track_imp::select_clip(int n)
{
    if (n >= 0) {
        set_current_clip(n);
        return;
    }
    // A negative n asks for an empty clip: the search starts at the current clip and then wraps to
    // 0. For example, with current_clip 5 and clips 5 to 127 all holding events, the first empty
    // clip below 5 is chosen. When every clip holds events, the selection stays unchanged.
    for (int i = current_clip; i < clip_count; ++i)
        if (!clip(i).has_events()) {
            set_current_clip(i);
            return;
        }
    for (int i = 0; i < clip_count; ++i)
        if (!clip(i).has_events()) {
            set_current_clip(i);
            return;
        }
}

bool track_imp::has_clips() const
{
    return std::any_of(clips.begin(), clips.end(), [](const auto& c) { return c->has_events(); });
}

void track_imp::swap_clips(int a, int b)
{
    if (a < 0 || b < 0 || a >= clip_count || b >= clip_count)
        return;
    player_guard guard(this);
    std::swap(clips[std::size_t(a)], clips[std::size_t(b)]);
    // Swapping moves switch flags to other indexes without writing them, so the count is raised
    // here for the player to see.
    clip_switch_writes.fetch_add(1, std::memory_order_release);
    current_clip = b;
    update_note_table();
    refresh_player();
}

void track_imp::copy_clip(int a, int b)
{
    if (a < 0 || b < 0 || a >= clip_count || b >= clip_count || a == b)
        return;
    clip(b).copy_from(clip(a));
    player_guard guard(this);
    current_clip = b;
    update_note_table();
    refresh_player();
}

void track_imp::clips_changed()
{
    update_note_table();
    refresh_player_locked();
}

void track_imp::update_note_table()
{
    note_table_dirty = false;
    engine.publish_note_table();
}

void track_imp::refresh_player_locked()
{
    player_guard guard(this, this);
    refresh_player();
}

void track_imp::copy_recalled_groove_texts()
{
    // The exchange takes the pointer and clears it in one step, so each recall's texts are copied
    // once; null means nothing is waiting.
    const tessaro::groove* source = recalled_groove.exchange(nullptr);
    if (!source)
        return;
    groove->name = source->name;
    groove->info = source->info;
    post(change_track);
}

void track_imp::set_clips_changed_in_block()
{
    // Inside a block the table is only marked dirty and a finish pass is requested, instead of
    // publishing it as update_note_table does.
    note_table_dirty = true;
    request_finish_recalls();
}

void track_imp::request_finish_recalls()
{
    if (app && app->imp)
        app->imp->request_finish_recalls();
}

void track_imp::set_clips_changed()
{
    update_note_table();
}

bool track_imp::project_recording() const
{
    return project && project->recording.load_acquire();
}

void track_imp::update_song_length()
{
    if (project)
        project->update_song_length();
}

long long track_imp::playlist_end() const
{
    long long end = 0;
    for (const auto& [start, part] : playlist->parts) {
        // A part whose clip index is out of range counts as zero length. For example, a part
        // starting at 960 on a clip 384 long ends at 1344. The largest end wins, and an empty
        // playlist gives 0.
        const int length = part.clip >= 0 && part.clip < clip_count ? clip(part.clip).length : 0;
        end = std::max(end, static_cast<long long>(start) + length);
    }
    return end;
}

// ---- track states ----

scene_imp& track_imp::scene(int n)
{
    if (n < 0 || n >= scene_count)
        throw std::out_of_range("track state index");
    // A track state is made on first access, so an index never asked for has no object.
    return scenes.make(n, [this] { return scene_imp::create(app, this); });
}

void track_imp::select_scene(int n, bool recall)
{
    if (n < 0 || n >= scene_count)
        return;
    current_scene = n;
    // recall also sets pending_scene, which asks for the state to be recalled; without it the
    // state is only selected.
    if (recall)
        pending_scene = n;
    post(change_states);
}

void track_imp::swap_scenes(int a, int b)
{
    if (a < 0 || b < 0 || a >= scene_count || b >= scene_count)
        return;
    scenes.swap(a, b);
    current_scene = b;
    pending_scene = b;
    update_note_table();
    post(change_states);
}

bool track_imp::has_scenes() const
{
    bool any = false;
    // Only states already made are visited, so a state never made counts as not stored.
    scenes.for_each_made([&any](const scene_imp& s) { any = any || s.stored; });
    return any;
}

void track_imp::set_clip_editor_mode(int m)
{
    editor_mode = m;
    post(change_clip_editor);
}

void track_imp::queue_live_event(const midi_event& e)
{
    // Live events are dropped when the track is neither active nor sending to a MIDI output.
    if (!active && midi_output_port < 0)
        return;
    lock_scope guard(*live_lock);
    live_queue.push_back(e);
    live_waiting.store(true, std::memory_order_release);
    // A track at rest looks at its queue again.
    note_shared_change();
}

void track_imp::reduce_drummap(bool all)
{
    player_guard guard(this);
    // Every lane is hidden first; then only the note numbers that some note-on uses are shown
    // again, and each visited clip's lane view goes back to 0.
    for (bool& s : drum_map->show)
        s = false;
    auto mark = [this](pattern_imp& c) {
        c.lane_view = 0;
        for (const auto& [tick, e] : c.events)
            if (e.is_note_on())
                drum_map->show[e.data1() & 0x7F] = true;
    };
    if (all) {
        for (auto& c : clips)
            mark(*c);
    } else {
        mark(current_clip_ref());
    }
}

bool track_imp::outputs_to_master() const
{
    if (!active)
        return false;
    if (send_thru)
        return true;
    // Otherwise the track reaches the master only when none of its sends has a target, meaning
    // every target is below 0.
    return std::all_of(send_targets.begin(), send_targets.end(), [](const auto& t) { return t < 0; });
}

void track_imp::prepare_render(std::FILE* file, int block_frames, int format, std::uint64_t total_frames)
{
    render_file = file;
    // The format is clamped to 0..4. Bytes per frame are 8 for format 0 and twice the format
    // otherwise. For example, format 2 with 512-frame blocks gives 4-byte frames and a 2048-byte
    // zeroed buffer.
    render_format = std::clamp(format, 0, 4);
    render_frame_bytes = render_format == 0 ? 8 : 2 * render_format;
    // At least one frame per block, so the buffer is never empty.
    render_block_frames = std::max(block_frames, 1);
    render_buffer.assign(std::size_t(render_block_frames) * std::size_t(render_frame_bytes), 0);
    render_bytes_written = 0;
    render_frames_written = 0;
    render_total_frames = total_frames;
}

} // namespace tessaro
