#pragma once
// The program's own window laid out in a test process: its platform with the skin the build drew,
// and no audio or MIDI device.
#include "app/instance.h"
#include "gui/main/gui_platform.h"
#include "gui/toolkit/skin.h"
#include "platform/audio_fake.h"
#include "platform/midi_backend.h"
#include "platform/utf.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::test
{

struct platform_with_built_skin : gui_platform {
    using gui_platform::gui_platform;
    void load_skin(const std::wstring&, int font_style) override
    {
        tessaro::load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        make_skin_fonts(get_skin(), font_style);
    }
};

// A configuration with that platform and the given data folder.
inline instance_config built_skin_config(const std::filesystem::path& data_folder)
{
    standalone_devices none;
    none.audio_list = [] { return std::make_unique<audio_fake_list>(std::vector<std::string>{}); };
    none.midi_backends = [] { return std::vector<std::unique_ptr<midi_backend>>{}; };
    instance_config config;
    config.data_folder = from_utf8(data_folder.string());
    config.platform = std::make_unique<platform_with_built_skin>(none);
    return config;
}

} // namespace tessaro::test
