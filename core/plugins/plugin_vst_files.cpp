// Preset and bank files of a hosted effect. A file is read and checked whole
// before the effect is touched; saves replace the old file only once the new one
// is complete.
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/vst_files.h"
#include "core/plugins/vst_kept_state.h"
#include "platform/archive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tessaro
{

using namespace vst2;

namespace
{

class program_switch
{
  public:
    // Makes p the effect's program for the scope; the previous one always comes back.
    // Switching to the program already current is left out: some effects reload the
    // program then and lose the user's unsaved changes.
    program_switch(plugin_vst_imp& imp, int p)
        : imp(imp), previous(static_cast<int>(imp.dispatch(effGetProgram))), switched(p != previous)
    {
        if (switched)
            imp.owner->set_program(p);
    }
    ~program_switch()
    {
        if (switched)
            imp.owner->set_program(previous);
    }
    program_switch(const program_switch&) = delete;
    program_switch& operator=(const program_switch&) = delete;

  private:
    plugin_vst_imp& imp;
    int previous;
    bool switched;
};

vst_effect_shape shape_of(const AEffect& effect)
{
    return {effect.uniqueID, effect.numParams, effect.numPrograms,
            (effect.flags & effFlagsProgramChunks) != 0};
}

bool uses_chunks(const AEffect& effect)
{
    return (effect.flags & effFlagsProgramChunks) != 0;
}

// The current program as a record (program p is already switched in).
bool capture_program(plugin_vst_imp& imp, vst_program_record& record)
{
    const AEffect& effect = *imp.effect;
    record.fx_magic = uses_chunks(effect) ? chunkPresetMagic : fMagic;
    record.version = effect.version;
    record.fx_id = effect.uniqueID;
    record.fx_version = effect.version;
    record.num_params = effect.numParams;
    char name[257] = {};
    imp.dispatch(effGetProgramName, 0, 0, name);
    name[256] = 0;
    std::memcpy(record.name, name, vst_program_name_size);
    if (record.fx_magic == chunkPresetMagic) {
        void* data = nullptr;
        const VstIntPtr n = imp.dispatch(effGetChunk, 1, 0, &data);
        if (n < 0 || n > INT32_MAX || (n > 0 && !data))
            return false;
        record.chunk.assign(static_cast<const char*>(data), static_cast<std::size_t>(n));
    } else {
        record.params.resize(static_cast<std::size_t>(std::max(effect.numParams, 0)));
        for (std::size_t i = 0; i < record.params.size(); ++i)
            record.params[i] = imp.get_parameter(static_cast<int>(i));
    }
    return true;
}

void apply_program(plugin_vst_imp& imp, int p, vst_program_record& record)
{
    program_switch in(imp, p);
    imp.dispatch(effSetProgramName, 0, 0, record.name);
    if (record.fx_magic == chunkPresetMagic) {
        imp.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(record.chunk.size()), record.chunk.data());
    } else {
        for (std::size_t i = 0; i < record.params.size(); ++i)
            imp.set_parameter(static_cast<int>(i), record.params[i]);
    }
}

// Runs a file operation: true for an empty path or without an effect, false when
// the operation fails or the effect throws meanwhile. The body gets a test of the
// latter, so that a save writes nothing the effect failed to give.
template <class F> bool file_operation(plugin_vst_imp& imp, const std::wstring& path, F body)
{
    if (path.empty() || !imp.effect)
        return true;
    try {
        const unsigned faults = imp.fault_count.load();
        auto clean = [&] { return imp.fault_count.load() == faults; };
        return body(clean) && clean();
    } catch (...) {
        return false;
    }
}

// A file of the effect's state: made by make under the guard of a file operation, then written.
template <class F> write_result write_effect_file(plugin_vst_imp& imp, const std::wstring& path, F make)
{
    std::string bytes;
    bool made = false;
    if (!file_operation(imp, path, [&](auto clean) { return made = make(bytes) && clean(); }))
        return write_result::failed(path, L"The plug-in did not give its state");
    // An empty path or no effect: nothing to write.
    if (!made)
        return {path, {}};
    return write_file_atomically(path, bytes);
}

} // namespace

bool plugin_vst_imp::load_preset_file(const std::wstring& path)
{
    return file_operation(*this, path, [&](auto) {
        std::string bytes;
        if (!read_whole_file(path, bytes))
            return false;
        std::size_t pos = 0;
        vst_program_record record;
        if (!read_vst_program(bytes, pos, shape_of(*effect), record))
            return false;
        const int current = static_cast<int>(dispatch(effGetProgram));
        apply_program(*this, current, record);
        program_names.rename(current, current_program_name());
        return true;
    });
}

write_result plugin_vst_imp::save_preset_file(const std::wstring& path)
{
    return write_effect_file(*this, path, [&](std::string& bytes) {
        vst_program_record record;
        if (!capture_program(*this, record))
            return false;
        write_vst_program(bytes, record);
        return true;
    });
}

bool plugin_vst_imp::load_bank_file(const std::wstring& path)
{
    return file_operation(*this, path, [&](auto) {
        std::string bytes;
        if (!read_whole_file(path, bytes))
            return false;
        return apply_bank(bytes, true);
    });
}

bool plugin_vst_imp::apply_bank(const std::string& bytes, bool names_follow)
{
    vst_bank_record bank;
    if (!read_vst_bank(bytes, shape_of(*effect), bank))
        return false;
    // The bank replaces the programs, whole as a chunk or switched through one by one: no block
    // of the effect's slot meets that.
    effect_hold hold(*this);
    const bool chunk = bank.fx_magic == chunkBankMagic;
    if (chunk) {
        dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.chunk.size()), bank.chunk.data());
    } else {
        for (std::size_t p = 0; p < bank.programs.size(); ++p)
            apply_program(*this, static_cast<int>(p), bank.programs[p]);
    }
    if (names_follow)
        program_names.bank_replaced(bytes, false, chunk ? effect->numPrograms : int(bank.programs.size()));
    return true;
}

write_result plugin_vst_imp::save_bank_file(const std::wstring& path)
{
    return write_effect_file(*this, path, [&](std::string& bytes) {
        vst_bank_record bank;
        bank.fx_magic = uses_chunks(*effect) ? chunkBankMagic : bankMagic;
        bank.version = effect->version;
        bank.fx_id = effect->uniqueID;
        bank.fx_version = effect->version;
        if (bank.fx_magic == chunkBankMagic) {
            void* data = nullptr;
            const VstIntPtr n = dispatch(effGetChunk, 0, 0, &data);
            if (n < 0 || n > INT32_MAX || (n > 0 && !data))
                return false;
            bank.chunk.assign(static_cast<const char*>(data), static_cast<std::size_t>(n));
            // The header still counts the effect's programs.
            bank.programs.resize(static_cast<std::size_t>(std::max(effect->numPrograms, 0)));
        } else {
            bank.programs.resize(static_cast<std::size_t>(std::max(effect->numPrograms, 0)));
            // The effect's programs are read by switching to each, with no block of its slot
            // running and the live state kept across. The current one goes first, as it stands:
            // an effect that reloads a program it is switched to would give its stored version
            // later.
            effect_hold hold(*this);
            vst_kept_state kept(*owner);
            const auto current = static_cast<std::size_t>(kept.program());
            if (current < bank.programs.size() && !capture_program(*this, bank.programs[current]))
                return false;
            for (std::size_t p = 0; p < bank.programs.size(); ++p) {
                if (p == current)
                    continue;
                owner->set_program(static_cast<int>(p));
                if (!capture_program(*this, bank.programs[p]))
                    return false;
            }
        }
        write_vst_bank(bytes, bank);
        return true;
    });
}

} // namespace tessaro
