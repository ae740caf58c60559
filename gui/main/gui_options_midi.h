// The MIDI options page: the system's MIDI input and output devices assigned to the 16 input and
// 16 output ports, and the MIDI delay. Port choices are stored in the settings and applied by
// reopening the ports.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_options_midi_imp;
class instance;

class gui_options_midi : public flexbar
{
  public:
    explicit gui_options_midi(instance* app);
    ~gui_options_midi() override;

    // Re-reads the device lists whenever the page is shown.
    void on_visible(bool now_visible) override;

    gui_options_midi_imp& imp_midi() { return *imp_; }

  private:
    std::unique_ptr<gui_options_midi_imp> imp_;
};

} // namespace tessaro
