#pragma once
// A stand-in for the track that clips and playlists reach: a real player lock and
// counters of what they asked for, with a check that refreshes run under the lock.
#include "core/model/pattern_imp_track.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
    // Called as each holder of the player lock leaves it, the lock still held.
    std::function<void()> on_leaving;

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
    void player_lock_leaving() override
    {
        if (on_leaving)
            on_leaving();
    }
};

using temp_folder = tessaro::test::test_folder;

inline std::string golden_path(const std::string& name)
{
    return std::string(TESSARO_TEST_DATA) + "/seq/" + name;
}

} // namespace tessaro::test
