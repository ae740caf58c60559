#pragma once
// The names of the programs that a hosted effect names only while they are current. Reading such a
// name means switching the effect to its program: that stops the effect's sound and would meet what
// a block does meanwhile (a program change, a learned controller). So the names are read by
// switching only where no block reaches the effect: when it is opened, before its slot plays it, and
// when its bank is replaced, with every block kept away. Then they are kept; the current program is
// always named as it stands, without a switch.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro
{

class plugin_vst;

class vst_program_names
{
  public:
    // Reads the name of every program the effect does not name by index: the current one as it
    // stands, each other one by a switch there, with the effect's state kept across. The caller
    // keeps blocks away from the effect.
    void read(plugin_vst& vst);
    // The name read for program n, none when it was not read.
    std::optional<std::wstring> find(int n) const;
    // Program n was renamed (or given a name by a preset) while current.
    void rename(int n, const std::wstring& name);

  private:
    // GUI and loading threads only; never taken by a block.
    mutable std::mutex mutex;
    std::vector<std::optional<std::wstring>> names;
};

} // namespace tessaro
