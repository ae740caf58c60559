/*
 * Gives program access to a plug-in. A plug-in that has the hooks itself is returned as it is. A
 * VST 2 plug-in is served through this bridge, which forwards to its effect.
 */
#include "core/plugins/vst_program_bridge.h"

#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/vst2.h"

namespace tessaro
{

vst_program_hooks* vst_program_bridge::attach(plugin_interface* plugin)
{
    if (auto* own = dynamic_cast<vst_program_hooks*>(plugin))
        return own;
    adapter = dynamic_cast<plugin_vst*>(plugin);
    return adapter ? this : nullptr;
}

int vst_program_bridge::program_count()
{
    // Zero when no VST plug-in, implementation or effect is attached.
    return adapter && adapter->imp && adapter->imp->effect ? adapter->imp->effect->numPrograms : 0;
}

int vst_program_bridge::current_program()
{
    return adapter && adapter->imp ? int(adapter->imp->dispatch(vst2::effGetProgram)) : 0;
}

void vst_program_bridge::set_program(int n)
{
    if (adapter)
        adapter->set_program(n);
}

std::wstring vst_program_bridge::program_name(int n)
{
    return adapter ? adapter->program_name(n) : std::wstring();
}

} // namespace tessaro
