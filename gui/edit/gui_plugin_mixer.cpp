#include "gui/edit/gui_plugin_mixer.h"

namespace tessaro
{

gui_plugin_mixer::gui_plugin_mixer(instance* app) : flexbar(bar_down), app_(app) {}

gui_plugin_mixer::~gui_plugin_mixer() = default;

} // namespace tessaro
