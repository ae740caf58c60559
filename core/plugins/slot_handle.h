#pragma once
// The track's owning pointer of a slot. Swapping two slots swaps what two handles
// hold, so a slot always reaches its own handle.
#include <memory>
#include <string>

namespace tessaro
{

class plugin_imp;

class slot_handle
{
  public:
    slot_handle();
    ~slot_handle();
    slot_handle(const slot_handle&) = delete;
    slot_handle& operator=(const slot_handle&) = delete;

    std::unique_ptr<plugin_imp> imp;

    plugin_imp* get() const { return imp.get(); }
    plugin_imp* operator->() const { return imp.get(); }
    plugin_imp& operator*() const { return *imp; }

    // Forwarders used by the track and the file commands.
    void delete_plugin_imp();
    bool load_slot_file(const std::wstring& path);
    std::wstring slot_error_text() const;
    int output_route_count() const;
};

} // namespace tessaro
