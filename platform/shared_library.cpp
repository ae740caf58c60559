#include "platform/shared_library.h"
#include "platform/utf.h"

#include <dlfcn.h>

#include <cstring>

namespace tessaro
{

namespace
{

// A plain buffer: a thread-local object with a destructor would keep a plug-in build of this code
// loaded until the host's thread ends.
thread_local char error_text[512];

void set_error(const char* text)
{
    std::strncpy(error_text, text, sizeof error_text - 1);
    error_text[sizeof error_text - 1] = '\0';
}

void keep_error(const char* fallback)
{
    const char* text = ::dlerror();
    set_error(text ? text : fallback);
}

} // namespace

std::unique_ptr<shared_library> shared_library::open(const std::wstring& path)
{
    if (path.empty()) {
        set_error("empty library path");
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

void shared_library::keep_drawing_libraries_loaded()
{
    static const char* const names[] = {
        "libglib-2.0.so.0",  "libgobject-2.0.so.0",  "libfontconfig.so.1",
        "libfreetype.so.6",  "libharfbuzz.so.0",     "libcairo.so.2",
        "libpango-1.0.so.0", "libpangoft2-1.0.so.0", "libpangocairo-1.0.so.0"};
    // A library not loaded stays so; a loaded one is marked never to be unloaded.
    for (const char* name : names)
        if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            ::dlclose(handle);
}

std::string shared_library::last_error()
{
    return std::string(error_text);
}

} // namespace tessaro
