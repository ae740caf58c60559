// What the program tests on JACK share: the Debian synth they load, finding the probe's ports
// among the devices the program lists, and an application object wired to them.
#pragma once

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/instance_platform_standalone.h"
#include "app/settings_imp.h"
#include "platform/midi_driver.h"
#include "platform/utf.h"

#include <algorithm>
#include <filesystem>
#include <memory>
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

// An application object with its data in that folder, on the standalone platform, whose first MIDI
// input listens to the probe's MIDI output and whose first MIDI output plays to the probe's MIDI
// input; either stays -1 when the probe's port is not listed.
inline std::unique_ptr<instance> instance_wired_to_probe(const std::filesystem::path& data_folder)
{
    instance_config config;
    config.data_folder = from_utf8(data_folder.string());
    config.platform = std::make_unique<instance_platform_standalone>();
    auto app = std::make_unique<instance>(std::move(config));
    auto& platform = static_cast<instance_platform_standalone&>(*app->imp->platform);
    settings_imp& s = *app->imp->settings->imp;
    s.midi_inputs[0] = name_index(platform.midi()->get_input_names(), L"tessaro_probe:midi_out");
    s.midi_outputs[0] = name_index(platform.midi()->get_output_names(), L"tessaro_probe:midi_in");
    return app;
}

} // namespace tessaro::test
