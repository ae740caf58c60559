/*
 * Each device, skin and step call becomes a string appended to the shared record, so a test can
 * compare the exact order of calls. ctrl_held answers from the record's flag.
 */
#pragma once
// A recording stand-in for the devices and the main window, and a started instance over a fresh
// data folder, for the project, track and application-object tests.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::test
{

// Shared by pointer, so the test keeps reading it after the platform is moved into the instance.
struct platform_record {
    std::vector<std::string> calls;
    bool ctrl = false;
};

class recording_platform : public instance_platform
{
  public:
    explicit recording_platform(std::shared_ptr<platform_record> r) : record(std::move(r)) {}

    void create_midi_driver(instance&) override { add("midi driver created"); }
    void create_audio_driver(instance&) override { add("audio driver created"); }
    void load_skin(const std::wstring&, int) override { add("skin loaded"); }
    void open_midi() override { add("midi opened"); }
    void close_midi() override { add("midi closed"); }
    bool run_audio() override
    {
        add("audio running");
        return true;
    }
    void stop_audio() override { add("audio stopped"); }
    void delete_audio_driver() override { add("audio driver deleted"); }
    void delete_midi_driver() override { add("midi driver deleted"); }
    bool ctrl_held() override { return record->ctrl; }
    void step(const char* name) override { add(std::string("step: ") + name); }

    std::shared_ptr<platform_record> record;

  private:
    void add(std::string s) { record->calls.push_back(std::move(s)); }
};

using data_folder = tessaro::test::test_folder;

// Builds an instance whose data folder is the test folder. The build kind and program stem default
// to a standalone build named Tessaro. The platform owns its share of the record.
inline std::unique_ptr<instance> start(const data_folder& folder, std::shared_ptr<platform_record> record,
                                       bool plugin_build = false, std::wstring stem = L"Tessaro")
{
    instance_config config;
    config.data_folder = folder.path();
    config.plugin_build = plugin_build;
    config.program_stem = std::move(stem);
    config.platform = std::make_unique<recording_platform>(std::move(record));
    return std::make_unique<instance>(std::move(config));
}

} // namespace tessaro::test
