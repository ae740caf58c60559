// A clip's length changes move the song end at once when a part of it ends the song.
#include "core/model/clip_clipboard.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

using namespace tessaro;

// The part starts at 3840 and plays this clip, so each length change shows as 3840 plus the new
// length: set_length(3 * 3840) gives 3840 + 11520 = 4 * 3840.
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
    // Baseline: the part starts at 3840 and the clip is 3840 long, so the song ends at 7680.
    ASSERT_EQ(project.song_end, 7680);

    clip_clipboard board;
    midi_event e(0x90, 60, 100, 240);
    e.selected = true;
    clip.insert_event(1000, e);
    clip.set_length(3 * 3840);
    EXPECT_EQ(project.song_end, 4 * 3840) << "set length";
    // The only note spans ticks 1000 to 1240, so the fitted clip is 3840 long and the song end
    // falls back to 2 * 3840.
    clip.fit_length_to_bars();
    EXPECT_EQ(project.song_end, 2 * 3840) << "calculate";
    board.copy(clip);
    clip.view_start = 16;
    board.paste(clip);
    // The song end of 3840 + 5 * 3840 shows that the paste left the clip 5 * 3840 long.
    EXPECT_EQ(project.song_end, 6 * 3840) << "paste";
    clip.select_all(false);
    EXPECT_TRUE(clip.trim_left());
    EXPECT_EQ(project.song_end, 5 * 3840) << "trim left";
}

// Every change of a track's parts recomputes the song end, so no caller leaves a stale one behind.
TEST(PartSongEnd, AddRemoveAndAssignMoveTheSongEnd)
{
    test::data_folder folder;
    auto app = test::start(folder, std::make_shared<test::platform_record>());
    project_imp& project = *app->imp->project;
    track_imp& t = project.track_at(0);
    track_imp& u = project.track_at(5);
    t.clip(0).set_length(3840);
    u.clip(0).set_length(1920);
    u.clip(1).set_length(1920);
    // Clip lengths alone give no song end while no track has a part.
    ASSERT_EQ(project.song_end, 0);

    auto first = t.playlist->add_part(3840, 0);
    EXPECT_EQ(project.song_end, 2 * 3840) << "add";
    auto last = u.playlist->add_part(4 * 3840, 1);
    EXPECT_EQ(project.song_end, 4 * 3840 + 1920) << "add on another track";
    u.playlist->remove_part(last);
    EXPECT_EQ(project.song_end, 2 * 3840) << "remove";
    // u takes a copy of t's single part at 3840 playing clip 0, which is only 1920 long on u; once
    // t's part is gone, that copy ends the song at 3840 + 1920.
    u.playlist->assign(*t.playlist);
    t.playlist->remove_part(first);
    EXPECT_EQ(project.song_end, 3840 + 1920) << "remove, with the copy on track 6 left";
    u.playlist->assign(*project.track_at(9).playlist);
    EXPECT_EQ(project.song_end, 0) << "assign of an empty arrangement";
}
