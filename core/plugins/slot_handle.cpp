/*
 * Forwards file loading, error text and route count to the owned slot, giving false, empty text or
 * zero while the handle holds none.
 */
#include "core/plugins/slot_handle.h"

#include "core/plugins/plugin_imp.h"

namespace tessaro
{

slot_handle::slot_handle() = default;
slot_handle::~slot_handle() = default;

void slot_handle::delete_plugin_imp()
{
    imp.reset();
}

bool slot_handle::load_slot_file(const std::wstring& path)
{
    return imp && imp->load_file(path);
}

std::wstring slot_handle::slot_error_text() const
{
    return imp ? imp->error_text() : std::wstring();
}

int slot_handle::output_route_count() const
{
    return imp ? imp->output_route_count() : 0;
}

} // namespace tessaro
