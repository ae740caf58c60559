#pragma once
// What a hosted effect holds of its current program, kept across program switches the user did
// not ask for (reading names, saving files): some effects reload a program they are switched to
// from their own bank and would lose the live state, and with it the user's edits or a state the
// project gave them. GUI thread; the caller keeps blocks away while the effect is switched.
#include "core/plugins/stored_chunk.h"

#include <string>
#include <vector>

namespace tessaro
{

class plugin_vst;

class vst_kept_state
{
  public:
    // Reads the current program, its name, every parameter and, for an effect that keeps chunks,
    // its bank and program chunks.
    explicit vst_kept_state(plugin_vst& vst);
    // Switches back to the program and gives back what the effect lost of the rest; an effect
    // that kept it gets no further call.
    ~vst_kept_state();
    vst_kept_state(const vst_kept_state&) = delete;
    vst_kept_state& operator=(const vst_kept_state&) = delete;

    int program() const { return program_; }

  private:
    void give_back_chunk(const stored_chunk& kept, bool preset) const;

    plugin_vst& vst;
    int program_;
    bool chunks;
    std::wstring name;
    stored_chunk bank, preset;
    std::vector<float> parameters;
};

} // namespace tessaro
