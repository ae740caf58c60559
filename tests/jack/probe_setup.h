// What the program tests on JACK share: the Debian synth they load, and finding the probe's ports
// among the devices the program lists.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::test
{

inline const std::filesystem::path kars = "/usr/lib/vst/Kars-vst.so";

// The index of a device name in a driver's list, -1 when it is not there.
inline int name_index(const std::vector<std::wstring>& names, const std::wstring& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : int(found - names.begin());
}

} // namespace tessaro::test
