// The key columns of the clip editor: the piano keyboard beside the piano roll and the drum map's
// rows beside the drum grid. A press plays the key into the current track (louder further right);
// Shift + press selects the key's events, Shift + right press deselects them.
#pragma once

#include "gui/toolkit/widget.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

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
    // The whole name of a drum key: its name in the drum map, or its Key Out note's name.
    std::wstring full_name(int key) const;
    // The name a drum row shows: whole when it fits the column, else in a short form
    // (short_drum_name).
    std::wstring shown_name(canvas& c, int key);
    // Reads which keys the current slot sounds on the edit channel; true when that changed since
    // the last call, so the column needs a repaint.
    bool update_sounding();

    gui_pattern_imp* frame;
    const bool drums;
    int held_key = -1;

  private:
    struct shown_drum_name {
        std::wstring name;
        int room = 0;
        std::uint32_t font = 0;
        std::wstring shown;
    };
    // The short names of the drum rows, kept until the name, the room or the font changes.
    std::array<shown_drum_name, 128> shown_names;
    void show_hint(const std::wstring& text);
    // Keys lit because the slot sounds them ("Highlight playing notes").
    std::bitset<128> sounding;
    void paint_piano(canvas& c);
    void paint_drums(canvas& c);
    // Plain, pressed, root or outside (image set entries).
    int state_of(int key) const;
};

// A drum name made to fit a room: the longest of its words that have a short form in drum
// language are shortened first ("Acoustic Snare" to "Ac. Snare", "Crash Cymbal 1" to "Crash Cym 1"),
// one after another; a name still too long is cut at its end, with an ellipsis, keeping a number
// that ends it ("Ride… 2"). Empty when not even the ellipsis fits.
std::wstring short_drum_name(const std::wstring& name, const std::function<bool(const std::wstring&)>& fits);

class gui_drumgrid_keys : public gui_pattern_keys
{
  public:
    explicit gui_drumgrid_keys(gui_pattern_imp* frame) : gui_pattern_keys(frame, true) {}
};

} // namespace tessaro
