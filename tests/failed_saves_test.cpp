// Saves that cannot write their file: every file command, page menu and page button says so in a box
// with the file and the system's reason, and the document keeps the file it had, unchanged, so that
// the next Save goes to it again. The places that cannot be written are made without permissions
// (the tests run as root): a folder under a regular file, a folder in the file's place, and, where
// the test may mount one, a file system that is full.
#include "builtin_plugin_ids.h"
#include "gui/edit/gui_track_setup.h"
#include "gui/edit/gui_track_setup_imp.h"
#include "gui/main/gui_options_main.h"
#include "gui/main/gui_options_main_imp.h"
#include "gui/main/gui_options_songlist.h"
#include "gui/main/gui_options_songlist_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_plugin_programs.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_pluginbar_imp.h"
#include "gui/project/gui_remote.h"
#include "gui/project/gui_remote_imp.h"
#include "main_window_fixture.h"

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace tessaro;

namespace
{

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small file system of its own, filled to the last block once the files it is to hold are in;
// none where the test may not mount one.
struct full_file_system {
    fs::path dir;
    bool mounted = false;

    explicit full_file_system(const fs::path& where) : dir(where)
    {
        fs::create_directories(dir);
        mounted = ::mount("tessaro_full", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~full_file_system()
    {
        if (mounted)
            ::umount2(dir.c_str(), MNT_DETACH);
    }
    void fill() const
    {
        std::ofstream out(dir / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), std::streamsize(block.size())))
            ;
    }
};

struct failed_saves : test::main_window_fixture {
    failed_saves()
    {
        std::ofstream(folder.dir / "plain") << "a file, not a folder";
        fs::create_directories(folder.dir / "kept");
    }

    // Something in each document, so that every kind offers Save.
    void fill_documents()
    {
        track().set_name(L"Lead");
        ASSERT_TRUE(app->imp->load_plugin(test::gain_plugin, false));
        program_imp& program = *track().selected_slot_ref().current_program();
        program.name = L"Warm";
        program.stored = true;
        track().current_clip_ref().insert_event(0, midi_event(0x90, 60, 100, 480));
        for (int kind : {3, 4, 5, 6})
            app->imp->post_change(kind);
        frames(2);
    }

    // The file of each kind of the file menu, with the extension its save writes.
    std::wstring extension(int kind)
    {
        const wchar_t* own[] = {L"tessaro_project", L"tessaro_track", L"tessaro_slot", L"", L"tessaro_clip"};
        return kind == 3 ? app->imp->program_extension() : own[kind];
    }
    std::wstring document_path(int kind)
    {
        switch (kind) {
        case 0:
            return project().file_path;
        case 1:
            return track().file_path;
        case 2:
            return track().selected_slot_ref().file_path;
        case 3:
            return track().selected_slot_ref().current_program()->path;
        default:
            return track().current_clip_ref().path;
        }
    }

    // The last message is the one box of a failed save: the file and the system's reason.
    ::testing::AssertionResult said_not_written(std::size_t asked_before, const std::wstring& file,
                                                const std::wstring& reason)
    {
        const auto& r = dialog_script::records();
        if (r.size() <= asked_before)
            return ::testing::AssertionFailure() << "nothing was said";
        const dialog_record& box = r.back();
        if (box.kind == "error" && box.caption == L"Save Error" &&
            box.text.find(file) != std::wstring::npos && box.text.find(reason) != std::wstring::npos &&
            box.text.find(L"could not be written") != std::wstring::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << box.kind << " \"" << to_utf8(box.caption) << "\": \"" << to_utf8(box.text) << "\"";
    }
};

} // namespace

// Save As into a place that cannot be written, for the project, the track, the slot, the program and
// the clip: the box names the file and the reason, and every document keeps its file, which is
// unchanged (a project or a track that fails keeps the files of what it holds, and its clips keep
// their undo steps); Save then writes the kept file again without asking.
TEST_F(failed_saves, every_file_command_says_why_its_file_was_not_written_and_keeps_the_file_it_had)
{
    open_window(0);
    fill_documents();
    std::wstring kept[5];
    std::string bytes[5];
    for (int kind = 0; kind <= 4; ++kind) {
        app->set_view_value(0, kind);
        kept[kind] = path("kept/saved.") + extension(kind);
        dialog_script::add_answer(1, kept[kind]);
        app->imp->file_menu(2);
        ASSERT_EQ(document_path(kind), kept[kind]) << kind;
    }
    for (int kind = 0; kind <= 4; ++kind) {
        bytes[kind] = file_bytes(to_native_path(kept[kind]));
        ASSERT_FALSE(bytes[kind].empty()) << kind;
    }
    pattern_imp& clip = track().current_clip_ref();
    clip.push_undo();
    const std::size_t undo_steps = clip.undo_steps.size();
    ASSERT_GT(undo_steps, 0u);

    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        app->set_view_value(0, kind);
        const std::wstring ext = L"." + extension(kind);
        fs::create_directories(to_native_path(path("folder") + ext));
        const struct {
            const char* place;
            std::wstring file;
            const wchar_t* reason;
        } places[] = {
            {"a folder under a regular file", path("plain/new") + ext, L"Not a directory"},
            {"a folder in the file's place", path("folder") + ext, L"Is a directory"},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(place.place);
            const std::size_t asked = dialog_script::records().size();
            dialog_script::add_answer(1, place.file);
            app->imp->file_menu(2);
            EXPECT_TRUE(said_not_written(asked + 1, place.file, place.reason));
            for (int k = 0; k <= 4; ++k) {
                EXPECT_EQ(document_path(k), kept[k]) << k;
                EXPECT_EQ(file_bytes(to_native_path(kept[k])), bytes[k]) << k;
            }
            EXPECT_EQ(clip.undo_steps.size(), undo_steps);
        }
        EXPECT_TRUE(fs::is_directory(to_native_path(path("folder") + ext)));
        EXPECT_FALSE(fs::exists(to_native_path(path("plain/new") + ext)));
    }

    // Save writes each kept file at once (a saved track or project takes over the files of what it
    // holds, so the clip goes first).
    for (int kind = 4; kind >= 0; --kind) {
        SCOPED_TRACE(kind);
        app->set_view_value(0, kind);
        const std::size_t asked = dialog_script::records().size();
        app->imp->file_menu(1);
        EXPECT_EQ(dialog_script::records().size(), asked) << "no dialog, no box";
        EXPECT_EQ(document_path(kind), kept[kind]);
    }
}

// Save into a file system that is full: the box says so, the file keeps its bytes (no half-written
// file, nothing left beside it), the document keeps its file and Save goes to it again.
TEST_F(failed_saves, a_save_into_a_full_file_system_says_so_and_leaves_the_file_whole)
{
    full_file_system full(folder.dir / "full");
    if (!full.mounted)
        GTEST_SKIP() << "no file system can be mounted here";
    open_window(0);
    fill_documents();
    for (int kind = 0; kind <= 4; ++kind) {
        app->set_view_value(0, kind);
        dialog_script::add_answer(1,
                                  from_native_path((full.dir / "saved").string()) + L"." + extension(kind));
        app->imp->file_menu(2);
    }
    full.fill();
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        app->set_view_value(0, kind);
        const std::wstring kept = document_path(kind);
        ASSERT_EQ(kept, from_native_path((full.dir / "saved").string()) + L"." + extension(kind));
        const std::string bytes = file_bytes(to_native_path(kept));
        const std::size_t asked = dialog_script::records().size();
        app->imp->file_menu(1);
        EXPECT_TRUE(said_not_written(asked, kept, L"No space left on device"));
        EXPECT_EQ(document_path(kind), kept);
        EXPECT_EQ(file_bytes(to_native_path(kept)), bytes);
    }
    for (const auto& entry : fs::directory_iterator(full.dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file stayed: " << entry.path();
}

// The saves of the pages' menus and buttons, and the close question's Yes, into a folder under a
// regular file: each says in the box which file was not written and why.
TEST_F(failed_saves, every_page_save_says_why_its_file_was_not_written)
{
    open_window(0);
    fill_documents();
    gui_root_imp& r = root();
    auto& patterns = r.patterns->imp_patterns();
    auto& programs = r.plugin_programs->imp_programs();
    auto& setup = r.track_setup->imp_setup();
    auto& remote = r.remote->imp_remote();
    auto& songs = r.options_main->imp_options().songlist->imp_songlist();
    auto& strip = r.slot_bar->imp_bar().strips[0]->imp_plugin();
    const int clip = track().current_clip;
    const struct {
        const char* save;
        std::vector<dialog_answer> answers;
        std::function<void()> run;
        std::wstring file;
    } saves[] = {
        {"track menu, Save As",
         {{4, L""}, {1, path("plain/t.tessaro_track")}},
         [&] { r.track_menu(); },
         path("plain/t.tessaro_track")},
        {"slot menu, Save As",
         {{5, L""}, {1, path("plain/s.tessaro_slot")}},
         [&] { strip.slot_menu(); },
         path("plain/s.tessaro_slot")},
        {"program menu, Save As",
         {{4, L""}, {1, path("plain/p")}},
         [&] { programs.program_menu(0); },
         path("plain/p")},
        {"clip menu, Save As",
         {{4, L""}, {1, path("plain/c.tessaro_clip")}},
         [&] { patterns.clip_menu(clip); },
         path("plain/c.tessaro_clip")},
        {"clip menu, Export MIDI",
         {{6, L""}, {1, path("plain/c.mid")}},
         [&] { patterns.clip_menu(clip); },
         path("plain/c.mid")},
        {"clips page, Save all", {{1, path("plain")}}, [&] { patterns.save_all(false); }, path("plain/")},
        {"groove, Save As",
         {{1, path("plain/g.tessaro_groove")}},
         [&] { setup.save_groove_as(); },
         path("plain/g.tessaro_groove")},
        {"drum map, Save As",
         {{1, path("plain/d.tessaro_drummap")}},
         [&] { setup.save_drummap_as(); },
         path("plain/d.tessaro_drummap")},
        {"clip map, Save",
         {{1, path("plain/m.tessaro_clipmap")}},
         [&] { remote.save_clipmap(); },
         path("plain/m.tessaro_clipmap")},
        {"songlist, Save As",
         {{1, path("plain/l.tessaro_songlist")}},
         [&] { songs.save_as(); },
         path("plain/l.tessaro_songlist")},
        {"close question, Yes",
         {{1, L""}, {1, path("plain/close.tessaro_project")}},
         [&] { EXPECT_FALSE(r.confirm_close()) << "the window stays"; },
         path("plain/close.tessaro_project")},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.save);
        const std::size_t asked = dialog_script::records().size();
        for (const dialog_answer& a : save.answers)
            dialog_script::add_answer(a.choice, a.text);
        save.run();
        EXPECT_TRUE(said_not_written(asked + save.answers.size(), save.file, L"Not a directory"));
    }
}
