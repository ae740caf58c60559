// The slot mixer page (page 3): a row per loaded slot of the selected track with mute and solo, level
// and pan, the gains of inputs A and B, and the send to Output B, with meters where the engine
// measures a level; the head's Auto box shows and switches the track's Chain option. The page writes
// the slot fields directly; the engine reads them every block.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class image;
class instance;
class label;
class meter;
class slider;

class gui_plugin_mixer : public flexbar
{
  public:
    explicit gui_plugin_mixer(instance* app);
    ~gui_plugin_mixer() override;

    // Kind 4 refreshes the rows from the selected track.
    void update(const change_kinds& kinds) override;
    // The engine feeds the slot meters only while the page shows.
    void on_visible(bool now_visible) override;
    void refresh();

    instance* app() const { return app_; }

    enum row_slider { level_slider, pan_slider, input_a_slider, input_b_slider, output_b_slider };
    enum row_picture { mute_picture, solo_picture, output_b_picture };
    widget& row(int i) const;
    slider& row_slider_at(int i, row_slider which) const;
    image& row_picture_at(int i, row_picture which) const;
    meter& row_meter(int i, int n) const;
    image& auto_box() const;
    label& notice() const;

  private:
    struct gui_plugin_mixer_imp;
    instance* app_;
    std::unique_ptr<gui_plugin_mixer_imp> imp_;
};

} // namespace tessaro
