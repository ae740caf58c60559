// The key columns of the clip editor: the piano keyboard beside the piano roll and the drum map's
// rows beside the drum grid. A press plays the key into the current track (louder further right);
// Shift + press selects the key's events, Shift + right press deselects them.
#pragma once

#include "gui/toolkit/widget.h"

#include <bitset>

namespace tessaro
{

class gui_pattern_imp;

class gui_pattern_keys : public widget
{
  public:
    explicit gui_pattern_keys(gui_pattern_imp* frame, bool drums = false);
    ~gui_pattern_keys() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;

    int key_at(int y) const;
    int velocity_at(int x) const;
    // Reads which keys the current slot sounds on the edit channel; true when that changed since
    // the last call, so the column needs a repaint.
    bool update_sounding();

    gui_pattern_imp* frame;
    const bool drums;
    int held_key = -1;

  private:
    // Keys lit because the slot sounds them ("Highlight playing notes").
    std::bitset<128> sounding;
    void paint_piano(canvas& c);
    void paint_drums(canvas& c);
    // Plain, pressed, root or outside (image set entries).
    int state_of(int key) const;
};

class gui_drumgrid_keys : public gui_pattern_keys
{
  public:
    explicit gui_drumgrid_keys(gui_pattern_imp* frame) : gui_pattern_keys(frame, true) {}
};

} // namespace tessaro
