// Texts of the program's main window, built in this process on a private X server and driven with
// xdotool, read back from the server's picture: a track strip's pan value shows whole wherever its
// thumb stands, the playlist's track names stay inside their boxes, and the folder chooser of
// "Save all Clips to folder..." has a short title and says what the folder is for in the text of a
// window of its own. Screenshots go to the test artefacts.
#include "built_skin_instance.h"
#include "gui_thread_job.h"
#include "screen_capture.h"
#include "widget_places.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/main/gui_trackbar.h"
#include "gui/main/gui_trackbar_imp.h"
#include "gui/project/gui_playlist.h"
#include "gui/project/gui_playlist_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "gui/toolkit/font_set.h"
#include "gui/toolkit/image_set.h"
#include "gui/toolkit/label.h"
#include "gui/toolkit/skin.h"
#include "gui/toolkit/skin_access.h"
#include "gui/toolkit/slider.h"
#include "gui/toolkit/tabs.h"
#include "gui/toolkit/view.h"
#include "gui/toolkit/widget_imp.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

// Generous: the suite runs on a loaded machine, and under the sanitizers.
constexpr int texts_patience_ms = 30000;

// The main window of a fresh program over a data folder of its own, shown on the private display;
// `drive` runs in a thread of its own once the window is mapped, with the window's id, while this
// thread runs the message loop. The window closes when `drive` returns.
struct texts_window {
    fs::path folder = fs::temp_directory_path() / ("tessaro_texts_" + std::to_string(getpid()));
    std::unique_ptr<instance> app;
    std::unique_ptr<gui_imp> gui;

    texts_window()
    {
        fs::remove_all(folder);
        fs::create_directories(folder / "clips");
        app = std::make_unique<instance>(test::built_skin_config(folder / "data"));
        settings_imp& s = *app->imp->settings->imp;
        s.folder_lists[settings::clips_folder] = {{L"Clips", from_utf8((folder / "clips").string())}};
        s.chosen_folders[settings::clips_folder] = 0;
    }
    ~texts_window()
    {
        gui.reset();
        app.reset();
        fs::remove_all(folder);
    }
    project_imp& project() { return *app->imp->project; }
    gui_root_imp& root() { return gui->root->imp_root(); }
    template <class Job> auto on_gui(Job job) { return test::on_gui(*app, job); }

    void run(int page, const std::function<void(const std::string& id)>& drive)
    {
        gui = std::make_unique<gui_imp>(nullptr, app.get());
        root().audio_error_pending = false; // no audio device here, and no box about it
        gui->main->set_close_handler([](dialog&) { return true; });
        app->show_page(page);
        gui->main->show();
        std::thread driver([&] {
            const std::string id = xvfb::wait_for_window("'^Tessaro$'", texts_patience_ms);
            if (!id.empty())
                drive(id);
            // A dialog left showing by a failed step would keep the loop from closing the window.
            xvfb::cancel_dialogs();
            xvfb::dismiss_everything();
            app->imp->on_gui_thread([&] { gui->main->close(); });
        });
        run_message_loop();
        driver.join();
    }
    // Moves the pointer to a window point, away from everything when none is given.
    void point_at(const std::string& id, point at = point(500, 620))
    {
        xvfb::xdotool("mousemove --window " + id + " " + std::to_string(at.x) + " " + std::to_string(at.y));
    }
};

// The box around the pixels of a picture's area that pass the test; empty when none does.
template <class is_ink> rect ink_box(const bitmap& b, const rect& area, is_ink ink)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = std::max(area.y, 0); y < area.bottom() && y < b.height(); ++y)
        for (int x = std::max(area.x, 0); x < area.right() && x < b.width(); ++x)
            if (ink(test::rgb_at(b, x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? rect() : rect(right - left + 1, bottom - top + 1, left, top);
}

bool near_colour(uint32_t p, uint32_t c)
{
    for (int s : {0, 8, 16})
        if (std::abs(int(p >> s & 0xFF) - int(c >> s & 0xFF)) > 48)
            return false;
    return true;
}

uint32_t rgb_of(colour c)
{
    return uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
}

void save_picture(const bitmap& b, const std::string& name)
{
    if (b.width() <= 0)
        return;
    canvas c(size(b.width(), b.height()));
    c.draw_bitmap(point(0, 0), b, 255);
    screenshot::save(c, name);
}

} // namespace

// The pan slider of a track strip is narrow: beside its thumb there is room for "C" but not for
// "L100%", and none at all for "L10%" while the thumb stands near the middle. Hovered, it shows
// its value whole at every place, as wide as the same text drawn alone in the same font.
TEST(XvfbTextsInPlace, ATrackStripsPanValueShowsWholeWhereverTheThumbStands)
{
    texts_window w;
    track_imp& track = w.project().track_at(0);
    ASSERT_TRUE(track.slot(0).load_plugin(L"\\plugin_audio_gain", true));
    w.project().rebuild_track_order_locked();
    struct pan_case {
        float pan;
        const wchar_t* text;
    };
    const pan_case cases[] = {
        {0.0f, L"L100%"}, {0.45f, L"L10%"}, {0.5f, L"C"}, {0.55f, L"10%R"}, {1.0f, L"100%R"}};
    struct pan_result {
        rect slider, ink;
        int whole_width = 0;
    };
    std::vector<pan_result> results(std::size(cases));
    w.run(1, [&](const std::string& id) {
        const unsigned long window = std::stoul(id);
        slider* pan = w.on_gui([&] { return w.root().track_bar->imp_bar().strips[0]->imp_track().pan; });
        const colour ink =
            w.on_gui([&] { return get_skin().colours[51] ? *get_skin().colours[51] : colour(); });
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const pan_case& c = cases[i];
            pan_result& r = results[i];
            // The value set as the pan slider sets it, and the strip refreshed from the track.
            r = w.on_gui([&] {
                track.pan = c.pan;
                w.app->imp->post_change(change_track);
                pan_result out;
                // Inside the slider's frame, whose border shows the accent colour while hovered.
                const rect place = test::place_of(*pan);
                out.slider = rect(place.width - 4, place.height - 4, place.x + 2, place.y + 2);
                // The same text alone on a canvas of the test's own, in the slider's font.
                const font* f = get_skin_fonts(1)->normal;
                canvas alone(size(200, 40));
                alone.fill_rect(rect(200, 40, 0, 0), make_colour(0), 255);
                alone.draw_text(ink, c.text, rect(200, 40, 0, 0), *f, text_middle_left);
                int left = INT_MAX, right = -1;
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 200; ++x)
                        if (near_colour(screenshot::rgb_at(alone, x, y), rgb_of(ink))) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                out.whole_width = right - left + 1;
                return out;
            });
            w.point_at(id, w.on_gui([&] { return test::centre_of(*pan); }));
            const std::string shot = "xvfb_pan_value_" + to_utf8(c.text);
            const bitmap b = test::capture_window_when(
                window,
                [&](const bitmap& now) {
                    r.ink = ink_box(now, r.slider, [&](uint32_t p) { return near_colour(p, rgb_of(ink)); });
                    return r.ink.width >= r.whole_width - 1;
                },
                texts_patience_ms);
            save_picture(b, shot);
            r.ink = ink_box(b, r.slider, [&](uint32_t p) { return near_colour(p, rgb_of(ink)); });
            w.point_at(id);
        }
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(to_utf8(cases[i].text));
        const pan_result& r = results[i];
        ASSERT_GT(r.ink.width, 0) << "no value text";
        EXPECT_NEAR(r.ink.width, r.whole_width, 1)
            << "the text is " << r.ink.width << " pixels wide, " << r.whole_width << " when whole";
        EXPECT_GE(r.ink.x, r.slider.x);
        EXPECT_LE(r.ink.right(), r.slider.right());
    }
}

// A name longer than the box drawn around it in the playlist's track column is shortened inside
// the box; the short ones show whole: no light pixel of a name lies outside its box.
TEST(XvfbTextsInPlace, PlaylistTrackNamesStayInsideTheirBoxes)
{
    texts_window w;
    w.project().track_at(1).set_name(L"Bass");
    w.project().track_at(2).set_name(L"A rather long name for a track");
    struct row_place {
        rect label;
        int box_width = 0;
    };
    std::vector<row_place> rows(3);
    bitmap picture;
    w.run(10, [&](const std::string& id) {
        const unsigned long window = std::stoul(id);
        w.point_at(id);
        const bool laid_out = xvfb::wait_until(
            [&] {
                return w.on_gui([&] {
                    view& v = *w.root().playlist->imp_playlist().rows;
                    if (v.rows().child_count() < 3)
                        return false;
                    for (int i = 0; i < 3; ++i) {
                        label* name = dynamic_cast<label*>(v.rows().child_at(i)->child_at(0));
                        if (!name || !test::lies_within(*name, *w.root().page_area))
                            return false;
                        rows[std::size_t(i)].label = test::place_of(*name);
                        // The box of a track whose arrangement is empty.
                        const image_set* set = get_skin_images(103);
                        const bitmap* box = set ? set->normal() : nullptr;
                        rows[std::size_t(i)].box_width = box ? box->width() : 0;
                    }
                    return true;
                });
            },
            texts_patience_ms);
        if (laid_out)
            picture = test::capture_window_settled(window, texts_patience_ms);
        save_picture(picture, "xvfb_playlist_track_names");
    });
    ASSERT_GT(picture.width(), 0);
    const char* names[] = {"Track 1", "Bass", "A rather long name for a track"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const row_place& r = rows[i];
        ASSERT_GT(r.box_width, 0);
        // The name's ink: light pixels, which neither the box's ground nor its frame has.
        const rect ink = ink_box(picture, r.label, [](uint32_t p) {
            return (p >> 16 & 0xFF) > 0x90 && (p >> 8 & 0xFF) > 0x90 && (p & 0xFF) > 0x90;
        });
        ASSERT_GT(ink.width, 0) << "no name";
        EXPECT_GT(ink.x, r.label.x) << "the name starts left of its box";
        EXPECT_LT(ink.right(), r.label.x + r.box_width - 1)
            << "the name runs " << ink.right() - (r.label.x + r.box_width - 1) << " pixels past its box";
    }
}

// "Save all Clips to folder..." asks for a folder with a short title; what the folder is for, and
// that same-named clips are overwritten, shows first in the text of a window of its own. Its
// Cancel ends the command; its OK opens the chooser, whose Cancel saves nothing either.
TEST(XvfbTextsInPlace, TheClipFolderChooserHasAShortTitleAndSaysWhatItIsForInItsText)
{
    texts_window w;
    w.project().current_track().clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
    std::string first_note, second_note, chooser;
    std::pair<int, int> note_size, chooser_size;
    w.run(1, [&](const std::string& id) {
        widget* menu_button = w.on_gui([&] { return w.root().patterns->child_at(0)->child_at(0); });
        // Opens the page menu and chooses its third command; the note's id once it shows.
        const auto save_all = [&](const std::string& shot) {
            w.point_at(id, w.on_gui([&] { return test::centre_of(*menu_button); }));
            xvfb::xdotool("click 1");
            if (xvfb::wait_for_window("tessaro-menu", texts_patience_ms).empty() ||
                !xvfb::wait_for_keyboard_grab(texts_patience_ms))
                return std::string();
            xvfb::xdotool("key Down Down Down Return");
            const std::string note = xvfb::wait_for_window("'^Select Folder$'", texts_patience_ms);
            if (!note.empty()) {
                xvfb::wait_until([&] { return test::painted(test::capture_window(std::stoul(note))); });
                test::save_window_shot(std::stoul(note), shot);
            }
            return note;
        };
        const auto gone = [](const std::string& window) {
            return xvfb::wait_until(
                [&] {
                    return xvfb::xdotool("search --onlyvisible --name '^Select Folder$'").find(window) ==
                           std::string::npos;
                },
                texts_patience_ms);
        };
        // The program's windows drop input until the command that asked has ended: the next click
        // waits for it, as a user's would.
        const auto command_ended = [&] {
            return xvfb::wait_until([&] { return w.on_gui([] { return !modal_holds_input(); }); },
                                    texts_patience_ms);
        };
        first_note = save_all("xvfb_clip_folder_note");
        if (first_note.empty())
            return;
        note_size = xvfb::window_size(first_note);
        xvfb::xdotool("windowfocus --sync " + first_note + " key Escape");
        if (!gone(first_note) || !command_ended())
            return;
        second_note = save_all("xvfb_clip_folder_note_again");
        if (second_note.empty())
            return;
        xvfb::xdotool("windowfocus --sync " + second_note + " key Return");
        if (!gone(second_note))
            return;
        chooser = xvfb::wait_for_window("'^Select Folder$'", texts_patience_ms);
        if (chooser.empty())
            return;
        chooser_size = xvfb::window_size(chooser);
        xvfb::wait_until([&] { return test::painted(test::capture_window(std::stoul(chooser))); });
        test::save_window_shot(std::stoul(chooser), "xvfb_clip_folder_chooser");
        xvfb::xdotool("windowfocus --sync " + chooser + " key Escape");
        gone(chooser);
    });
    ASSERT_FALSE(first_note.empty()) << "no window titled \"" << to_utf8(folder_dialog_title) << "\"";
    ASSERT_FALSE(second_note.empty()) << "the note's Cancel ended the program's menu";
    ASSERT_FALSE(chooser.empty()) << "the note's OK opened no chooser";
    EXPECT_GT(chooser_size.first, note_size.first) << "the second window is the chooser, not the note";
    EXPECT_TRUE(fs::is_empty(w.folder / "clips")) << "a clip was saved without a folder chosen";
}
