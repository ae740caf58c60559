#pragma once
// The program operations of a hosted VST 2 instance that its slot uses to store,
// recall and import programs. The VST 2 adapter implements them beside
// plugin_interface; the slot finds them on its instance with dynamic_cast, so an
// instance without them (a built-in or an own-format plug-in) is not a VST 2 one.
#include <string>

namespace tessaro
{

class vst_program_hooks
{
  public:
    // The effect's number of programs.
    virtual int program_count() = 0;
    // effGetProgram.
    virtual int current_program() = 0;
    // effSetProgram, then the host's program_changed.
    virtual void set_program(int n) = 0;
    // The name of program n, without switching the effect.
    virtual std::wstring program_name(int n) = 0;

  protected:
    ~vst_program_hooks() = default;
};

} // namespace tessaro
