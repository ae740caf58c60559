// A plug-in library whose entry refuses to create an instance.
#include "core/plugins/plugin_interface.h"

extern "C" tessaro::plugin_interface* tessaro_main(tessaro::host_interface*)
{
    return nullptr;
}
