#include "app/instance_platform_standalone.h"

#include "app/driver_engine_bridge.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/lock.h"
#include "platform/midi_driver.h"

#include <bit>
#include <cstdint>

namespace tessaro
{

instance_platform_standalone::instance_platform_standalone(standalone_devices d) : devices(std::move(d))
{
    if (!devices.audio_list)
        devices.audio_list = make_system_audio_list;
    if (!devices.midi_backends)
        devices.midi_backends = make_system_midi_backends;
}

instance_platform_standalone::~instance_platform_standalone()
{
    // Normally gone with the shutdown already; the audio driver still goes first.
    delete_audio_driver();
    midi_.reset();
}

void instance_platform_standalone::create_midi_driver(instance& owner)
{
    app = &owner;
    if (!bridge)
        bridge = std::make_unique<driver_engine_bridge>(app);
    settings_imp& s = *owner.imp->settings->imp;
    // The time stamps follow the audio driver's rate and block size through the bridge's copy,
    // since the audio driver is built after this one and deleted before it.
    midi_ = std::make_unique<midi_driver>(devices.midi_backends, midi_settings_ref{s.midi_inputs, s.midi_outputs},
                                          &bridge->midi_format());
    bridge->set_midi_driver(midi_.get());
}

void instance_platform_standalone::create_audio_driver(instance& owner)
{
    app = &owner;
    if (!bridge)
        bridge = std::make_unique<driver_engine_bridge>(app);
    settings_imp& s = *owner.imp->settings->imp;
    instance* log_owner = app;
    audio_ = std::make_unique<audio_driver>(
        devices.audio_list(),
        audio_settings_ref{s.audio_driver, s.sample_rate, s.block_size, s.audio_inputs, s.audio_outputs},
        [log_owner](const std::string& text) {
            if (log_owner->imp)
                log_owner->write_log(text.c_str());
        },
        bridge.get());
    bridge->set_audio_format(&audio_->format());
}

void instance_platform_standalone::open_midi()
{
    if (midi_)
        midi_->open();
}

void instance_platform_standalone::close_midi()
{
    if (midi_)
        midi_->close();
}

bool instance_platform_standalone::run_audio()
{
    if (!audio_)
        return false;
    if (project_imp* project = app->imp->project.get())
        project->engine.set_midi_input(bridge.get());
    audio_->imp().run();
    bridge->follow_audio_format();
    const bool running = audio_->imp().running();
    if (running)
        prepare_project();
    return running;
}

void instance_platform_standalone::prepare_project()
{
    project_imp* project = app->imp->project.get();
    if (!project)
        return;
    // Under the project lock no block runs the tracks: the slots get the device's rate and block
    // size and their buffers, so that no track is left prepared for another block size.
    lock_scope hold(*project->project_lock);
    project->set_sample_rate(sample_rate());
    project->update_block_size();
    project->rebuild_track_order();
}

void instance_platform_standalone::stop_audio()
{
    if (audio_)
        audio_->imp().stop();
}

void instance_platform_standalone::post_midi_input(const midi_input_event& event)
{
    if (midi_)
        midi_->post_event(0, event);
}

bool instance_platform_standalone::audio_running()
{
    return audio_ && audio_->imp().running();
}

void instance_platform_standalone::delete_audio_driver()
{
    // The buffer switch reads the rate through audio_ at block start: the device stops before the
    // pointer changes, and the destructor then unloads it.
    stop_audio();
    audio_.reset();
    if (bridge)
        bridge->set_audio_format(nullptr);
}

void instance_platform_standalone::delete_midi_driver()
{
    if (app && app->imp && app->imp->project)
        app->imp->project->engine.set_midi_input(nullptr);
    if (bridge)
        bridge->set_midi_driver(nullptr);
    midi_.reset();
}

double instance_platform_standalone::sample_rate()
{
    return audio_ ? audio_->imp().sample_rate() : instance_platform::sample_rate();
}

int instance_platform_standalone::block_size()
{
    return audio_ ? audio_->imp().block_size() : instance_platform::block_size();
}

int instance_platform_standalone::audio_buffer(bool input, int channel)
{
    if (!audio_ || channel < 0 || channel >= 32)
        return -1;
    const std::uint32_t mask = input ? audio_->imp().input_mask : audio_->imp().output_mask;
    const std::uint32_t bit = std::uint32_t(1) << channel;
    if (!(mask & bit))
        return -1;
    // Buffers are made in ascending channel order, one per channel in use.
    return std::popcount(mask & (bit - 1));
}

} // namespace tessaro
