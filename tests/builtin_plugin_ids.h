// The ids the tests load the built-in plug-ins by.
#pragma once

#include <string>

namespace tessaro::test
{

inline const std::wstring gain_plugin = L"\\plugin_audio_gain";

} // namespace tessaro::test
