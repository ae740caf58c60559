// One lane of the playlist page: the parts of a track's arrangement drawn as boxes on the time
// axis, where parts are inserted, selected, moved, copied and deleted with the mouse, the clip of
// selected parts is changed with Ctrl+wheel, and a clip label dragged from the clips page places
// a part that follows the pointer.
#pragma once

#include "core/model/playlist_imp.h"
#include "gui/toolkit/widget.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tessaro
{

class gui_playlist_imp;
class track_imp;

class gui_playlist_track : public widget
{
  public:
    enum drag_mode : int { drag_none = 0, drag_move = 1, drag_band = 2 };

    gui_playlist_track(gui_playlist_imp* page, int index);
    // A part still placed by a dragged clip label goes with the lane.
    ~gui_playlist_track() override;

    void paint(canvas& c) override;
    void on_mouse(int kind, point at) override;
    void on_wheel(point at, int steps) override;
    bool can_drop(widget* source, point at, bool copy) override;
    void drop(widget* source, point at, bool copy) override;
    void drag_leave() override;

    // The snapped tick under a lane x coordinate.
    int tick_at(int x) const;
    // Index into the hit rectangles (topmost box first), or -1.
    int hit_test(point at) const;
    void deselect_all();
    void band_select();
    void capture_selection();
    void remove_selected();
    void move_selection(int offset);

    // Calls f for each line column of the grid: its x and whether it starts a bar.
    static void grid_columns(int scroll, int zoom, int width,
                             const std::function<void(int x, int q, bool bar)>& f);

    struct hit_rect {
        int x = 0, y = 0, width = 0, height = 0;
        playpart* part = nullptr;
    };

    gui_playlist_imp* page;
    int index;
    track_imp* track;
    // The part a dragged clip label placed, found again by its address.
    const playpart* placed = nullptr;
    int mode = drag_none;
    bool copy_drag = false;
    std::vector<hit_rect> hits;
    std::int32_t anchor = 0;
    std::int32_t band_end = 0;
    std::int32_t last_offset = 0;
    playlist_imp::part_map move_buffer;

  private:
    playlist_imp::part_map& parts() const;
    playlist_imp::part_map::iterator find_placed() const;
    void remove_placed();
    void end_gesture();
};

} // namespace tessaro
