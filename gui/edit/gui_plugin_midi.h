// The slot MIDI page (page 4): for every loaded slot of the selected track the MIDI channel it
// listens to, whether it takes the track's MIDI or the previous slot's, whether its output feeds the
// next slot, its key range and root key, and whether notes follow the keys or all play the root.
// Every change first asks the slot to release the notes it holds, so that none hangs.
#pragma once

#include "gui/toolkit/flexbar.h"

#include <memory>

namespace tessaro
{

class image;
class instance;
class keyrange;
class label;

class gui_plugin_midi : public flexbar
{
  public:
    explicit gui_plugin_midi(instance* app);
    ~gui_plugin_midi() override;

    // Kind 4 refreshes the rows from the selected track.
    void update(const change_kinds& kinds) override;
    void refresh();

    instance* app() const { return app_; }

    widget& row(int i) const;
    label& channel_label(int i) const;
    image& chain_in(int i) const;
    image& chain_out(int i) const;
    keyrange& keys(int i) const;
    image& key_tracking(int i) const;
    image& snap_box() const;
    label& message() const;

    // The handlers, as the rows call them.
    void choose_channel(int i);
    void set_channel(int i, int choice);

  private:
    struct gui_plugin_midi_imp;
    instance* app_;
    std::unique_ptr<gui_plugin_midi_imp> imp_;
};

} // namespace tessaro
