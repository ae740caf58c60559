// The playlist page in process: lane gestures through the main window's mouse routing, the
// toolbar's selection, clipboard and value edits, the ruler's requests, follow song position and
// Auto, checked in the arrangement, the song end and the transport requests; screenshots of the
// zoom levels and display modes.
#include "core/model/pattern_imp_track.h"
#include "core/model/playlist_imp.h"
#include "core/model/published_clips.h"
#include "core/model/transport_state.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/project/gui_playlist.h"
#include "gui/project/gui_playlist_imp.h"
#include "gui/project/gui_playlist_time.h"
#include "gui/project/gui_playlist_track.h"
#include "gui/toolkit/dragger.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/image_dragger.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/scrollbar.h"
#include "gui/toolkit/view.h"
#include "main_window_fixture.h"
#include "platform/globals.h"
#include "platform/window.h"

#include <tuple>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

constexpr int bar_ticks = 3840, quarter = 960;

struct playlist_page : main_window_fixture {
    void SetUp() override
    {
        for (int t = 0; t < 2; ++t)
            for (int c = 0; c < 4; ++c)
                project().track_at(t).clip(c).set_length(bar_ticks);
        open_window(10);
        frames(2);
    }
    gui_playlist_imp& page() { return root().playlist->imp_playlist(); }
    playlist_imp::part_map& parts(int t = 0) { return project().track_at(t).playlist->parts; }
    gui_playlist_track* lane(int i)
    {
        view& v = *page().rows;
        const int r = i - v.first_row();
        if (r < 0 || r >= v.rows().child_count())
            return nullptr;
        return dynamic_cast<gui_playlist_track*>(v.rows().child_at(r)->child_at(1));
    }
    // A window point in lane i at a tick, with the page's zoom and scroll.
    point at_tick(int i, long long tick)
    {
        gui_playlist_track* l = lane(i);
        const point o = l->imp().absolute_position();
        const long long x =
            (tick - static_cast<long long>(page().scroll()) * quarter) * page().zoom() / quarter;
        return point(o.x + int(x) + 2, o.y + l->height() / 2);
    }
    void mouse(int kind, point at, int steps = 0)
    {
        gui->main->imp().dispatch_mouse(kind, at, steps);
        frames();
    }
    void press_at(point at, bool right = false)
    {
        mouse(mouse_move, at);
        mouse(right ? mouse_right_down : mouse_left_down, at);
    }
    void release_at(point at, bool right = false) { mouse(right ? mouse_right_up : mouse_left_up, at); }
    void click_at(point at, bool right = false)
    {
        press_at(at, right);
        release_at(at, right);
    }
    // (start, clip, selected) of every part of a track.
    std::vector<std::tuple<int, int, bool>> layout(int t = 0)
    {
        std::vector<std::tuple<int, int, bool>> out;
        for (const auto& [start, part] : parts(t))
            out.emplace_back(start, part.clip, part.selected);
        return out;
    }
    // The song end must always be the end of the last part.
    void expect_song_end(const char* what)
    {
        long long end = 0;
        for (int t = 0; t < 64; ++t)
            for (const auto& [start, part] : parts(t))
                end = std::max<long long>(end, start + project().track_at(t).clip(part.clip).length);
        EXPECT_EQ(project().song_end, end) << what;
    }
    using parts_list = std::vector<std::tuple<int, int, bool>>;
};

} // namespace

TEST_F(playlist_page, LaneGesturesEditTheArrangementAndKeepTheSongEnd)
{
    track_imp& t = project().track_at(0);
    // Clicks insert parts of the current clip at the quarter under the pointer.
    click_at(at_tick(0, 0));
    t.select_clip(1);
    click_at(at_tick(0, 2 * bar_ticks));
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 0, false}, {2 * bar_ticks, 1, true}}));
    expect_song_end("insert");

    // A drag by two bars moves the selected part; the moved part follows in whole quarters.
    press_at(at_tick(0, 2 * bar_ticks));
    mouse(mouse_move, at_tick(0, 3 * bar_ticks));
    mouse(mouse_move, at_tick(0, 4 * bar_ticks));
    release_at(at_tick(0, 4 * bar_ticks));
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 0, false}, {4 * bar_ticks, 1, true}}));
    expect_song_end("drag");

    // Ctrl-drag of the selected part leaves it and drags a selected copy.
    {
        key_event_modifiers keys(true, false, false);
        press_at(at_tick(0, 4 * bar_ticks));
        mouse(mouse_move, at_tick(0, 5 * bar_ticks));
        release_at(at_tick(0, 5 * bar_ticks));
    }
    EXPECT_EQ(layout(),
              (parts_list{std::tuple{0, 0, false}, {4 * bar_ticks, 1, false}, {5 * bar_ticks, 1, true}}));
    expect_song_end("copy drag");

    // Band selection from quarter 4 to 8: a part starting in it and one ending in it are
    // selected, one spanning the band is not.
    t.playlist->add_part(3 * quarter, 2); // spans quarters 3 to 7: ends inside the band
    t.clip(3).set_length(3 * bar_ticks);
    t.playlist->add_part(2 * quarter, 3); // spans the band
    page().select_mode_button->set_selected(true);
    press_at(at_tick(0, 4 * quarter));
    mouse(mouse_move, at_tick(0, 8 * quarter));
    release_at(at_tick(0, 8 * quarter));
    page().select_mode_button->set_selected(false);
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 0, false},
                                    {2 * quarter, 3, false},
                                    {3 * quarter, 2, true},
                                    {4 * bar_ticks, 1, false},
                                    {5 * bar_ticks, 1, false}}));
    EXPECT_EQ(project().playlist_scroll, 0);

    // Ctrl+wheel changes the clip of the selected parts, true modulo for any number of notches.
    page().select_all(false);
    parts().begin()->second.selected = true; // the part of clip 0
    for (auto [steps, clip] : {std::pair{1, 127}, {-2, 1}, {300, 85}, {-385, 86}, {-42, 0}}) {
        key_event_modifiers keys(true, false, false);
        mouse(mouse_wheel, at_tick(0, 0), steps);
        EXPECT_EQ(parts().begin()->second.clip, clip) << steps;
    }
    EXPECT_EQ(std::next(parts().begin())->second.clip, 3) << "unselected parts keep their clips";

    // A right press on an unselected part deletes only it; on a selected one the selection.
    app->imp->post_change(change_playlist);
    click_at(at_tick(0, 5 * bar_ticks), true);
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 0, false},
                                    {2 * quarter, 3, false},
                                    {3 * quarter, 2, false},
                                    {4 * bar_ticks, 1, false}}));
    expect_song_end("right press");
    parts().find(0)->second.selected = true;
    parts().find(4 * bar_ticks)->second.selected = true;
    click_at(at_tick(0, 4 * bar_ticks), true);
    EXPECT_EQ(layout(), (parts_list{std::tuple{2 * quarter, 3, false}, {3 * quarter, 2, false}}));
    expect_song_end("right press on the selection");
}

TEST_F(playlist_page, ClipboardAndValueEditsActOnTheCurrentTrack)
{
    track_imp& t = project().track_at(0);
    t.playlist->add_part(bar_ticks + quarter + 100, 1);
    t.playlist->add_part(2 * bar_ticks, 2);
    t.playlist->add_part(0, 0);
    for (auto& [start, part] : parts())
        part.selected = start > 0;
    parts().find(2 * bar_ticks)->second.extra_2 = 7;
    project().track_at(5).playlist->add_part(40 * bar_ticks, 0); // room to scroll
    app->imp->post_change(change_playlist);
    frames();

    // Copy, scroll to quarter 32, Paste: starts at 32 quarters plus the distance from the
    // rounded origin.
    page().edit(gui_playlist_imp::edit_copy);
    page().scroll_bar->set_range(1000, 10);
    page().scroll_bar->set_position(32);
    frames();
    ASSERT_EQ(project().playlist_scroll, 32);
    page().edit(gui_playlist_imp::edit_paste);
    const int origin = bar_ticks + quarter;
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 0, false},
                                    {bar_ticks + quarter + 100, 1, false},
                                    {2 * bar_ticks, 2, false},
                                    {32 * quarter + 100, 1, true},
                                    {32 * quarter + 2 * bar_ticks - origin, 2, true}}));
    EXPECT_EQ(parts().find(32 * quarter + 2 * bar_ticks - origin)->second.extra_2, 7)
        << "copies keep every field";
    expect_song_end("paste");

    // Duplicate puts selected copies on the copied parts; Cut removes them again.
    page().edit(gui_playlist_imp::edit_duplicate);
    EXPECT_EQ(parts().size(), 7u);
    expect_song_end("duplicate");
    page().edit(gui_playlist_imp::edit_cut);
    EXPECT_EQ(parts().size(), 5u);
    expect_song_end("cut");

    // Paste on another track pastes into the track current at the time.
    project().select_track(1);
    frames();
    page().edit(gui_playlist_imp::edit_paste);
    EXPECT_EQ(parts(1).size(), 2u);
    expect_song_end("paste on track 2");
    project().select_track(0);
    frames();

    // Velocity: +150 over 100 and 20 gives 200 and 170; back to 0 restores them.
    page().select_all(false);
    auto first = parts().begin();
    first->second.selected = true;
    std::next(first)->second.selected = true;
    std::next(first)->second.velocity = 20;
    std::next(first)->second.transpose = 10;
    dragger& velo = *page().velocity_dragger;
    page().begin_velocity_edit();
    velo.set_value(150);
    EXPECT_EQ(first->second.velocity, 200);
    EXPECT_EQ(std::next(first)->second.velocity, 170);
    velo.set_value(0);
    EXPECT_EQ(first->second.velocity, 100);
    EXPECT_EQ(std::next(first)->second.velocity, 20);
    EXPECT_EQ(page().mode, gui_playlist_imp::show_velocities);
    dragger& trans = *page().transpose_dragger;
    page().begin_transpose_edit();
    trans.set_value(100);
    EXPECT_EQ(std::next(first)->second.transpose, 64);
    EXPECT_EQ(first->second.transpose, 64);
    trans.set_value(-100);
    EXPECT_EQ(std::next(first)->second.transpose, -64);
    EXPECT_EQ(page().mode, gui_playlist_imp::show_transpositions);
    // A part deleted after the press is not written.
    page().begin_velocity_edit();
    page().remove_selected();
    velo.set_value(30);
    EXPECT_EQ(parts().size(), 3u);
}

// The rows view rebuilds its lanes on every change of the page: a gesture under way keeps its
// lane until the release, and a part placed by a dragged clip label never outlives the drag.
TEST_F(playlist_page, RebuildsWaitForTheGestureOnALane)
{
    track_imp& t = project().track_at(0);
    t.playlist->add_part(0, 0);
    app->imp->post_change(change_playlist);
    frames();
    press_at(at_tick(0, 0));
    gui_playlist_track* before = lane(0);
    mouse(mouse_move, at_tick(0, bar_ticks));
    // The ruler and follow post the page's change kind on every tick; a project change too.
    for (int i = 0; i < 3; ++i) {
        app->imp->post_change(change_playlist);
        frames();
    }
    EXPECT_EQ(lane(0), before);
    mouse(mouse_move, at_tick(0, 3 * bar_ticks));
    release_at(at_tick(0, 3 * bar_ticks));
    EXPECT_EQ(layout(), (parts_list{std::tuple{3 * bar_ticks, 0, true}}));
    expect_song_end("drag across rebuilds");
    frames();
    EXPECT_NE(lane(0), nullptr);

    // A clip label dragged from the clips page over the current track's lane places a part that
    // follows it, other tracks refuse it, leaving removes it, and the rows wait for the drag.
    auto& clips = root().patterns->imp_patterns();
    widget* label = clips.list->rows().child_at(1)->child_at(1); // clip 2
    const point from = label->imp().absolute_position();
    const point start(from.x + 10, from.y + 5);
    press_at(start);
    mouse(mouse_move, point(start.x, start.y + 12));
    mouse(mouse_move, at_tick(1, 5 * bar_ticks));
    EXPECT_EQ(layout(1), parts_list{}) << "refused on another track";
    mouse(mouse_move, at_tick(0, 5 * bar_ticks));
    gui_playlist_track* over = lane(0);
    mouse(mouse_move, at_tick(0, 6 * bar_ticks));
    EXPECT_EQ(layout(), (parts_list{std::tuple{3 * bar_ticks, 0, false}, {6 * bar_ticks, 1, true}}));
    expect_song_end("placed");
    app->imp->post_change(change_playlist);
    frames(2);
    EXPECT_EQ(lane(0), over);
    const point ruler = page().time->imp().absolute_position();
    mouse(mouse_move, point(ruler.x + 5, ruler.y + 5));
    EXPECT_EQ(layout(), (parts_list{std::tuple{3 * bar_ticks, 0, false}}));
    expect_song_end("left");
    mouse(mouse_move, at_tick(0, 0));
    release_at(at_tick(0, 0));
    frames(2);
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 1, true}, {3 * bar_ticks, 0, false}})) << "dropped";
    expect_song_end("dropped");

    // A part placed by a drag that ended unheard by its lane goes at the next refresh, and a
    // lane destroyed with a placed part takes the part with it.
    gui_patterns_imp::name_label direct(&clips, 3);
    ASSERT_TRUE(lane(0)->can_drop(&direct, point(2 + 16 * 8, 2), false));
    EXPECT_EQ(parts().size(), 3u);
    app->imp->post_change(change_playlist);
    frames(2);
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 1, false}, {3 * bar_ticks, 0, false}}));
    ASSERT_TRUE(lane(0)->can_drop(&direct, point(2 + 16 * 8, 2), false));
    page().lane_gone(lane(0));
    page().rows->relayout();
    frames(2);
    EXPECT_EQ(layout(), (parts_list{std::tuple{0, 1, false}, {3 * bar_ticks, 0, false}}));
    expect_song_end("lane gone");
}

TEST_F(playlist_page, RulerRequestsFollowAndAuto)
{
    gui_playlist_time& ruler = *page().time;
    const int z = page().zoom();
    auto ruler_point = [&](int q, bool upper) {
        const point o = ruler.imp().absolute_position();
        return point(o.x + q * z + 3, o.y + (upper ? 2 : ruler.height() - 2));
    };
    // In CLIP mode the ruler does nothing.
    project().drop_transport_requests();
    project().clip_switch = true;
    const std::uint32_t before = project().pending_transport_requests();
    click_at(ruler_point(12, false));
    EXPECT_EQ(project().pending_transport_requests(), before);
    project().clip_switch = false;
    click_at(ruler_point(12, false));
    EXPECT_EQ(double(project().position_request), 12.0);
    EXPECT_TRUE(project().pending_transport_requests() & project_imp::bit_position);
    EXPECT_FALSE(project().pending_transport_requests() & project_imp::bit_loop_start);

    // Upper half: the left button moves the start with the end in place, the right the end.
    project().drop_transport_requests();
    transport_state& tr = *project().transport();
    project().loop_start = 4;
    project().loop_length = 8;
    tr.loop_start = 4.0;
    tr.loop_length = 8.0;
    frames();
    press_at(ruler_point(6, true));
    mouse(mouse_move, ruler_point(2, true));
    release_at(ruler_point(2, true));
    EXPECT_EQ(int(project().loop_start), 2);
    EXPECT_EQ(int(project().loop_length), 10);
    EXPECT_EQ(project().pending_transport_requests(),
              unsigned(project_imp::bit_loop_start | project_imp::bit_loop_length));
    click_at(ruler_point(20, true));
    EXPECT_EQ(int(project().loop_length), 1) << "a start past the end leaves a quarter";
    tr.loop_start = 4.0;
    frames();
    press_at(ruler_point(9, true), true);
    mouse(mouse_move, ruler_point(15, true));
    release_at(ruler_point(15, true), true);
    EXPECT_EQ(int(project().loop_length), 12);
    project().drop_transport_requests();
    click_at(ruler_point(30, false), true);
    EXPECT_EQ(double(project().position_request), double(project().loop_start))
        << "a right press jumps to the loop start";

    // Follow song position: a page at a time while playing, not past the end.
    track_imp& t = project().track_at(0);
    t.playlist->add_part(20 * bar_ticks, 0);
    app->imp->post_change(change_playlist);
    app->imp->settings->set_flag(gui_playlist_imp::option_follow, true);
    tr.playing = true;
    const int v = gui_playlist_imp::lane_width / z;
    for (auto [q, expected] :
         {std::pair{3, 0}, {v, v}, {v + 5, v}, {2 * v + 1, 2 * v + 1}, {30 * 4, 2 * v + 1}, {2, 2}}) {
        tr.song_position = double(q) + 0.5;
        frames();
        EXPECT_EQ(project().playlist_scroll, expected) << q;
    }
    tr.playing = false;
    tr.song_position = 50.0;
    frames();
    EXPECT_EQ(project().playlist_scroll, 2) << "stopped";

    // Auto: a clip chosen on the clips page selects its parts.
    t.playlist->add_part(0, 1);
    t.playlist->add_part(bar_ticks, 0);
    page().toggle_auto();
    root().patterns->imp_patterns().select_clip(1);
    frames();
    EXPECT_EQ(layout(),
              (parts_list{std::tuple{0, 1, true}, {bar_ticks, 0, false}, {20 * bar_ticks, 0, false}}));
    root().patterns->imp_patterns().select_clip(0);
    frames();
    EXPECT_EQ(layout(),
              (parts_list{std::tuple{0, 1, false}, {bar_ticks, 0, true}, {20 * bar_ticks, 0, true}}));
}

TEST_F(playlist_page, ScreenshotsOfZoomsAndModes)
{
    for (int i = 0; i < 6; ++i) {
        track_imp& t = project().track_at(i);
        t.clip(i).name = i % 2 ? L"" : L"Verse " + std::to_wstring(i);
        t.clip(i).set_length(bar_ticks * (1 + i % 3));
        auto p = t.playlist->add_part(i * quarter * 3, i);
        p->second.velocity = 40 + 30 * i;
        p->second.transpose = i * 5 - 12;
        p->second.selected = i == 2;
        t.playlist->add_part(i * quarter * 3 + 4 * bar_ticks, i);
    }
    project().track_at(1).name = L"Bass";
    app->imp->post_change(change_playlist);
    frames();
    for (int z : {3, 16, 64}) {
        page().zoom_dragger->set_value(z);
        frames(2);
        EXPECT_EQ(project().playlist_zoom, z);
        shot("playlist_zoom_" + std::to_string(z));
    }
    page().zoom_dragger->set_value(16);
    for (int m : {0, 1, 2}) {
        page().set_display_mode(m);
        frames(2);
        EXPECT_EQ(page().name_button->is_selected(), m == 0);
        shot("playlist_mode_" + std::to_string(m));
    }
}

// Velo. and Trans. reach the copy of the arrangement the blocks play from at once, not at some
// later edit of the playlist.
TEST_F(playlist_page, ValueEditsReachThePlayersCopy)
{
    track_imp& t = project().track_at(0);
    t.playlist->add_part(0, 0)->second.selected = true;
    t.refresh_player_locked();
    app->imp->post_change(change_playlist);
    frames();
    const auto published = [&t] {
        const published_clips* copy = t.clips_published.acquire(t.clip_switch_writes.load());
        std::vector<std::tuple<int, int, int>> out;
        if (copy && copy->parts)
            for (const auto& [start, part] : *copy->parts)
                out.emplace_back(start, part.velocity, part.transpose);
        t.clips_published.release();
        return out;
    };
    ASSERT_EQ(published(), (std::vector<std::tuple<int, int, int>>{{0, 100, 0}}));
    page().begin_transpose_edit();
    page().transpose_dragger->set_value(12);
    EXPECT_EQ(published(), (std::vector<std::tuple<int, int, int>>{{0, 100, 12}}));
    page().begin_velocity_edit();
    page().velocity_dragger->set_value(-50);
    EXPECT_EQ(published(), (std::vector<std::tuple<int, int, int>>{{0, 50, 12}}));
}

// A project loaded under a part drag (a songlist entry called up by the tick) ends the drag: the
// new song gets nothing of the old one's parts.
TEST_F(playlist_page, AProjectLoadedUnderAPartDragEndsIt)
{
    track_imp& t = project().track_at(0);
    t.playlist->add_part(2 * bar_ticks, 1);
    const std::wstring song = path("projects/song.tessaro_project");
    ASSERT_TRUE(project().save_file(song));
    t.playlist->parts.clear();
    t.playlist->add_part(0, 0);
    app->imp->post_change(change_playlist);
    frames();

    press_at(at_tick(0, 0));
    mouse(mouse_move, at_tick(0, bar_ticks));
    ASSERT_EQ(layout(), (parts_list{std::tuple{bar_ticks, 0, true}}));
    app->imp->load_project(song);
    mouse(mouse_move, at_tick(0, 3 * bar_ticks));
    release_at(at_tick(0, 3 * bar_ticks));
    frames(2);
    EXPECT_EQ(layout(), (parts_list{std::tuple{2 * bar_ticks, 1, false}}));
    expect_song_end("after the load");
}
