/*
 * Forwards to the gear_imp it owns. A scan started from here always forces a folder scan, and
 * set_changed only raises the rescan flag.
 */
#include "core/plugins/gear.h"
#include "core/plugins/gear_imp.h"

namespace tessaro
{

gear::gear(instance* application) : imp(std::make_unique<gear_imp>(application)) {}

gear::~gear() = default;

void gear::scan_plugins(const scan_progress& progress)
{
    imp->scan_plugins(true, progress);
}

std::wstring gear::find_plugin_path(const std::wstring& name) const
{
    return imp->find_plugin_path(name);
}

void gear::set_changed()
{
    imp->changed = true;
}

} // namespace tessaro
