#pragma once
// A stand-in for the track that clips and playlists reach: a real player lock and
// counters of what they asked for, with a check that refreshes run under the lock.
#include "core/model/pattern_imp_track.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tessaro::test
{

inline bool held_by_another_thread(lock& l)
{
    bool entered = false;
    std::thread t([&] {
        entered = l.try_enter();
        if (entered)
            l.leave();
    });
    t.join();
    return !entered;
}

class test_track : public track_link
{
  public:
    lock player;
    int refreshes = 0;
    int refreshes_unlocked = 0;
    int clips_changed = 0;
    int song_length_updates = 0;
    bool lock_remote = false;
    bool recording = false;
    // When set, every refresh checks that the player lock is held.
    bool check_lock = true;

    lock& player_lock() override { return player; }
    void refresh_player() override
    {
        ++refreshes;
        if (check_lock && !held_by_another_thread(player))
            ++refreshes_unlocked;
    }
    void set_clips_changed() override { ++clips_changed; }
    bool lock_clip_remote() const override { return lock_remote; }
    bool project_recording() const override { return recording; }
    void update_song_length() override { ++song_length_updates; }
};

inline std::string read_bytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A fresh folder per test, removed when the test ends.
class temp_folder
{
  public:
    temp_folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir =
            std::filesystem::temp_directory_path() / ("tessaro_" + std::string(info->test_suite_name()) +
                                                      "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~temp_folder() { std::filesystem::remove_all(dir); }
    std::wstring file(const std::string& name) const { return from_utf8((dir / name).string()); }
    std::filesystem::path dir;
};

inline std::string golden_path(const std::string& name)
{
    return std::string(TESSARO_TEST_DATA) + "/seq/" + name;
}

} // namespace tessaro::test
