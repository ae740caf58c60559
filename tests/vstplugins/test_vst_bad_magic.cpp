// A library whose entry returns a record that is not an effect: the host must
// refuse it by its magic number without calling through it.
#include "core/plugins/vst2.h"

namespace
{
vst2::AEffect not_an_effect{};
}

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback)
{
    not_an_effect.magic = vst2::make_magic('N', 'o', 'p', 'e');
    return &not_an_effect;
}
