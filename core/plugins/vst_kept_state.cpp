#include "core/plugins/vst_kept_state.h"

#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"

#include <algorithm>

namespace tessaro
{

vst_kept_state::vst_kept_state(plugin_vst& vst_)
    : vst(vst_), program_(vst_.current_program()), chunks(vst_.uses_chunks()),
      name(vst_.imp->current_program_name())
{
    if (chunks) {
        bank = stored_chunk::of(vst, false);
        preset = stored_chunk::of(vst, true);
    }
    // Also beside the chunks: a chunk that the effect writes as text gives the values back
    // rounded, and the exact ones follow it.
    parameters.resize(std::size_t(std::max(vst.parameter_count(), 0)));
    for (std::size_t n = 0; n < parameters.size(); ++n)
        parameters[n] = vst.get_parameter(int(n));
}

vst_kept_state::~vst_kept_state()
{
    if (vst.current_program() != program_)
        vst.set_program(program_);
    if (chunks) {
        // The bank first: giving it back may move the effect to another program, and the
        // program's chunk holds what the bank may not, the edits not stored yet.
        give_back_chunk(bank, false);
        if (vst.current_program() != program_)
            vst.set_program(program_);
        give_back_chunk(preset, true);
    }
    for (std::size_t n = 0; n < parameters.size(); ++n)
        if (vst.get_parameter(int(n)) != parameters[n])
            vst.set_parameter(int(n), parameters[n]);
    if (vst.imp->current_program_name() != name)
        vst.imp->write_program_name(name);
}

void vst_kept_state::give_back_chunk(const stored_chunk& kept, bool preset_chunk) const
{
    if (kept.empty())
        return;
    // Straight to the effect: the state it had comes back, so the names it gives stay as read.
    if (!stored_chunk::of(vst, preset_chunk).same_bytes(kept))
        vst.imp->dispatch(vst2::effSetChunk, preset_chunk ? 1 : 0, vst2::VstIntPtr(kept.size()),
                          kept.pointer());
}

} // namespace tessaro
