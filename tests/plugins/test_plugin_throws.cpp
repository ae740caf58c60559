// A plug-in library whose entry throws.
#include "core/plugins/plugin_interface.h"

#include <stdexcept>

namespace
{

// A type of the library's own, so that destroying the exception needs the library's code.
struct plugin_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
    ~plugin_failure() override = default;
};

} // namespace

extern "C" tessaro::plugin_interface* tessaro_main(tessaro::host_interface*)
{
    throw plugin_failure("cannot start");
}
