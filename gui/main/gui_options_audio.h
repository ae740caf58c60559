// The audio options page: the audio driver, its sample rate and block size, and which driver
// channels feed the 32 audio input ports and take the 32 output ports. Each choice is stored in
// the settings and applied by restarting the driver.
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

    // Re-reads the driver whenever the page is shown.
    void on_visible(bool now_visible) override;

    gui_options_audio_imp& imp_audio() { return *imp_; }

  private:
    std::unique_ptr<gui_options_audio_imp> imp_;
};

} // namespace tessaro
