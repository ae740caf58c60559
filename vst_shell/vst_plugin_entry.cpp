// The plug-in library's entry points. The host finds the library by one of three names of the
// same entry; every other symbol of the library stays hidden from it.
#include "platform/globals.h"
#include "platform/module_path.h"
#include "platform/shared_library.h"
#include "vst_shell/vst.h"

#include <new>

namespace
{

// The display connection the editor opened goes with the library, when the host unloads it.
struct display_closer {
    ~display_closer() { tessaro::close_display(); }
} closer;

vst2::AEffect* create_plugin(vst2::audioMasterCallback host)
{
    try {
        tessaro::shared_library::keep_drawing_libraries_loaded();
        // The library's own file decides the build ("Tessaro FX" is the effect) and, as the
        // program's file does, where the data folder lies.
        const std::wstring module = tessaro::module_path_of(reinterpret_cast<const void*>(&create_plugin));
        tessaro::globals& g = tessaro::globals::get();
        g.set_program_path(module);
        // A host's scanner may load the library with a display and nobody to answer a box: a
        // missing data folder is logged and shown when the editor opens. No folder is made for it.
        const std::wstring& folder = g.data_folder(true);
        std::wstring problem = g.data_folder_problem();
        if (!problem.empty())
            problem += L"\n\nThe plug-in runs with its built-in defaults and writes no file. Make the last of "
                       L"these folders a copy of the program's data folder, or name the data folder in the "
                       L"first line of Tessaro.ini beside the plug-in, then load the plug-in again.";
        auto* plugin = new tessaro::vst(host, folder, g.program_stem(), problem);
        return plugin->get_effect();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host)
{
    return create_plugin(host);
}

extern "C" __attribute__((visibility("default"))) vst2::AEffect* vst_main(vst2::audioMasterCallback host)
{
    return create_plugin(host);
}

// C++ cannot name a function main with another signature; the assembler name gives the export.
extern "C" __attribute__((visibility("default"))) vst2::AEffect*
tessaro_vst_main_entry(vst2::audioMasterCallback host) asm("main");

vst2::AEffect* tessaro_vst_main_entry(vst2::audioMasterCallback host)
{
    return create_plugin(host);
}
