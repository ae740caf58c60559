#include "app/driver_engine_bridge.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "platform/lock.h"
#include "platform/midi_driver.h"

#include <algorithm>

namespace tessaro
{

void driver_engine_bridge::follow_audio_format()
{
    if (!audio_format)
        return;
    const double rate = audio_format->sample_rate.load(std::memory_order_relaxed);
    const int block = audio_format->block_size.load(std::memory_order_relaxed);
    if (format_copy.sample_rate.load(std::memory_order_relaxed) != rate)
        format_copy.sample_rate.store(rate, std::memory_order_relaxed);
    if (format_copy.block_size.load(std::memory_order_relaxed) != block)
        format_copy.block_size.store(block, std::memory_order_relaxed);
}

void driver_engine_bridge::process_block(float* const* inputs, int, int output_count, float* const* outputs,
                                         int frames)
{
    follow_audio_format();
    project_imp* project = app && app->imp ? app->imp->project.get() : nullptr;
    if (!project) {
        for (int c = 0; outputs && c < output_count; ++c)
            std::fill(outputs[c], outputs[c] + std::max(frames, 0), 0.0f);
        return;
    }
    // The engine leaves the driver's arrays' contents to itself; it never reseats them.
    project->process_block(const_cast<float**>(inputs), output_count, const_cast<float**>(outputs), frames);
}

int driver_engine_bridge::get_time()
{
    midi_driver* driver = midi.load(std::memory_order_acquire);
    return driver ? driver->get_time() : 0;
}

void driver_engine_bridge::take_events(std::multimap<int, midi_input_event>& out)
{
    // The driver's queue records are handed on as they are; the engine turns them into clip
    // events in its own block step, the one place that conversion happens.
    if (midi_driver* driver = midi.load(std::memory_order_acquire))
        driver->take_events(out);
}

void driver_engine_bridge::give_back(std::multimap<int, midi_input_event>& used)
{
    if (midi_driver* driver = midi.load(std::memory_order_acquire))
        driver->give_back(used);
    else
        used.clear();
}

} // namespace tessaro

namespace tessaro
{

void driver_engine_bridge::send_event(int frame, std::uint32_t message, int port)
{
    if (midi_driver* driver = midi.load(std::memory_order_acquire))
        driver->send_event(frame, message, port);
}

void driver_engine_bridge::block_size_changed(int frames)
{
    format_copy.block_size.store(frames, std::memory_order_relaxed);
    project_imp* project = app && app->imp ? app->imp->project.get() : nullptr;
    if (!project)
        return;
    // The slots' buffers are made for the new size under the project lock, which the engine
    // only tries: blocks that find it held are silent.
    lock_scope hold(*project->project_lock);
    project->update_block_size();
    project->rebuild_track_order();
}

} // namespace tessaro
