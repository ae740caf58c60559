#include "platform/shared_library.h"
#include "platform/utf.h"

#include <dlfcn.h>

namespace tessaro
{

namespace
{

thread_local std::string error_text;

void keep_error(const char* fallback)
{
    const char* text = ::dlerror();
    error_text = text ? text : fallback;
}

} // namespace

std::unique_ptr<shared_library> shared_library::open(const std::wstring& path)
{
    if (path.empty()) {
        error_text = "empty library path";
        return nullptr;
    }
    ::dlerror();
    void* handle = ::dlopen(to_native_path(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        keep_error("cannot open library");
        return nullptr;
    }
    return std::unique_ptr<shared_library>(new shared_library(handle));
}

shared_library::~shared_library()
{
    ::dlclose(handle_);
}

void* shared_library::symbol(const char* name) const
{
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address)
        keep_error("symbol not found");
    return address;
}

std::string shared_library::last_error()
{
    return error_text;
}

} // namespace tessaro
