// A clip's length changes move the song end at once when a part of it ends the song.
#include "core/model/clip_clipboard.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

using namespace tessaro;

TEST(ClipLengthSongEnd, EachLengthChangeOfTheLastPartMovesTheSongEnd)
{
    test::data_folder folder;
    auto app = test::start(folder, std::make_shared<test::platform_record>());
    project_imp& project = *app->imp->project;
    track_imp& t = project.track_at(0);
    pattern_imp& clip = t.clip(0);
    clip.set_length(3840);
    t.playlist->add_part(3840, 0);
    project.update_song_length();
    ASSERT_EQ(project.song_end, 7680);

    clip_clipboard board;
    midi_event e(0x90, 60, 100, 240);
    e.selected = true;
    clip.insert_event(1000, e);
    clip.set_length(3 * 3840);
    EXPECT_EQ(project.song_end, 4 * 3840) << "set length";
    clip.fit_length_to_bars();
    EXPECT_EQ(project.song_end, 2 * 3840) << "calculate";
    board.copy(clip);
    clip.view_start = 16;
    board.paste(clip);
    EXPECT_EQ(project.song_end, 6 * 3840) << "paste";
    clip.select_all(false);
    EXPECT_TRUE(clip.trim_left());
    EXPECT_EQ(project.song_end, 5 * 3840) << "trim left";
}
