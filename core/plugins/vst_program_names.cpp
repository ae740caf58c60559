#include "core/plugins/vst_program_names.h"

#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/vst_kept_state.h"
#include "platform/lock.h"

namespace tessaro
{

std::wstring vst_program_names::read(plugin_vst& vst, int n)
{
    const unsigned seen = changes.load(std::memory_order_acquire);
    if (seen != read_after) {
        names.clear();
        read_after = seen;
    }
    if (auto found = names.find(n); found != names.end())
        return found->second;
    std::wstring name;
    {
        lock_scope guard(vst.imp->processing);
        vst_kept_state kept(vst);
        vst.set_program(n);
        name = vst.imp->current_program_name();
    }
    // A name read while the effect was given another state meanwhile is not kept.
    if (changes.load(std::memory_order_acquire) == seen)
        names.emplace(n, name);
    return name;
}

} // namespace tessaro
