#include "core/plugins/vst_program_names.h"

#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/vst_kept_state.h"

namespace tessaro
{

void vst_program_names::read(plugin_vst& vst)
{
    const int count = std::max(vst.program_count(), 0);
    std::vector<std::optional<std::wstring>> read_names(std::size_t(count), std::nullopt);
    std::vector<int> switched;
    const int current = vst.current_program();
    for (int n = 0; n < count; ++n) {
        if (vst.indexed_program_name(n))
            continue;
        if (n == current)
            read_names[std::size_t(n)] = vst.imp->current_program_name();
        else
            switched.push_back(n);
    }
    if (!switched.empty()) {
        vst_kept_state kept(vst);
        for (const int n : switched) {
            vst.set_program(n);
            read_names[std::size_t(n)] = vst.imp->current_program_name();
        }
    }
    std::lock_guard<std::mutex> guard(mutex);
    names.swap(read_names);
}

std::optional<std::wstring> vst_program_names::find(int n) const
{
    std::lock_guard<std::mutex> guard(mutex);
    if (n < 0 || std::size_t(n) >= names.size())
        return std::nullopt;
    return names[std::size_t(n)];
}

void vst_program_names::rename(int n, const std::wstring& name)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (n >= 0 && std::size_t(n) < names.size() && names[std::size_t(n)])
        names[std::size_t(n)] = name;
}

} // namespace tessaro
