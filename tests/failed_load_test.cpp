// The load commands with files that do not load: a cut copy of a good file, text, an empty file, a
// picture, a missing file and a file a newer version of the program wrote. What was loaded before
// stays as it was, with its path, and the command says which file failed and why.
#include "project_test_support.h"

#include "core/model/pattern_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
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
