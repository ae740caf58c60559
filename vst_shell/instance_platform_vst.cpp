#include "vst_shell/instance_platform_vst.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/skin.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/midi_driver.h"
#include "platform/window_imp.h"

#include <utility>

namespace tessaro
{

namespace
{

// Queue nodes made before the first block, so that the host's event calls reuse them.
constexpr int reserved_events = 512;

} // namespace

void instance_platform_vst::set_channels(int input_channels, int output_channels)
{
    inputs = input_channels;
    outputs = output_channels;
}

instance_platform_vst::instance_platform_vst(std::wstring folder) : data_folder(std::move(folder)) {}

void instance_platform_vst::load_skin(const std::wstring& skin_name, int font_style)
{
    // Instances in one host share the skin: it is read once, the fonts follow the latest settings.
    tessaro::load_skin(get_skin(), data_folder, skin_name);
    make_skin_fonts(font_style);
}

uintptr_t instance_platform_vst::main_window_id()
{
    dialog* main = app && app->imp ? app->imp->main_dialog : nullptr;
    return main ? main->window::imp().native_handle() : 0;
}

point instance_platform_vst::main_window_position()
{
    dialog* main = app && app->imp ? app->imp->main_dialog : nullptr;
    return main ? main->window::imp().get_position() : point();
}

instance_platform_vst::~instance_platform_vst()
{
    audio_.reset();
    midi_.reset();
}

void instance_platform_vst::create_midi_driver(instance& owner)
{
    app = &owner;
    settings_imp& s = *owner.imp->settings->imp;
    midi_ = std::make_unique<midi_driver>(std::vector<std::unique_ptr<midi_backend>>{},
                                          midi_settings_ref{s.midi_inputs, s.midi_outputs}, nullptr);
    std::multimap<int, midi_input_event> spare;
    for (int i = 0; i < reserved_events; ++i)
        midi_->post_event(0, midi_input_event{});
    midi_->take_events(spare);
    midi_->give_back(spare);
}

void instance_platform_vst::create_audio_driver(instance& owner)
{
    app = &owner;
    settings_imp& s = *owner.imp->settings->imp;
    audio_ = std::make_unique<audio_driver>(
        nullptr,
        audio_settings_ref{s.audio_driver, s.sample_rate, s.block_size, s.audio_inputs, s.audio_outputs},
        log_sink{}, nullptr);
    audio_->imp().format.sample_rate = 44100.0;
    audio_->imp().format.block_size = 1024;
}

void instance_platform_vst::delete_audio_driver()
{
    audio_.reset();
}

void instance_platform_vst::delete_midi_driver()
{
    if (app && app->imp && app->imp->project)
        app->imp->project->engine.set_midi_input(nullptr);
    midi_.reset();
}

double instance_platform_vst::sample_rate()
{
    return audio_ ? audio_->imp().sample_rate() : instance_platform::sample_rate();
}

int instance_platform_vst::block_size()
{
    return audio_ ? audio_->imp().block_size() : 1024;
}

int instance_platform_vst::audio_buffer(bool input, int channel)
{
    return channel >= 0 && channel < (input ? inputs : outputs) ? channel : -1;
}

void instance_platform_vst::set_sample_rate(double rate)
{
    if (audio_)
        audio_->imp().format.sample_rate = rate;
}

void instance_platform_vst::set_block_size(int frames)
{
    if (audio_)
        audio_->imp().format.block_size = frames;
}

void instance_platform_vst::post_event(int frame, const midi_input_event& event)
{
    if (midi_)
        midi_->post_event(frame, event);
}

void instance_platform_vst::take_events(std::multimap<int, midi_input_event>& out)
{
    if (midi_)
        midi_->take_events(out);
}

void instance_platform_vst::give_back(std::multimap<int, midi_input_event>& used)
{
    if (midi_)
        midi_->give_back(used);
    else
        used.clear();
}

} // namespace tessaro
