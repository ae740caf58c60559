// What the track prepares for the block engine when the run list is rebuilt. The per-block steps
// and the clip player belong to the block engine, which the track reaches through its link.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/slot_handle.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace tessaro
{

namespace
{

// The buffer of a driver channel as a render counts it: every channel the list names is there, as
// on a device that has them all. A render needs no device and sounds the same with one or none.
int listed_buffer(const std::vector<int>& list, int channel)
{
    constexpr int channels = 32;
    std::uint32_t named = 0;
    for (std::size_t p = 0; p < list.size() && p < std::size_t(channels); ++p)
        if (list[p] >= 0 && list[p] < channels)
            named |= std::uint32_t(1) << list[p];
    if (channel < 0 || channel >= channels || !(named >> channel & 1))
        return -1;
    return std::popcount(named & ((std::uint32_t(1) << channel) - 1));
}

// The driver buffers of stereo pair `port`, -1 for anything missing. The standalone program maps
// each pair through the settings' channel lists (two entries per pair, each a driver channel), to
// the running device's buffers or, while a render runs, to the buffers of listed_buffer; in the
// plug-in build pair p is the host's channels 2p and 2p + 1, and a pair beyond the host's
// channels stays off.
void resolve_pair(instance* app, bool rendering, bool input, int port, int& left, int& right)
{
    left = right = -1;
    if (!app || !app->imp || !app->imp->settings || port < 0)
        return;
    if (app->is_plugin_build()) {
        // A stored pair number past any channel count would overflow the channel number.
        if (port > std::numeric_limits<int>::max() / 2 - 1)
            return;
        left = app->imp->audio_buffer(input, 2 * port);
        right = app->imp->audio_buffer(input, 2 * port + 1);
        return;
    }
    const std::vector<int>& list =
        input ? app->imp->settings->imp->audio_inputs : app->imp->settings->imp->audio_outputs;
    const std::size_t first = std::size_t(port) * 2;
    if (first + 1 >= list.size())
        return;
    if (rendering) {
        left = listed_buffer(list, list[first]);
        right = listed_buffer(list, list[first + 1]);
        return;
    }
    left = app->imp->audio_buffer(input, list[first]);
    right = app->imp->audio_buffer(input, list[first + 1]);
}

} // namespace

bool track_imp::collect_active_slots(int block_size)
{
    // The slots' buffers and kinds may change here: a track at rest looks at its slots again.
    note_shared_change();
    active_slots.clear();
    bool routed = false;
    for (int i = 0; i < slot_count; ++i) {
        plugin_imp* p = slots[std::size_t(i)]->get();
        if (p && block_size > 0 && p->allocate_buffers(block_size))
            active_slots.add(p, i);
        if (p)
            routed = routed || std::any_of(p->output_routing.begin(), p->output_routing.end(),
                                           [](int route) { return route >= 0; });
    }
    return routed;
}

bool track_imp::runs_in_blocks() const
{
    const bool has_input = input_left >= 0 || input_right >= 0;
    return on && (!active_slots.empty() || fed || has_input);
}

bool track_imp::prepare_slots_for_engine(int block_size)
{
    const bool routed = collect_active_slots(block_size);
    return !routed && runs_in_blocks() == active;
}

bool track_imp::prepare_for_engine(int block_size)
{
    slot_hold::scope slots_guard(*slot_lock);
    collect_active_slots(block_size);
    const bool rendering = project && project->rendering;
    resolve_pair(app, rendering, true, audio_input_port, input_left, input_right);
    if (render_file) {
        output_left = output_right = 0;
    } else {
        resolve_pair(app, rendering, false, audio_output_port, output_left, output_right);
    }
    const bool now_active = runs_in_blocks();
    if (now_active) {
        // Buffers of the right size stay: every block writes them before it reads them.
        const std::size_t frames = std::size_t(std::max(block_size, 0));
        for (int c = 0; c < 2; ++c) {
            if (work_in[c].size() != frames)
                work_in[c].assign(frames, 0.0f);
            if (work_out[c].size() != frames)
                work_out[c].assign(frames, 0.0f);
        }
        if (project) {
            master_target_left = master_now_left = project->master_left;
            master_target_right = master_now_right = project->master_right;
        }
    } else {
        for (int c = 0; c < 2; ++c) {
            work_in[c].clear();
            work_out[c].clear();
        }
    }
    active = now_active;
    return now_active;
}

void track_imp::player_changed(const void* what)
{
    // The track itself: a switch or a setting written without the lock, which the copy compares.
    if (what != static_cast<const void*>(this))
        clips_published.mark(what, clips, *playlist);
    if (what)
        publish_due = true;
    if (--player_guards_held > 0 || !publish_due || !engine.get())
        return;
    // A recorder's write or quantise on the audio thread only marks: the copy is behind until the
    // next edit copies it. An edit while the project records copies what it changed, as at other
    // times, but not a take: the track that records does not read its copy until recording stops.
    if (block_gate::in_block()) {
        if (clips_published.marked())
            clips_published.fall_behind();
        return;
    }
    if (publish_holds > 0)
        return;
    publish_due = false;
    publish_clips();
}

void track_imp::hold_publishing()
{
    player_guard guard(this, nullptr);
    ++publish_holds;
}

void track_imp::release_publishing()
{
    // Leaving the lock publishes what the held edits changed, once the last hold ends.
    player_guard guard(this, nullptr);
    --publish_holds;
}

void track_imp::clip_switches_written()
{
    player_guard guard(this, this);
}

void track_imp::publish_clips()
{
    clips_published.publish(clips, *playlist, clip_switch_writes.load(std::memory_order_acquire),
                            project_recording());
}

void track_imp::refresh_player()
{
    // The caller holds the player lock.
    engine.refresh();
}

} // namespace tessaro
