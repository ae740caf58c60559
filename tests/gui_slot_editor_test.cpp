// The slot editor page in the main window built in process: the slots own their plug-ins' pages and
// delete them when they let go of the plug-in; the page holds them, shows the selected slot's, lets go
// of a page before it is deleted and shows its message at once, and gives the pages back when the main
// window closes, so that a new main window shows them again. Run under AddressSanitizer, any page
// painted or hit after it was freed fails the run.
#include "main_window_fixture.h"

#include "core/plugins/builtin_editors.h"
#include "core/plugins/plugin_chorder.h"
#include "gui/edit/gui_plugin_editor.h"
#include "gui/edit/plugin_chorder_editor.h"
#include "gui/edit/plugin_chorder_editor_keyboard.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/styling.h"
#include "platform/window.h"

#include <optional>

using namespace tessaro;

namespace
{

// The built-ins' generic page stands in as a plain page here: a label naming its slot's plug-in.
struct slot_editor_fixture : test::main_window_fixture {
    static inline std::optional<test::kept_page_makers> kept_suite_makers;
    static void SetUpTestSuite()
    {
        main_window_fixture::SetUpTestSuite();
        kept_suite_makers.emplace();
        builtin_editors::install_default([](host_interface*, plugin_interface*) -> widget* {
            return style_label(new label, 7, L"Generic page");
        });
    }
    static void TearDownTestSuite() { kept_suite_makers.reset(); }

    plugin_imp& slot(int i = 0) { return track().slot(i); }
    gui_plugin_editor& editor() { return *root().plugin_editor; }
    widget* shown() { return editor().selected_child(); }
    bool holds(widget* page) { return page && editor().imp().index_of_child(page) >= 0; }
    void load(const wchar_t* name)
    {
        track().select_slot(0);
        ASSERT_TRUE(app->imp->load_plugin(name, false));
    }
    // The pointer over the middle of the widget, so that the dialog keeps it as its hover.
    void hover(widget& w)
    {
        const point at = w.imp().absolute_position();
        gui->main->imp().dispatch_mouse(mouse_move, point(at.x + w.width() / 2, at.y + w.height() / 2), 0);
        frames();
    }
};

} // namespace

TEST_F(slot_editor_fixture, TheSlotsPagesComeAndGoWithTheirPlugInsAndTheMessageShowsAtOnce)
{
    open_window(7);
    EXPECT_EQ(shown(), &editor().message());
    shot("slot_editor_empty");

    load(L"\\plugin_chorder");
    frames(2);
    auto* chorder_page = dynamic_cast<plugin_chorder_editor*>(slot().editor_page);
    ASSERT_NE(chorder_page, nullptr);
    EXPECT_EQ(shown(), chorder_page);
    shot("slot_editor_chorder");
    hover(chorder_page->keyboard());

    // Another plug-in into the slot: the old page goes before a frame could paint it.
    load(L"\\plugin_audio_gain");
    EXPECT_EQ(editor().selected(), &editor().message());
    EXPECT_FALSE(holds(chorder_page));
    frames(2);
    widget* generic = slot().editor_page;
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(shown(), generic);
    hover(*generic);

    // Reset: no page, the message at once.
    app->imp->reset_slot();
    EXPECT_EQ(slot().editor_page, nullptr);
    EXPECT_EQ(editor().selected(), &editor().message());
    EXPECT_EQ(editor().child_count(), 1);
    frames(2);
    EXPECT_EQ(shown(), &editor().message());

    // The track's slots deleted with a track reset, then the project closed by a new one.
    load(L"\\plugin_chorder");
    frames(2);
    hover(*slot().editor_page);
    app->imp->reset_track();
    EXPECT_EQ(editor().selected(), &editor().message());
    frames(2);
    EXPECT_EQ(editor().child_count(), 1);
    load(L"\\plugin_chorder");
    frames(2);
    EXPECT_EQ(shown(), slot().editor_page);
    app->imp->reset_project();
    EXPECT_EQ(editor().selected(), &editor().message());
    EXPECT_EQ(editor().child_count(), 1);
    frames(2);
    EXPECT_EQ(shown(), &editor().message());
}

TEST_F(slot_editor_fixture, ASecondSlotsPageIsShownWhenItsSlotIsSelected)
{
    open_window(7);
    load(L"\\plugin_chorder");
    track().select_slot(1);
    ASSERT_TRUE(app->imp->load_plugin(L"\\plugin_audio_gain", false));
    frames(2);
    EXPECT_TRUE(holds(slot(0).editor_page));
    EXPECT_TRUE(holds(slot(1).editor_page));
    EXPECT_EQ(shown(), slot(1).editor_page);
    track().select_slot(2);
    frames();
    EXPECT_EQ(shown(), &editor().message());
    track().select_slot(0);
    frames();
    EXPECT_EQ(shown(), slot(0).editor_page);
}

// The plug-in build closes its main window and opens a new one while the slots keep their plug-ins.
TEST_F(slot_editor_fixture, ClosingAndReopeningTheMainWindowKeepsTheSlotsPages)
{
    open_window(7);
    load(L"\\plugin_chorder");
    frames(2);
    auto* page = dynamic_cast<plugin_chorder_editor*>(slot().editor_page);
    ASSERT_NE(page, nullptr);
    hover(page->keyboard());

    gui.reset();
    ASSERT_EQ(slot().editor_page, page);
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(page->get_dialog(), nullptr);
    // A chord chosen while no window shows: the page's tick callback runs without a dialog.
    dynamic_cast<plugin_chorder*>(slot().plugin)->choose_chord(11);
    app->on_tick();

    open_window(7);
    EXPECT_EQ(slot().editor_page, page);
    EXPECT_TRUE(holds(page));
    EXPECT_EQ(shown(), page);
    shot("slot_editor_reopened");
    hover(page->keyboard());

    // Closed again with the page shown, then the plug-in goes while no window exists.
    gui.reset();
    app->imp->reset_slot();
    EXPECT_EQ(slot().editor_page, nullptr);
    open_window(7);
    EXPECT_EQ(shown(), &editor().message());
    // The instance goes with a page still in a slot and a window open: the fixture's teardown.
    load(L"\\plugin_chorder");
    frames(2);
}
