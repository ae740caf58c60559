// The master strip beside the track bar: a stereo meter of the master mix with two handles that
// set the left and right master levels.
#pragma once

#include "gui/toolkit/widget.h"

#include <memory>

namespace tessaro
{

class gui_track_master_imp;
class image_set;
class instance;

class gui_track_master : public widget
{
  public:
    explicit gui_track_master(instance* app);
    ~gui_track_master() override;

    void paint(canvas& c) override;
    // Left press or drag sets both levels; a right press picks the channel of its half, a right
    // drag sets only that one.
    void on_mouse(int kind, point at) override;
    // Moves both levels as a fader of 0 to 1 in hundredths moves with the wheel.
    void on_wheel(point at, int steps) override;

    // The newest peak levels of the master mix, every GUI tick.
    void set_levels(float left, float right);

    gui_track_master_imp& imp_master() { return *imp_; }

  private:
    std::unique_ptr<gui_track_master_imp> imp_;
};

// The strip's record: its images and the shown levels, peaks and over-range flags.
class gui_track_master_imp
{
  public:
    instance* app = nullptr;
    gui_track_master* owner = nullptr;
    const image_set* meter_image = nullptr;
    const image_set* left_handle = nullptr;
    const image_set* right_handle = nullptr;
    int handle_height = 18;
    bool right_drag_left = true;
    float level_left = 0.0f;
    float level_right = 0.0f;
    float peak_left = 0.0f;
    float peak_right = 0.0f;
    float release = 0.1f;
    float offset = 1.1920929e-07f;
    bool clip_left = false;
    bool clip_right = false;
    int peak_counter = 0;
    int clip_counter = 0;

    // The level a pointer at height y asks for; false when the strip is too short to tell.
    bool level_at(int y, float& level) const;
};

} // namespace tessaro
