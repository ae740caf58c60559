// The audio options page: the audio driver, its sample rate and block size, and which driver
// channels feed the 32 audio input ports and take the 32 output ports. Each choice is stored in
// the settings and applied by restarting the driver. In the plug-in build the host is the device:
// the page shows how many stereo pairs the plug-in offers the host, and sets them for its next start.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_options_audio_imp;
class instance;

class gui_options_audio : public flexbar
{
  public:
    explicit gui_options_audio(instance* app);
    ~gui_options_audio() override;

    // Re-reads the driver (or the host's pairs) whenever the page is shown.
    void on_visible(bool now_visible) override;

    gui_options_audio_imp& imp_audio() { return *imp_; }

  private:
    std::unique_ptr<gui_options_audio_imp> imp_;
};

} // namespace tessaro
