/*
 * Thin front for the audio device: each call forwards to the implementation object, which the
 * constructor makes with this front as its owner and which lives exactly as long as it. Names come
 * back as wide strings, and the failure text is converted from UTF-8 on each call.
 */
#include "platform/audio_driver.h"

#include "platform/audio_driver_imp.h"
#include "platform/utf.h"

namespace tessaro
{

audio_driver::audio_driver(std::unique_ptr<audio_driver_list> list, audio_settings_ref settings, log_sink log,
                           audio_engine* engine)
    : pimpl(std::make_unique<audio_driver_imp>(this, std::move(list), settings, std::move(log), engine))
{
}

audio_driver::~audio_driver() = default;

std::wstring audio_driver::failure() const
{
    return from_utf8(pimpl->failure);
}

std::vector<std::wstring> audio_driver::get_driver_names() const
{
    return pimpl->driver_names;
}

std::vector<std::wstring> audio_driver::get_input_names() const
{
    std::vector<std::wstring> names;
    // Names follow init's record order, which skips channels whose info failed, so a name's
    // position here need not equal the device's channel number.
    for (const auto& c : pimpl->input_channels)
        names.push_back(c.name);
    return names;
}

std::vector<std::wstring> audio_driver::get_output_names() const
{
    std::vector<std::wstring> names;
    for (const auto& c : pimpl->output_channels)
        names.push_back(c.name);
    return names;
}

void audio_driver::get_samplerates(std::vector<double>& rates)
{
    pimpl->get_samplerates(rates);
}

void audio_driver::get_buffersizes(std::vector<int>& sizes)
{
    pimpl->get_buffersizes(sizes);
}

const audio_block_format& audio_driver::format() const
{
    return pimpl->format;
}

} // namespace tessaro
