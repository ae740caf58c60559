#pragma once
// The slot's program hooks over the VST 2 adapter: the effect's program count,
// current program, program switch and program names.
#include "core/plugins/vst_program_hooks.h"

namespace tessaro
{

class plugin_interface;
class plugin_vst;

class vst_program_bridge : public vst_program_hooks
{
  public:
    // The hooks of a hosted VST 2 instance, or null for any other kind.
    vst_program_hooks* attach(plugin_interface* plugin);

    int program_count() override;
    int current_program() override;
    void set_program(int n) override;
    std::wstring program_name(int n) override;

  private:
    plugin_vst* adapter = nullptr;
};

} // namespace tessaro
