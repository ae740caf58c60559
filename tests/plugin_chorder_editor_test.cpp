// The chord generator's editor page without a display: clicks and drags on its keyboard and clicks
// on its chord list change the interval map that the chord generator in a slot then plays.
#include "engine_test_support.h"
#include "process_state_guards.h"

#include "core/plugins/chord_table.h"
#include "core/plugins/plugin_chorder.h"
#include "gui/edit/plugin_chorder_editor.h"
#include "gui/edit/plugin_chorder_editor_keyboard.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tessaro;
using tessaro::test::engine_fixture;

namespace
{

using interval_map = plugin_chorder::interval_map;

struct chorder_editor : ::testing::Test {
    static inline std::optional<test::kept_page_makers> kept_makers;
    static void SetUpTestSuite()
    {
        load_skin(get_skin(), from_utf8(TESSARO_BINARY_DIR "/data"), L"Default");
        kept_makers.emplace();
        plugin_chorder_editor::install();
    }
    static void TearDownTestSuite() { kept_makers.reset(); }

    engine_fixture f;
    plugin_imp& slot = f.builtin(0, 0, L"plugin_chorder");
    plugin_chorder* chorder = dynamic_cast<plugin_chorder*>(slot.plugin);
    plugin_chorder_editor* page = dynamic_cast<plugin_chorder_editor*>(slot.editor_page);

    chorder_editor()
    {
        f.track(0).midi_output_port = 0;
        f.rebuild();
    }

    plugin_chorder_editor_keyboard& keys() { return page->keyboard(); }
    // The pointer at the middle of key k's column.
    static point at_key(int k, int y) { return point(13 * k + 6, y); }
    void click(int k)
    {
        keys().on_mouse(mouse_left_press, at_key(k, 10));
        keys().on_mouse(mouse_left_click, at_key(k, 10));
    }
    void drag(int k, int from_y, int to_y)
    {
        keys().on_mouse(mouse_left_press, at_key(k, from_y));
        keys().on_mouse(mouse_left_drag, at_key(k, to_y));
        keys().on_mouse(mouse_left_click, at_key(k, to_y));
    }

    // Note 60 at velocity 100 through the slot: the note ons it sends, as (key, velocity).
    std::vector<std::pair<int, int>> play_60()
    {
        f.block(64); // the new map arrives and hanging notes go
        f.midi.add(0, 0x90, 60, 100);
        f.block(64);
        std::vector<std::pair<int, int>> out;
        for (const auto& [frame, e] : f.project.port_events[0])
            if (e.status() == 0x90)
                out.emplace_back(e.data1(), e.data2());
        f.midi.add(0, 0x80, 60, 0);
        f.block(64);
        return out;
    }
};

} // namespace

TEST_F(chorder_editor, IsTheSlotsPageWithTheChordListAndAKeyboardOf636Pixels)
{
    ASSERT_NE(chorder, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(chorder->editor_page(), page);
    EXPECT_EQ(keys().width(), 636);
    EXPECT_EQ(keys().height(), 5 * 6 + 1);
    page->set_size(636 + 30, 400);
    page->imp().layout_tree(nullptr, rect(666, 400, 0, 0));
    view& list = page->chord_list();
    ASSERT_GT(list.rows().child_count(), 3);
    EXPECT_EQ(dynamic_cast<label*>(list.rows().child_at(3))->text(), L"Up 2");
}

TEST_F(chorder_editor, ClicksDragsAndRightClicksEditTheMapThatPlays)
{
    EXPECT_EQ(play_60(), (std::vector<std::pair<int, int>>{{60, 100}}));
    click(31); // a fifth up: added at 100 percent
    EXPECT_EQ(chorder->intervals(), (interval_map{{24, 100}, {31, 100}}));
    drag(31, 20, -30); // 50 pixels up
    EXPECT_EQ(chorder->intervals().at(31), 150);
    drag(31, 20, -130); // 150 pixels up from 150: clamped
    EXPECT_EQ(chorder->intervals().at(31), 200);
    drag(31, 0, 150);
    EXPECT_EQ(chorder->intervals().at(31), 50);
    EXPECT_EQ(play_60(), (std::vector<std::pair<int, int>>{{60, 100}, {67, 50}}));
    // Right-clicking key 24 removes the played note itself.
    keys().on_mouse(mouse_right_press, at_key(24, 10));
    EXPECT_EQ(chorder->intervals(), (interval_map{{31, 50}}));
    EXPECT_EQ(play_60(), (std::vector<std::pair<int, int>>{{67, 50}}));
}

TEST_F(chorder_editor, ChoosingAChordFromTheListLoadsItAndClearSilences)
{
    page->set_size(666, 2000);
    page->imp().layout_tree(nullptr, rect(666, 2000, 0, 0));
    view& list = page->chord_list();
    auto row = [&](int i) { return dynamic_cast<label*>(list.rows().child_at(i)); };
    row(11)->on_mouse(mouse_left_click, point(5, 5)); // "Maj"
    EXPECT_EQ(row(11)->text(), L"Maj");
    EXPECT_EQ(chorder->intervals(), (interval_map{{24, 100}, {28, 100}, {31, 100}}));
    EXPECT_EQ(play_60(), (std::vector<std::pair<int, int>>{{60, 100}, {64, 100}, {67, 100}}));
    row(0)->on_mouse(mouse_left_click, point(5, 5)); // "Clear"
    EXPECT_TRUE(chorder->intervals().empty());
    EXPECT_TRUE(play_60().empty());
}

// The map is replaced while a key is dragged: the drag follows the key in the new map, and a key
// the new map lacks is not brought back.
TEST_F(chorder_editor, ADragSurvivesTheMapBeingReplacedUnderIt)
{
    keys().on_mouse(mouse_left_press, at_key(24, 20));
    EXPECT_EQ(keys().drag_key(), 24);
    chorder->choose_chord(2); // "Up 1": keys 24 and 36, a new map
    keys().on_mouse(mouse_left_drag, at_key(24, 0));
    EXPECT_EQ(chorder->intervals(), (interval_map{{24, 120}, {36, 100}}));

    // A program recall whose map holds only key 36.
    plugin_chorder other(nullptr, nullptr);
    other.choose_chord(0);
    other.set_interval(36, 90);
    void* data = nullptr;
    const int size = other.get_chunk(&data, true);
    const std::string chunk(static_cast<char*>(data), std::size_t(size));
    chorder->set_chunk(const_cast<char*>(chunk.data()), size, true);
    keys().on_mouse(mouse_left_drag, at_key(24, -40));
    keys().on_mouse(mouse_left_click, at_key(24, -40));
    EXPECT_EQ(chorder->intervals(), (interval_map{{36, 90}}));
    EXPECT_EQ(keys().drag_key(), -1);
}

// Only a foreign chunk can hold a percent outside 0..200: the keyboard shows it at the nearest
// bound, and a drag on its key starts from there.
TEST_F(chorder_editor, PercentsOutsideTheRangeShowAndDragFromTheNearestBound)
{
    const std::string chunk = "22 serialization::archive 3 0 0 0 0 4 0 0 "
                              "26 2147483647 28 200 29 -2147483648 31 0\n";
    chorder->set_chunk(const_cast<char*>(chunk.data()), int(chunk.size()), true);
    ASSERT_EQ(chorder->intervals().at(26), 2147483647);

    canvas c(size(keys().width(), keys().height()));
    keys().paint(c);
    // The column through the middle of key k's marker.
    auto column = [&c](int k) {
        std::vector<uint32_t> out;
        const int x = plugin_chorder_editor_keyboard::key_pitch * k + 5;
        for (int y = 0; y < c.height(); ++y) {
            const uint8_t* p = c.pixels() + std::size_t(y) * std::size_t(c.stride()) + std::size_t(x) * 4;
            out.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
        return out;
    };
    EXPECT_EQ(column(26), column(28)) << "above 200 shows as 200";
    EXPECT_EQ(column(29), column(31)) << "below 0 shows as 0";
    EXPECT_NE(column(28), column(31));

    const struct {
        int key, from_y, to_y, percent;
    } drags[] = {
        {26, 20, 10, 200}, // up from the top bound stays there
        {26, 20, 30, 190}, // down moves from it
        {29, 20, 30, 0},   // down from the bottom bound stays there
        {29, 20, 15, 5},   // up moves from it
    };
    for (const auto& d : drags) {
        chorder->set_chunk(const_cast<char*>(chunk.data()), int(chunk.size()), true);
        drag(d.key, d.from_y, d.to_y);
        EXPECT_EQ(chorder->intervals().at(d.key), d.percent) << d.key << " to " << d.to_y;
    }
}

TEST_F(chorder_editor, ThePageGoesWithItsChordGenerator)
{
    bool gone = false;
    struct watch : widget {
        bool* flag;
        explicit watch(bool* f) : flag(f) {}
        ~watch() override { *flag = true; }
    };
    page->imp().add(new watch(&gone));
    slot.unload_plugin(false, true);
    EXPECT_TRUE(gone);
}
