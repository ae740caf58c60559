// A data folder holding a plug-in build's settings whose songlist entry 0 is a prepared project,
// loaded by a program change on channel 16; and what the plug-in libraries need to find it.
#pragma once

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/model/transport_state.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/program_imp.h"
#include "project_test_support.h"

#include <cstdlib>
#include <fstream>

namespace tessaro::test
{

constexpr const char* kars_path = "/usr/lib/vst/Kars-vst.so";
constexpr float gain_level = 0.5f;

struct plugin_data {
    data_folder folder;
    std::filesystem::path config_home = folder.dir / "xdg";

    // song: "gain" (track 1: host input pair 1 through the built-in gain at gain_level to output
    // pair 1; a fresh effect passes its input unchanged, so the level tells the song is there),
    // "kars" (track 1: the instrument, MIDI from the host on channel 1, to output pair 1) or "clip"
    // (track 1: a playing clip of 64 notes to MIDI output port 1).
    explicit plugin_data(const std::string& song)
    {
        const std::wstring project_path = folder.file(song + ".tessaro_project");
        {
            instance app(folder.path());
            settings_imp& s = *app.imp->settings->imp;
            s.set_defaults();
            app.imp->create_project();
            track_imp& t = app.imp->project->track_at(0);
            plugin_imp& slot = t.slot(0);
            if (song == "kars") {
                slot.load_plugin(from_utf8(kars_path), true);
                t.midi_input_port = 0;
                t.input_channel = 0;
            } else if (song == "clip") {
                // 64 notes, one every 60 ticks, in a one-bar clip that plays to MIDI output port 1
                // (the host) as soon as the project is loaded.
                pattern_imp& clip = t.clip(0);
                for (int i = 0; i < 64; ++i)
                    clip.events.emplace(i * 60, midi_event(0x90, 48 + i % 24, 100, 30));
                t.midi_output_port = 0;
                app.imp->transport->playing = true;
            } else {
                slot.load_plugin(L"\\plugin_audio_gain", true);
                slot.plugin->set_parameter(0, gain_level);
                slot.current_program()->capture(false);
                t.audio_input_port = 0;
            }
            t.audio_output_port = 0;
            app.imp->project->save_file(project_path);
            // Program changes are read only while something asks for incoming notes or messages:
            // here the transport starts on the first note.
            app.imp->settings->set_flag(option_start_on_first_note, true);
            s.songs->program_channel = 15;
            s.songs->set_entry(0, project_path);
            std::filesystem::create_directories(folder.dir / "Config");
            app.imp->settings->save(folder.file("Config/plugin_vst.ini"));
        }
        std::filesystem::create_directories(config_home / "Vandelmoor");
        std::ofstream(config_home / "Vandelmoor" / "Tessaro.conf") << "path=" << folder.dir.string() << "\n";
        setenv("XDG_CONFIG_HOME", config_home.string().c_str(), 1);
    }
};

} // namespace tessaro::test
