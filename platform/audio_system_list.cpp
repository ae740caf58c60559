/*
 * Lists "JACK" first, then the ALSA device names, and holds at most one loaded device; every JACK
 * load gets the same port-join record, so each fresh JACK device can rejoin its ports as before.
 */
#include "platform/audio_system_list.h"

#include "platform/audio_alsa.h"
#include "platform/audio_jack.h"
#include "platform/audio_jack_client.h"

#include <algorithm>

namespace tessaro
{

namespace
{
const char* const jack_name = "JACK";
}

audio_system_list::audio_system_list() : jack_joins(std::make_unique<jack_port_joins>())
{
    driver_names.push_back(jack_name);
    for (auto& name : audio_alsa::device_names())
        driver_names.push_back(std::move(name));
}

audio_system_list::~audio_system_list() = default;

audio_backend* audio_system_list::load(const std::string& name)
{
    // The old device goes before the new one is made, so a load that fails leaves none current and
    // returns null.
    loaded.reset();
    if (name == jack_name)
        loaded = audio_jack::create(jack_joins.get());
    else if (std::find(driver_names.begin(), driver_names.end(), name) != driver_names.end())
        loaded = std::make_unique<audio_alsa>(name);
    return loaded.get();
}

std::string audio_system_list::load_error(const std::string& name)
{
    if (name == jack_name) {
        const std::string reason = audio_jack_client::last_open_error();
        // An empty reason means no open has failed since the last success, so the stock reason
        // stands in.
        return reason.empty() ? "no server is running" : reason;
    }
    return audio_driver_list::load_error(name);
}

std::unique_ptr<audio_driver_list> make_system_audio_list()
{
    return std::make_unique<audio_system_list>();
}

} // namespace tessaro
