#pragma once
// What the benchmarks that load the plug-in library share as its host: the library they load and
// the host's side of the calls.
#include "core/plugins/vst2.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessaro::bench
{

// TESSARO_VST_BENCH_LIBRARY names another build of the library (to compare two builds).
inline const std::string vst_library = std::getenv("TESSARO_VST_BENCH_LIBRARY")
                                           ? std::getenv("TESSARO_VST_BENCH_LIBRARY")
                                           : std::string(TESSARO_VST_DIR) + "/Tessaro.so";

// A host that answers only its version.
inline vst2::VstIntPtr quiet_host(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*,
                                  float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

inline vst2::VstIntPtr call(vst2::AEffect* e, int opcode, int index = 0, vst2::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A data folder of the benchmark's own in the temporary folder, with the skin the build drew, named
// by the key file the library reads; removed at the end.
struct vst_data_place {
    std::filesystem::path dir;
    explicit vst_data_place(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid())))
    {
        namespace fs = std::filesystem;
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "xdg" / "Vandelmoor");
        std::error_code ec;
        fs::create_directory_symlink(fs::path(TESSARO_DATA_DIR) / "GUI", dir / "data" / "GUI", ec);
        std::ofstream(dir / "xdg" / "Vandelmoor" / "Tessaro.conf")
            << "path=" << (dir / "data").string() << "\n";
        setenv("XDG_CONFIG_HOME", (dir / "xdg").string().c_str(), 1);
    }
    ~vst_data_place()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    vst_data_place(const vst_data_place&) = delete;
    vst_data_place& operator=(const vst_data_place&) = delete;
};

} // namespace tessaro::bench
