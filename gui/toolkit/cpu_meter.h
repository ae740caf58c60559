// A label that shows the engine load as "CPU 26%", or a status text in its place. The GUI tick
// stores the load and refreshes the text every 21st tick.
#pragma once

#include "gui/toolkit/label.h"

namespace tessaro
{

class cpu_meter : public label
{
  public:
    cpu_meter() = default;

    void on_mouse(int kind, point at) override;

    // The status text when it is not empty, else the load in percent; the tick counter restarts.
    void show_text(const std::wstring& status);

    // 0 to 1, written by the GUI tick.
    float load = 0;
    int ticks = 0;
};

} // namespace tessaro
