#pragma once
// The audio devices of this machine: "JACK" first, then one entry per ALSA
// PCM device. Loading "JACK" fails while no JACK server runs.
#include "platform/audio_backend.h"

namespace tessaro
{

struct jack_port_joins;

class audio_system_list : public audio_driver_list
{
  public:
    audio_system_list();
    ~audio_system_list() override;

    std::vector<std::string> names() override { return driver_names; }
    audio_backend* load(const std::string& name) override;
    audio_backend* current() override { return loaded.get(); }
    void remove_current() override { loaded.reset(); }
    std::string load_error(const std::string& name) override;

  private:
    std::vector<std::string> driver_names;
    std::unique_ptr<audio_backend> loaded;
    // The JACK ports' joins, kept from one start of the device to the next.
    std::unique_ptr<jack_port_joins> jack_joins;
};

} // namespace tessaro
