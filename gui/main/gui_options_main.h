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

    // The page shown again (the sub-page's own flag did not change): the sub-page on top hears of
    // it, so that the audio and MIDI pages read their drivers as they are now.
    void on_visible(bool now_visible) override;

    gui_options_main_imp& imp_options() { return *imp_; }

  private:
    std::unique_ptr<gui_options_main_imp> imp_;
};

} // namespace tessaro
