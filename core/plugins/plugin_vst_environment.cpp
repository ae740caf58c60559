#include "core/plugins/plugin_vst_environment.h"

namespace tessaro
{

plugin_vst_environment& plugin_vst_environment::of(instance*)
{
    // One per process until the application object owns its own.
    static plugin_vst_environment shared;
    return shared;
}

void plugin_vst_environment::fill_time_info(vst2::VstTimeInfo& info)
{
    tessaro::fill_time_info(info, transport);
}

double plugin_vst_environment::tempo()
{
    return transport.tempo;
}

void plugin_vst_environment::size_editor(host_interface*, int, int) {}

} // namespace tessaro
