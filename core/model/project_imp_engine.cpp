// What the project does for the block engine: the transport requests it leaves for it, the track
// order it runs, the block itself through the engine link, and what recalls in a block left over.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>

namespace tessaro
{

// ---- transport requests ----

void project_imp::update_requests(std::uint32_t clear, std::uint32_t set)
{
    std::uint32_t old = transport_requests.load(std::memory_order_relaxed);
    while (!transport_requests.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_release,
                                                     std::memory_order_relaxed)) {
    }
}

void project_imp::set_playing(bool v)
{
    play_request = v;
    update_requests(v ? bit_stop : bit_start, v ? bit_start : bit_stop);
}

void project_imp::set_loop(bool v)
{
    loop_request = v;
    update_requests(v ? bit_loop_off : bit_loop_on, v ? bit_loop_on : bit_loop_off);
}

void project_imp::set_loop_length(int n)
{
    loop_length = std::max(n, 1);
    transport_requests.fetch_or(bit_loop_length, std::memory_order_release);
}

void project_imp::request_tempo(double bpm)
{
    tempo_request = bpm;
    transport_requests.fetch_or(bit_tempo, std::memory_order_release);
}

void project_imp::request_position(double quarters)
{
    position_request = quarters;
    transport_requests.fetch_or(bit_position, std::memory_order_release);
}

void project_imp::request_loaded_position(double quarters)
{
    position_request = quarters;
    transport_requests.fetch_or(bit_position | bit_keep_position, std::memory_order_release);
}

void project_imp::request_loop_start(int quarters)
{
    loop_start = quarters;
    transport_requests.fetch_or(bit_loop_start, std::memory_order_release);
}

void project_imp::request_host_sync(bool v)
{
    host_sync_request = v;
    transport_requests.fetch_or(bit_host_sync, std::memory_order_release);
}

std::uint32_t project_imp::take_transport_requests()
{
    return transport_requests.exchange(0, std::memory_order_acquire);
}

std::uint32_t project_imp::pending_transport_requests() const
{
    return transport_requests.load(std::memory_order_acquire);
}

void project_imp::drop_transport_requests()
{
    transport_requests.store(0, std::memory_order_release);
}

bool project_imp::clear_pending_snapshot(int n)
{
    return pending_snapshot.replace(n, -1);
}

void project_imp::rebuild_track_order_locked()
{
    lock_scope guard(*project_lock);
    rebuild_track_order();
}

int project_imp::engine_block_size() const
{
    // A render drives blocks of its own size, also when no driver ever ran; before any driver
    // ran the tracks are prepared for the render's blocks.
    if (rendering && render_block_frames > 0)
        return render_block_frames;
    const int driver = app && app->imp ? app->imp->audio_block_size() : 0;
    return driver > 0 ? driver : render_block_frames;
}

void project_imp::rebuild_track_order()
{
    run_list.clear();
    for (auto& t : tracks)
        t->fed = false;
    // A slot load on the GUI thread changes the routing under its track's slot lock alone.
    for (int s = 0; s < track_count; ++s) {
        const track_imp& source = track_at(s);
        slot_hold::scope slots_guard(*source.slot_lock);
        source.for_each_target([this, s](int target) {
            if (target > s && target < track_count)
                track_at(target).fed = true;
        });
    }
    const int block = engine_block_size();
    for (int i = 0; i < track_count; ++i) {
        track_imp& t = track_at(i);
        const bool active = t.prepare_for_engine(block);
        if (active || t.midi_output_port >= 0)
            run_list.emplace_back(&t, i);
    }
}

void project_imp::finish_recalls()
{
    for (auto& t : tracks) {
        t->copy_recalled_groove_texts();
        if (t->note_table_dirty)
            t->update_note_table();
    }
}

void project_imp::process_block(float** inputs, int output_count, float** outputs, int frames)
{
    if (project_runtime* runtime = engine.runtime()) {
        runtime->process_block(inputs, output_count, outputs, frames);
        return;
    }
    for (int c = 0; outputs && c < output_count; ++c)
        if (outputs[c])
            std::fill(outputs[c], outputs[c] + std::max(frames, 0), 0.0f);
}

} // namespace tessaro
