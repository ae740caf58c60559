#include "gui/edit/gui_plugin_midi.h"

namespace tessaro
{

gui_plugin_midi::gui_plugin_midi(instance* app) : flexbar(bar_down), app_(app) {}

gui_plugin_midi::~gui_plugin_midi() = default;

} // namespace tessaro
