#include "platform/module_path.h"

#include "platform/utf.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace tessaro
{

std::wstring module_path_of(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    // dladdr gives the name the library was opened with, possibly relative or through links.
    char* resolved = realpath(info.dli_fname, nullptr);
    const std::wstring path = from_native_path(resolved ? resolved : info.dli_fname);
    std::free(resolved);
    return path;
}

} // namespace tessaro
