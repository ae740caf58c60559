#include "gui/edit/gui_track_setup.h"

namespace tessaro
{

gui_track_setup::gui_track_setup(instance* app) : flexbar(bar_down), app_(app) {}

gui_track_setup::~gui_track_setup() = default;

} // namespace tessaro
