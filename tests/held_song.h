// Holds the worker inside a song load: the song's first track holds the project's test effect in
// slots 0 and 1; the creation of the second waits while the test holds it (TEST_VST_HOLD in the test
// plug-in). The worker is then inside its job, with the project half loaded and the first effect
// live in it, for as long as the test likes. Every test effect asks for idle calls when it opens.
#pragma once

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "platform/utf.h"
#include "platform/worker_thread.h"
#include "tests/vstplugins/vst_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace tessaro::test
{

// Lets the instance's loader find the test plug-ins by path.
inline void allow_test_plugins(instance& app)
{
    app.imp->settings->imp->folder_lists[settings::vst_folder] = {
        {L"VST", from_utf8(tessaro_test::test_vst_path("effect").parent_path().string())}};
}

struct held_song {
    instance& app;
    int entry;
    std::filesystem::path dir;
    std::filesystem::path flag = dir / "hold";

    held_song(instance& target, int songlist_entry)
        : app(target), entry(songlist_entry),
          dir(std::filesystem::temp_directory_path() / ("tessaro_held_song_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(dir);
        const std::wstring song = from_utf8((dir / "held.tessaro_project").string());
        {
            instance maker(from_utf8((dir / "data").string()));
            maker.imp->settings->imp->set_defaults();
            allow_test_plugins(maker);
            maker.imp->create_project();
            for (int slot = 0; slot < 2; ++slot)
                maker.imp->project->track_at(0).slot(slot).load_plugin(
                    from_utf8(tessaro_test::test_vst_path("effect").string()), true);
            maker.imp->project->save_file(song);
        }
        allow_test_plugins(app);
        app.imp->settings->imp->songs->set_entry(entry, song);
        setenv("TEST_VST_HOLD", flag.c_str(), 1);
        setenv("TEST_VST_ASK_IDLE", "1", 1);
    }
    ~held_song()
    {
        release();
        unsetenv("TEST_VST_HOLD");
        unsetenv("TEST_VST_ASK_IDLE");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    held_song(const held_song&) = delete;
    held_song& operator=(const held_song&) = delete;

    // Asks for the song as a program change does (the window hidden): true once the worker waits
    // inside the load.
    bool start()
    {
        std::ofstream(flag) << 2;
        std::thread([this] { app.imp->request_song(unsigned(entry)); }).join();
        for (int i = 0; i < 1000; ++i) {
            std::string word;
            std::ifstream(flag) >> word;
            if (word == "held")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void release()
    {
        std::error_code ec;
        std::filesystem::remove(flag, ec);
    }

    // After the load: the state of the song's first effect, and the idle calls it had.
    static test_vst::state& first_effect(instance& app)
    {
        auto* adapter = dynamic_cast<plugin_vst*>(app.imp->project->track_at(0).slot(0).plugin);
        return *reinterpret_cast<test_vst::state*>(
            adapter->imp->dispatch(vst2::effVendorSpecific, test_vst::state_request));
    }
    static long idle_calls(test_vst::state& state)
    {
        std::lock_guard<std::mutex> hold(state.log_mutex);
        return std::count_if(state.log.begin(), state.log.end(),
                             [](const test_vst::dispatched& d) { return d.opcode == vst2::effIdle; });
    }
};

// Waits until the worker has taken the requested entry, then stops it, which waits for the end of
// its job.
inline bool finish_worker(instance& app)
{
    for (int i = 0; i < 500 && app.imp->feedback.pending_worker_song() >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool taken = app.imp->feedback.pending_worker_song() < 0;
    app.imp->worker->stop();
    return taken;
}

} // namespace tessaro::test
