#pragma once
// A loaded shared library. Plug-in libraries are opened with every symbol bound
// at once (a missing symbol fails the open, not a later call) and kept local, so
// that two plug-ins exporting the same names cannot see each other's symbols.
#include <memory>
#include <string>

namespace tessaro
{

class shared_library
{
  public:
    // Opens the library at path; null on failure, with the reason in last_error().
    static std::unique_ptr<shared_library> open(const std::wstring& path);
    // Closes the library: nothing created from it may be used afterwards.
    ~shared_library();

    shared_library(const shared_library&) = delete;
    shared_library& operator=(const shared_library&) = delete;

    // The address of an exported symbol, or null (the reason then in last_error()).
    void* symbol(const char* name) const;
    template <class F> F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

    // Text of the last failed open or lookup on the calling thread.
    static std::string last_error();

    // The plug-in build: the drawing and text libraries (cairo, pango, fontconfig, GLib) keep
    // process-wide state that is never freed, and GLib's type system keeps pango's types, so they
    // cannot be unloaded safely. Those already loaded with the plug-in stay loaded when the host
    // unloads it.
    static void keep_drawing_libraries_loaded();

  private:
    explicit shared_library(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace tessaro
