// The clip editor's footer: live transforms of the selected events while a dragger is held
// (Extend, Cycle, Length, Value), step buttons that halve or double distances, and the shuffle and
// random labels.
#pragma once

#include "core/model/clip_transform.h"
#include "gui/toolkit/flexbar.h"

#include <random>

namespace tessaro
{

class dragger;
class gui_pattern_imp;

class gui_pattern_foot : public flexbar
{
  public:
    explicit gui_pattern_foot(gui_pattern_imp* frame);
    ~gui_pattern_foot() override;

    enum transform_kind { extend, cycle, length, value };
    void pressed(transform_kind kind);
    void released(transform_kind kind);
    void apply(transform_kind kind);
    void extend_by(double factor);
    void shuffle(int kind);

    // The draws of Shuffle and Random; tests seed it.
    std::mt19937 random_engine{std::random_device{}()};

    gui_pattern_imp* frame;
    clip_transform transform;
    dragger* draggers[4] = {};
    // Between a press and the release of that dragger.
    int active = -1;

  private:
    int step() const;
};

} // namespace tessaro
