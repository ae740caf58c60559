// The options page (page 12): five tabs over the audio, MIDI, global, folder and songlist pages.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class gui_options_main_imp;
class instance;

class gui_options_main : public flexbar
{
  public:
    explicit gui_options_main(instance* app);
    ~gui_options_main() override;

    gui_options_main_imp& imp_options() { return *imp_; }

  private:
    std::unique_ptr<gui_options_main_imp> imp_;
};

} // namespace tessaro
