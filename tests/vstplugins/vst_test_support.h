#pragma once
// Opens the project's test VST 2 plug-ins straight through the adapter, with a
// slot stand-in as host, and reaches the state they record.
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "platform/shared_library.h"
#include "platform/utf.h"
#include "tests/vstplugins/test_vst_state.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro_test
{

inline std::filesystem::path test_vst_path(const std::string& kind)
{
    return std::filesystem::path(TESSARO_BINARY_DIR) / "tests" / "vstplugins" / ("test_vst_" + kind + ".so");
}

struct opened_vst {
    std::unique_ptr<tessaro::shared_library> library;
    std::unique_ptr<tessaro::plugin_vst> vst;
    bool opened = false;

    // The effect is closed before its library goes.
    ~opened_vst()
    {
        vst.reset();
        library.reset();
    }
    tessaro::plugin_vst_imp& imp() { return *vst->imp; }
    test_vst::state& state()
    {
        return *reinterpret_cast<test_vst::state*>(
            vst->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    }
};

// What a host can read of an effect's state without switching programs: its program, its bank
// and program chunks when it keeps chunks, and every parameter.
struct vst_live_state {
    int program = -1;
    std::string bank, preset;
    std::vector<float> parameters;
    bool operator==(const vst_live_state&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const vst_live_state& s)
    {
        out << "program " << s.program << ", chunks of " << s.bank.size() << " and " << s.preset.size()
            << " bytes, parameters";
        for (float p : s.parameters)
            out << " " << p;
        return out;
    }
};

inline vst_live_state live_state_of(tessaro::plugin_vst& vst)
{
    vst_live_state s;
    s.program = vst.current_program();
    auto chunk = [&](bool preset) {
        void* data = nullptr;
        const int size = vst.get_chunk(&data, preset);
        return std::string(static_cast<const char*>(data), std::size_t(size));
    };
    if (vst.uses_chunks()) {
        s.bank = chunk(false);
        s.preset = chunk(true);
    }
    for (int n = 0; n < vst.parameter_count(); ++n)
        s.parameters.push_back(vst.get_parameter(n));
    return s;
}

inline std::unique_ptr<opened_vst> open_vst(const std::filesystem::path& path, tessaro::host_interface* host,
                                            tessaro::instance* application = nullptr)
{
    auto result = std::make_unique<opened_vst>();
    const std::wstring wide = tessaro::from_utf8(path.string());
    result->library = tessaro::shared_library::open(wide);
    if (!result->library)
        return result;
    result->vst = std::make_unique<tessaro::plugin_vst>(host, application);
    result->opened = result->vst->imp->open(wide, result->library.get());
    return result;
}

// The chunk of one of the effect's programs, taken with that program current.
inline std::string program_chunk(tessaro::plugin_vst& vst, int program)
{
    vst.set_program(program);
    void* data = nullptr;
    const int size = vst.get_chunk(&data, true);
    return size > 0 && data ? std::string(static_cast<const char*>(data), std::size_t(size)) : std::string();
}

} // namespace tessaro_test
