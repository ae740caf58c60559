#include "gui/edit/gui_plugin_editor.h"

namespace tessaro
{

gui_plugin_editor::gui_plugin_editor(instance* app) : app_(app) {}

gui_plugin_editor::~gui_plugin_editor() = default;

void gui_plugin_editor::update(const change_kinds& kinds)
{
    if (kinds[19])
        relayout();
}

} // namespace tessaro
