/*
 * An empty downward bar that keeps only the application pointer.
 */
#include "gui/main/gui_help.h"

namespace tessaro
{

gui_help::gui_help(instance* app) : flexbar(bar_down), app_(app) {}

gui_help::~gui_help() = default;

} // namespace tessaro
