#pragma once
// The built-in "MIDI Thru": hands every event it receives back to its slot unchanged.
#include "core/plugins/plugin_interface.h"

namespace tessaro
{

class instance;

class plugin_midi_thru : public plugin_interface
{
  public:
    plugin_midi_thru(host_interface* host, instance* application);
    ~plugin_midi_thru() override;

    const wchar_t* id() override;
    const wchar_t* name() override;
    widget* create_editor() override;
    bool receives_midi() override { return true; }
    bool sends_midi() override { return true; }
    void process(transport_state* transport, float** inputs, float** outputs, int frames) override;

  private:
    host_interface* host;
    instance* application;
};

} // namespace tessaro
