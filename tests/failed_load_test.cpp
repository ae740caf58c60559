// The load commands with files that do not load: a cut copy of a good file, text, an empty file, a
// picture, a missing file and a file a newer version of the program wrote. What was loaded before
// stays as it was, with its path, and the command says which file failed and why.
#include "main_window_fixture.h"
#include "project_test_support.h"

#include "core/model/pattern_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "gui/edit/gui_pattern.h"
#include "gui/edit/gui_pattern_imp.h"
#include "gui/main/gui_patterns.h"
#include "gui/main/gui_patterns_imp.h"
#include "gui/main/gui_plugin.h"
#include "gui/main/gui_plugin_imp.h"
#include "gui/main/gui_plugin_programs.h"
#include "gui/main/gui_plugin_programs_imp.h"
#include "gui/main/gui_pluginbar.h"
#include "gui/main/gui_pluginbar_imp.h"
#include "gui/main/gui_track.h"
#include "gui/main/gui_track_imp.h"
#include "gui/main/gui_trackbar.h"
#include "gui/main/gui_trackbar_imp.h"
#include "gui/toolkit/dragged_file.h"
#include "gui/toolkit/label.h"
#include "platform/dialog_script.h"

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

struct bad_file {
    const char* name;
    // Builds the bytes from the good file's; nullptr leaves the file missing.
    std::string (*bytes)(const std::string& good);
    const wchar_t* reason;
};

// The good file with one class record of a newer version: the file's own class, then a class nested
// in it when the kind has one.
std::string with_newer_record(const std::string& good, const std::string& from, const std::string& to)
{
    std::string bytes = good;
    const auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    return bytes;
}

const wchar_t* const newer_reason = L"saved by a newer version of Tessaro";

const bad_file bad_files[] = {
    {"cut", [](const std::string& good) { return good.substr(0, good.size() * 2 / 3); },
     L"damaged or incomplete"},
    {"text", [](const std::string&) { return std::string("A song about the sea\n"); }, L"is not a"},
    {"empty", [](const std::string&) { return std::string(); }, L"is empty"},
    {"picture", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     L"is not a"},
    {"missing", nullptr, L"does not exist"},
    {"newer",
     [](const std::string& good) { return with_newer_record(good, "archive 3 0 27 ", "archive 3 0 28 "); },
     newer_reason},
};

class failed_load : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = start(folder, std::make_shared<platform_record>());
        project = app->imp->project.get();
        track_imp& t = project->current_track();
        t.set_name(L"Lead");
        t.clip(0).set_name(L"Riff");
        t.clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
        ASSERT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        t.slot(0).level = 1.5f;
        t.slot(0).current_program()->capture(false);
        t.slot(0).current_program()->set_name(L"Quiet");
        project->name = L"Song";
        dialog_script::begin();
    }

    void TearDown() override { dialog_script::end(); }

    // Writes the bad file beside the good one, with the good one's extension.
    std::wstring write_bad(const bad_file& bad, const std::wstring& good_path)
    {
        const fs::path good(to_utf8(good_path));
        const fs::path target = folder.dir / (std::string(bad.name) + good.extension().string());
        if (bad.bytes)
            write_bytes(target, bad.bytes(read_bytes(good)));
        return from_utf8(target.string());
    }

    void expect_reported(const std::wstring& path, const bad_file& bad)
    {
        const auto& boxes = dialog_script::records();
        ASSERT_EQ(boxes.size(), 1u) << bad.name;
        EXPECT_EQ(boxes[0].kind, "error");
        EXPECT_NE(boxes[0].text.find(path), std::wstring::npos) << to_utf8(boxes[0].text);
        EXPECT_NE(boxes[0].text.find(bad.reason), std::wstring::npos) << to_utf8(boxes[0].text);
        dialog_script::begin();
    }

    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

} // namespace

TEST_F(failed_load, a_project_that_does_not_load_leaves_the_open_one_playing_with_its_path)
{
    project->set_master_left(0.7f);
    project->set_playing(true);
    const std::wstring good = folder.file("good.tessaro_project");
    ASSERT_TRUE(project->save_file(good));
    const std::string good_bytes = read_bytes(to_utf8(good));
    const std::uint32_t requests = project->pending_transport_requests();
    for (const bad_file& bad : bad_files) {
        const std::wstring path = write_bad(bad, good);
        app->load_project(path);
        EXPECT_EQ(project->name, L"Song") << bad.name;
        EXPECT_EQ(project->file_path, good) << bad.name;
        EXPECT_EQ(project->current_track().name, L"Lead") << bad.name;
        EXPECT_EQ(project->current_track().clip(0).events.size(), 1u) << bad.name;
        EXPECT_NE(project->current_track().slot(0).plugin, nullptr) << bad.name;
        // Nothing was stopped or silenced for a file that was never going to load.
        EXPECT_FLOAT_EQ(project->master_left, 0.7f) << bad.name;
        EXPECT_EQ(project->pending_transport_requests(), requests) << bad.name;
        expect_reported(path, bad);
    }
    // A save after the failed opens writes the open project to its own file, as it was.
    ASSERT_TRUE(project->save_file(std::wstring(project->file_path)));
    EXPECT_EQ(read_bytes(to_utf8(good)), good_bytes);
    const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
    EXPECT_NE(log.find("Project file could not be opened: "), std::string::npos) << log;
}

TEST_F(failed_load, a_project_load_that_succeeds_takes_the_new_path_and_content)
{
    const std::wstring first = folder.file("first.tessaro_project");
    ASSERT_TRUE(project->save_file(first));
    project->current_track().set_name(L"Bass");
    const std::wstring second = folder.file("second.tessaro_project");
    ASSERT_TRUE(project->save_file(second));
    app->load_project(first);
    EXPECT_EQ(project->file_path, first);
    EXPECT_EQ(project->current_track().name, L"Lead");
    EXPECT_NE(project->current_track().slot(0).plugin, nullptr);
    EXPECT_TRUE(dialog_script::records().empty());
}

// The other kinds the file commands open: each is left as it was, with its path.
TEST_F(failed_load, tracks_slots_programs_and_clips_that_do_not_load_leave_what_was_there)
{
    track_imp& t = project->current_track();
    plugin_imp& slot = t.slot(0);
    struct kind {
        const char* name;
        std::function<std::wstring()> save;
        std::function<void(const std::wstring&)> load;
        std::function<void(const std::string&)> check;
    };
    const kind kinds[] = {
        {"track",
         [&] {
             const std::wstring p = folder.file("good.tessaro_track");
             EXPECT_TRUE(t.save_file(p));
             return p;
         },
         [&](const std::wstring& p) { app->load_track(p, false); },
         [&](const std::string& what) {
             EXPECT_EQ(t.name, L"Lead") << what;
             EXPECT_EQ(t.file_path, folder.file("good.tessaro_track")) << what;
             EXPECT_EQ(t.clip(0).events.size(), 1u) << what;
         }},
        {"slot",
         [&] {
             const std::wstring p = folder.file("good.tessaro_slot");
             EXPECT_TRUE(slot.save_file(p));
             return p;
         },
         [&](const std::wstring& p) { app->imp->load_slot(p, false); },
         [&, plugin = slot.plugin](const std::string& what) {
             EXPECT_EQ(slot.plugin, plugin) << what << ": the plug-in instance stays";
             EXPECT_FLOAT_EQ(slot.level, 1.5f) << what;
             EXPECT_EQ(slot.file_path, folder.file("good.tessaro_slot")) << what;
         }},
        {"program",
         [&] {
             program_imp& program = *slot.current_program();
             EXPECT_TRUE(program.save_file(folder.file("good")));
             return program.path;
         },
         [&](const std::wstring& p) { app->imp->load_program(p); },
         [&](const std::string& what) {
             EXPECT_EQ(slot.current_program()->name, L"Quiet") << what;
             EXPECT_TRUE(slot.current_program()->stored) << what;
             EXPECT_EQ(slot.current_program()->path, slot.current_program()->file_name(folder.file("good")))
                 << what;
         }},
        {"clip",
         [&] {
             const std::wstring p = folder.file("good.tessaro_clip");
             EXPECT_TRUE(t.clip(0).save_file(p));
             return p;
         },
         [&](const std::wstring& p) { app->load_clip(p, false); },
         [&](const std::string& what) {
             EXPECT_EQ(t.clip(0).name, L"Riff") << what;
             EXPECT_EQ(t.clip(0).events.size(), 1u) << what;
             EXPECT_EQ(t.clip(0).path, folder.file("good.tessaro_clip")) << what;
         }},
    };
    for (const kind& k : kinds) {
        const std::wstring good = k.save();
        for (const bad_file& bad : bad_files) {
            const std::wstring path = write_bad(bad, good);
            k.load(path);
            k.check(std::string(k.name) + " " + bad.name);
            expect_reported(path, bad);
        }
    }
}

// A newer version's class nested in a file of the current one is refused as well, before anything
// of what is open changes: a track in a project, and a program in a track's slot or in a slot.
TEST_F(failed_load, files_holding_a_class_of_a_newer_version_leave_what_was_there)
{
    track_imp& t = project->current_track();
    plugin_imp& slot = t.slot(0);
    project->set_master_left(0.7f);
    const std::uint32_t requests = project->pending_transport_requests();
    struct kind {
        const char* name;
        std::wstring good;
        const char* nested_from;
        const char* nested_to;
        std::function<void(const std::wstring&)> load;
    };
    ASSERT_TRUE(project->save_file(folder.file("good.tessaro_project")));
    ASSERT_TRUE(t.save_file(folder.file("good.tessaro_track")));
    ASSERT_TRUE(slot.save_file(folder.file("good.tessaro_slot")));
    const kind kinds[] = {
        {"project", folder.file("good.tessaro_project"), " 64 0 27 ", " 64 0 28 ",
         [&](const std::wstring& p) { app->load_project(p); }},
        {"track", folder.file("good.tessaro_track"), " 128 0 27 ", " 128 0 28 ",
         [&](const std::wstring& p) { app->load_track(p, false); }},
        {"slot", folder.file("good.tessaro_slot"), " 128 0 27 ", " 128 0 28 ",
         [&](const std::wstring& p) { app->imp->load_slot(p, false); }},
    };
    const std::string project_bytes = read_bytes(folder.dir / "good.tessaro_project");
    for (const kind& k : kinds) {
        const std::wstring path = folder.file(std::string("nested_newer_") + k.name);
        write_bytes(to_utf8(path),
                    with_newer_record(read_bytes(to_utf8(k.good)), k.nested_from, k.nested_to));
        k.load(path);
        EXPECT_EQ(project->name, L"Song") << k.name;
        EXPECT_EQ(project->file_path, folder.file("good.tessaro_project")) << k.name;
        EXPECT_EQ(t.name, L"Lead") << k.name;
        EXPECT_EQ(t.file_path, folder.file("good.tessaro_track")) << k.name;
        EXPECT_EQ(t.clip(0).events.size(), 1u) << k.name;
        EXPECT_FLOAT_EQ(slot.level, 1.5f) << k.name;
        EXPECT_EQ(slot.current_program()->name, L"Quiet") << k.name;
        EXPECT_EQ(slot.file_path, folder.file("good.tessaro_slot")) << k.name;
        EXPECT_FLOAT_EQ(project->master_left, 0.7f) << k.name;
        EXPECT_EQ(project->pending_transport_requests(), requests) << k.name;
        expect_reported(path, bad_file{k.name, nullptr, newer_reason});
    }
    // The project saved again is the file it was, byte for byte.
    ASSERT_TRUE(project->save_file(std::wstring(project->file_path)));
    EXPECT_EQ(read_bytes(folder.dir / "good.tessaro_project"), project_bytes);
}

// ---- the loads the pages start: menus and drops ----

namespace page_loads
{

// A row of the browser's file tree, dragged onto a page.
class file_row : public label, public dragged_file
{
  public:
    explicit file_row(dragged_file_info i) : info(std::move(i)) {}
    dragged_file_info dragged() const override { return info; }
    dragged_file_info info;
};

// What is open before each load: track 1 "Lead" with clip 1 "Riff" of one note, and slot 1 holding
// the gain at level 1.5 with its first program "Quiet"; each saved to its file, the good file of its
// kind. Beside each, the same file as a newer version writes it and a cut copy.
struct fixture : test::main_window_fixture {
    fixture()
    {
        namespace fs = std::filesystem;
        open_window(0);
        track_imp& t = track();
        t.set_name(L"Lead");
        t.clip(0).set_name(L"Riff");
        t.clip(0).insert_event(0, midi_event(0x90, 60, 100, 480));
        EXPECT_TRUE(t.slot(0).load_plugin(L"\\plugin_audio_gain", true));
        t.select_slot(0);
        t.select_clip(0);
        t.slot(0).level = 1.5f;
        program_imp& program = *t.slot(0).current_program();
        program.capture(false);
        program.set_name(L"Quiet");
        fs::create_directories(folder.dir / "files");
        EXPECT_TRUE(t.save_file(path("files/good.tessaro_track")));
        EXPECT_TRUE(t.slot(0).save_file(path("files/good.tessaro_slot")));
        EXPECT_TRUE(program.save_file(path("files/good")));
        EXPECT_TRUE(t.clip(0).save_file(path("files/good.tessaro_clip")));
        EXPECT_TRUE(t.clip(0).export_midi_file(path("files/good.mid")));
        // The clip editor's menu lists only the clips folder, and opens only when it lists a file.
        fs::copy_file(folder.dir / "files" / "good.tessaro_clip",
                      folder.dir / "clips" / "listed.tessaro_clip");
        files = {{"track", t.file_path},
                 {"slot", t.slot(0).file_path},
                 {"program", program.path},
                 {"clip", t.clip(0).path},
                 {"MIDI", path("files/good.mid")}};
        for (int kind : {3, 4, 5, 6})
            app->imp->post_change(kind);
        frames(2);
    }

    // The bad copy of the good file of a kind, beside it with its extension.
    std::wstring bad_file(const std::string& kind, const std::string& how)
    {
        namespace fs = std::filesystem;
        const fs::path good = to_utf8(files.at(kind));
        std::string bytes = read_bytes(good);
        if (how == "newer") {
            const auto at = bytes.find("archive 3 0 27 ");
            EXPECT_NE(at, std::string::npos) << kind;
            if (at != std::string::npos)
                bytes.replace(at, 15, "archive 3 0 28 ");
        } else {
            bytes.resize(bytes.size() * 2 / 3);
        }
        const fs::path bad = good.parent_path() / (how + good.extension().string());
        write_bytes(bad, bytes);
        return from_utf8(bad.string());
    }

    // Everything open is as it was, with its file.
    void expect_unchanged(const std::string& what)
    {
        track_imp& t = project().track_at(0);
        EXPECT_EQ(t.name, L"Lead") << what;
        EXPECT_EQ(t.file_path, files.at("track")) << what;
        EXPECT_EQ(t.clip(0).name, L"Riff") << what;
        EXPECT_EQ(t.clip(0).events.size(), 1u) << what;
        EXPECT_EQ(t.clip(0).path, files.at("clip")) << what;
        EXPECT_NE(t.slot(0).plugin, nullptr) << what;
        EXPECT_FLOAT_EQ(t.slot(0).level, 1.5f) << what;
        EXPECT_EQ(t.slot(0).file_path, files.at("slot")) << what;
        EXPECT_EQ(t.slot(1).plugin, nullptr) << what;
        EXPECT_EQ(t.slot(1).error_state, 0) << what;
        const program_imp* program = t.slot(0).program_at(0);
        ASSERT_NE(program, nullptr) << what;
        EXPECT_EQ(program->name, L"Quiet") << what;
        EXPECT_TRUE(program->stored) << what;
        EXPECT_EQ(program->path, files.at("program")) << what;
    }

    std::map<std::string, std::wstring> files;
};

} // namespace page_loads

using failed_page_load = page_loads::fixture;

// Every load a page starts, by menu or by drop, with a file a newer version wrote and with a cut
// copy: one box names the file and says why, as the file commands' box does, and nothing that is
// open changes.
TEST_F(failed_page_load, every_menu_and_drop_that_loads_says_which_file_did_not_load_and_why)
{
    gui_root_imp& r = root();
    gui_track_imp& track_strip = r.track_bar->imp_bar().strips[0]->imp_track();
    gui_plugin_imp& slot_strip = r.slot_bar->imp_bar().strips[0]->imp_plugin();
    gui_plugin_programs_imp& programs = r.plugin_programs->imp_programs();
    gui_patterns_imp& clips = r.patterns->imp_patterns();
    gui_pattern_imp& editor = r.pattern->imp_pattern();
    const struct {
        const char* load;
        const char* kind;
        std::vector<dialog_answer> answers;
        std::function<void(const std::wstring&)> run;
    } loads[] = {
        {"track menu, a file of its list", "track", {{-1, L""}}, [&](auto&) { r.track_menu(); }},
        {"track menu, Open...", "track", {{2, L""}, {1, L""}}, [&](auto&) { r.track_menu(); }},
        {"track strip, a track file row",
         "track",
         {},
         [&](auto& f) {
             EXPECT_TRUE(track_strip.drop_file_row({1, f, L"", false}));
         }},
        {"track strip, a track file from another program",
         "track",
         {},
         [&](auto& f) { EXPECT_TRUE(track_strip.drop_files({f})); }},
        {"track strip, a slot file row",
         "slot",
         {},
         [&](auto& f) {
             EXPECT_TRUE(track_strip.drop_file_row({2, f, L"", false}));
         }},
        {"slot strip, a slot file row",
         "slot",
         {},
         [&](auto& f) {
             slot_strip.drop_file({2, f, L"", false});
         }},
        {"slot menu, a file of its list", "slot", {{-1, L""}}, [&](auto&) { slot_strip.slot_menu(); }},
        {"slot menu, Open...", "slot", {{2, L""}, {1, L""}}, [&](auto&) { slot_strip.slot_menu(); }},
        {"slot strip, a program file row",
         "program",
         {},
         [&](auto& f) {
             slot_strip.drop_file({3, f, L"", false});
         }},
        {"program menu, a file of its list",
         "program",
         {{-1, L""}},
         [&](auto&) { programs.program_menu(0); }},
        {"program menu, Open...", "program", {{2, L""}, {1, L""}}, [&](auto&) { programs.program_menu(0); }},
        {"programs page, a program file row",
         "program",
         {},
         [&](auto& f) {
             page_loads::file_row row({3, f, L"", false});
             ASSERT_TRUE(programs.can_drop(&row, 0));
             programs.drop(&row, 0);
         }},
        {"clip menu, a file of its list", "clip", {{-1, L""}}, [&](auto&) { clips.clip_menu(0); }},
        {"clip menu, Open...", "clip", {{2, L""}, {1, L""}}, [&](auto&) { clips.clip_menu(0); }},
        {"clips page, a clip file row", "clip", {}, [&](auto& f) { clips.drop_file(0, 4, f, false); }},
        {"clips page, a track file row", "track", {}, [&](auto& f) { clips.drop_file(0, 1, f, false); }},
        {"clip editor, a clip file of its menu",
         "clip",
         {{-1, L""}},
         [&](auto&) { editor.clip_file_menu(); }},
        {"clip menu, Import MIDI...", "MIDI", {{5, L""}, {1, L""}}, [&](auto&) { clips.clip_menu(0); }},
        {"clips page, a MIDI file row", "MIDI", {}, [&](auto& f) { clips.drop_file(0, 11, f, false); }},
    };
    const struct {
        const char* how;
        const wchar_t* reason;
    } bad[] = {{"newer", L"It was saved by a newer version of Tessaro"}, {"cut", L"damaged"}};
    for (const auto& load : loads)
        for (const auto& b : bad) {
            // A MIDI file has no version of the program's.
            if (std::string(load.kind) == "MIDI" && std::string(b.how) == "newer")
                continue;
            const std::string what = std::string(load.load) + ", " + b.how;
            SCOPED_TRACE(what);
            const std::wstring file = bad_file(load.kind, b.how);
            const std::size_t asked = dialog_script::records().size();
            // Each answer that chooses a file chooses the bad one.
            for (const dialog_answer& a : load.answers)
                dialog_script::add_answer(a.choice, a.choice == 1 || a.choice == -1 ? file : a.text);
            load.run(file);
            frames(2);
            std::vector<dialog_record> boxes;
            for (std::size_t i = asked; i < dialog_script::records().size(); ++i)
                if (dialog_script::records()[i].kind == "error")
                    boxes.push_back(dialog_script::records()[i]);
            EXPECT_EQ(boxes.size(), 1u) << "one box says the file did not load";
            if (boxes.size() == 1) {
                EXPECT_EQ(boxes[0].caption, L"Error");
                EXPECT_NE(boxes[0].text.find(L"file could not be loaded:\n\n" + file + L"\n\n"),
                          std::wstring::npos)
                    << to_utf8(boxes[0].text);
                const std::wstring reason =
                    std::string(load.kind) == "MIDI" ? L"is not a MIDI file" : b.reason;
                EXPECT_NE(boxes[0].text.find(reason), std::wstring::npos) << to_utf8(boxes[0].text);
            }
            expect_unchanged(what);
            // The next load starts on the track, slot and clip these loads act on.
            project().select_track(0);
            track().select_slot(0);
            track().select_clip(0);
            frames(2);
        }
}

// A plug-in library that does not load, dropped on a track strip or a slot strip, is said in the
// box of the file commands, which names it.
TEST_F(failed_page_load, a_plugin_file_that_does_not_load_is_named_in_a_box)
{
    gui_track_imp& track_strip = root().track_bar->imp_bar().strips[0]->imp_track();
    gui_plugin_imp& slot_strip = root().slot_bar->imp_bar().strips[2]->imp_plugin();
    const std::wstring library = path("files/broken.so");
    write_bytes(folder.dir / "files" / "broken.so", "not a library");
    const struct {
        const char* drop;
        std::function<void()> run;
    } drops[] = {
        {"track strip",
         [&] {
             EXPECT_TRUE(track_strip.drop_file_row({9, library, L"", false}));
         }},
        {"slot strip",
         [&] {
             slot_strip.drop_file({9, library, L"", false});
         }},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.drop);
        const std::size_t asked = dialog_script::records().size();
        d.run();
        EXPECT_EQ(dialog_script::records().size(), asked + 1);
        if (dialog_script::records().size() == asked + 1) {
            EXPECT_TRUE(test::is_message(dialog_script::records().back(), L"Information",
                                         L"The VST plugin could not be loaded!\n\n" + library));
        }
        EXPECT_NE(track().slot(0).plugin, nullptr);
    }
}
