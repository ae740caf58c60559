// The librarian rebuild: saved documents in the folders of the settings are read into the open
// project and registered again, one type at a time, with the drivers stopped around it.
#include "app/manager.h"
#include "app/manager_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/program_imp.h"
#include "project_test_support.h"

#include <algorithm>
#include <map>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

// Members are built in declaration order: start needs folder and record, and project and librarian
// are references into the instance that start returns.
struct rebuild_fixture {
    data_folder folder;
    // Shared with the instance through start; the driver calls arrive here as strings, and the
    // tests compare them in order.
    std::shared_ptr<platform_record> record = std::make_shared<platform_record>();
    std::unique_ptr<instance> app = start(folder, record);
    project_imp& project = *app->imp->project;
    manager_imp& librarian = *app->imp->manager->imp;

    // Two folders of the kind, neither of them the chosen one: every entry is scanned.
    void set_folders(int kind, const std::vector<std::string>& names)
    {
        settings::folder_list_type list;
        for (const std::string& n : names) {
            fs::create_directories(folder.dir / n);
            list.push_back({from_utf8(n), folder.file(n)});
        }
        // at throws for a kind outside the lists instead of writing past them.
        app->imp->settings->imp->folder_lists.at(std::size_t(kind)) = list;
        app->imp->settings->imp->chosen_folders.at(std::size_t(kind)) = -1;
    }

    // The registered records of a type, by path.
    std::map<std::wstring, manager_imp::filedata> records(manager::filetypes type)
    {
        // Keyed by path, so records come out in path order; if two records shared a path, the
        // later one would win.
        std::map<std::wstring, manager_imp::filedata> out;
        for (const auto& r : librarian.types[type].records)
            out[r.path] = r;
        return out;
    }

    std::vector<std::wstring> hits(manager::filetypes type, const std::wstring& word)
    {
        std::vector<std::wstring> out;
        // The word is searched on its own, and the paths are sorted so the comparison does not
        // depend on the librarian's order.
        for (const auto& h : librarian.search(type, {word}))
            out.push_back(h.path);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Clearing types drops the records and keyword indexes of every type, so the next rebuild
    // starts from nothing.
    void forget_everything() { librarian.types.clear(); }
};

} // namespace

TEST(manager_rebuild, reindexes_projects_tracks_and_clips_of_every_listed_folder)
{
    rebuild_fixture f;
    f.set_folders(settings::projects_folder, {"p1", "p2"});
    f.set_folders(settings::tracks_folder, {"t1"});
    f.set_folders(settings::clips_folder, {"c1"});
    // b is saved one folder deeper than p2, so finding it shows that subfolders are scanned.
    fs::create_directories(f.folder.dir / "p2" / "deep");

    f.project.info = L"Gig";
    f.project.keywords = {L"live"};
    const std::wstring project_a = f.folder.file("p1/a.tessaro_project");
    ASSERT_TRUE(f.project.save_file(project_a));
    // Project b has both keywords: live then hits a and b, and drums hits only b.
    f.project.keywords = {L"live", L"drums"};
    const std::wstring project_b = f.folder.file("p2/deep/b.tessaro_project");
    ASSERT_TRUE(f.project.save_file(project_b));

    track_imp& t = f.project.track_at(5);
    // A track without a name or content is saved as an empty track.
    t.name = L"Bass";
    t.info = L"Bass line";
    t.keywords = {L"bass"};
    const std::wstring track = f.folder.file("t1/bass.tessaro_track");
    ASSERT_TRUE(t.save_file(track));

    pattern_imp& c = f.project.track_at(7).clip(3);
    c.info = L"Groove";
    c.keywords = {L"funk"};
    const std::wstring clip = f.folder.file("c1/funk.tessaro_clip");
    ASSERT_TRUE(c.save_file(clip));
    // Not a clip file though named as one, and a file of another kind: neither is registered.
    write_bytes(f.folder.dir / "c1" / "broken.tessaro_clip", "not an archive");
    write_bytes(f.folder.dir / "c1" / "notes.txt", "x");

    // With the index emptied, the project reset and the call log cleared, every record and driver
    // call checked below comes from the rebuild.
    f.forget_everything();
    f.project.reset(true);
    f.record->calls.clear();

    f.librarian.rebuild(manager::project);
    EXPECT_EQ(f.hits(manager::project, L"live"), (std::vector<std::wstring>{project_a, project_b}));
    EXPECT_EQ(f.hits(manager::project, L"drums"), std::vector<std::wstring>{project_b});
    EXPECT_EQ(f.records(manager::project)[project_a].info, L"Gig");
    // The drivers stop first and run again last; the project is free for song requests after.
    EXPECT_EQ(f.record->calls,
              (std::vector<std::string>{"midi closed", "audio stopped", "midi opened", "audio running"}));
    EXPECT_FALSE(f.project.indexing);

    f.librarian.rebuild(manager::track);
    EXPECT_EQ(f.hits(manager::track, L"bass"), std::vector<std::wstring>{track});
    EXPECT_EQ(f.records(manager::track)[track].info, L"Bass line");

    f.librarian.rebuild(manager::clip);
    const auto clips = f.records(manager::clip);
    ASSERT_EQ(clips.size(), 1u);
    // Only funk.tessaro_clip is registered; broken.tessaro_clip and notes.txt are not.
    EXPECT_EQ(clips.begin()->first, clip);
    EXPECT_EQ(clips.begin()->second.info, L"Groove");
    // A clip record carries no plugin_text.
    EXPECT_TRUE(clips.begin()->second.plugin_text.empty());

    // The scratch objects are the open project's: its first track holds the last track read.
    EXPECT_EQ(f.project.track_at(0).info, L"Bass line");
}

TEST(manager_rebuild, one_type_leaves_the_others_and_keeps_column_assignments)
{
    rebuild_fixture f;
    f.set_folders(settings::clips_folder, {"c1"});
    f.set_folders(settings::projects_folder, {"p1"});

    f.project.keywords = {L"live"};
    const std::wstring project = f.folder.file("p1/a.tessaro_project");
    ASSERT_TRUE(f.project.save_file(project));
    pattern_imp& c = f.project.track_at(0).clip(0);
    c.keywords = {L"funk"};
    const std::wstring kept = f.folder.file("c1/kept.tessaro_clip");
    ASSERT_TRUE(c.save_file(kept));
    const std::wstring gone = f.folder.file("c1/gone.tessaro_clip");
    ASSERT_TRUE(c.save_file(gone));
    // funk is put in column 5 before the rebuild so the test can check that the assignment
    // survives it.
    f.librarian.set_column(L"funk", manager::clip, manager::keycolumns(5));

    // A project file that no longer exists keeps its record until projects are rebuilt.
    fs::remove(to_utf8(project));
    fs::remove(to_utf8(gone));
    const auto projects_before = f.librarian.types[manager::project].records.size();
    // Only clips are rebuilt; the project file removed above must keep its record.
    f.librarian.rebuild(manager::clip);

    EXPECT_EQ(f.librarian.types[manager::project].records.size(), projects_before);
    EXPECT_EQ(f.records(manager::project).count(project), 1u);
    ASSERT_EQ(f.librarian.types[manager::clip].records.size(), 1u);
    // gone is dropped because its file was removed, which leaves kept as the only record, at index
    // 0.
    EXPECT_EQ(f.librarian.types[manager::clip].records[0].path, kept);
    // The keyword index holds record positions, so funk now points at 0.
    EXPECT_EQ(f.librarian.types[manager::clip].keyword_index.at(L"funk"), std::set<int>{0});
    // The column assignment made before the rebuild is still there.
    EXPECT_EQ(f.librarian.get_column_words(manager::clip, manager::keycolumns(5)),
              std::vector<std::wstring>{L"funk"});
}

TEST(manager_rebuild, slots_and_programs_with_the_plugin_stem)
{
    rebuild_fixture f;
    f.set_folders(settings::slots_folder, {"s1"});
    f.set_folders(settings::programs_folder, {"g1", "g2"});

    plugin_imp& slot = f.project.track_at(2).slot(4);
    // Loads the built-in gain plug-in so the saved slot has a plug-in to name.
    ASSERT_TRUE(slot.load_plugin(L"\\plugin_audio_gain", true));
    slot.keywords = {L"gain"};
    const std::wstring slot_file = f.folder.file("s1/gain.tessaro_slot");
    ASSERT_TRUE(slot.save_file(slot_file));

    // A program of a plug-in library: its file takes the stem as extension, and saving registers
    // the library's file name.
    const std::wstring builtin = slot.plugin_name;
    slot.plugin_name = L"/plugins/Synth.so";
    program_imp& program = *slot.program_at(1);
    program.capture(false);
    program.info = L"Warm";
    program.keywords = {L"pad"};
    ASSERT_TRUE(program.save_file(f.folder.file("g1/Pad.tessaro_program")));
    // Although it was saved under .tessaro_program, the path becomes Pad.Synth, taken from the
    // stem of Synth.so.
    const std::wstring program_file = f.folder.file("g1/Pad.Synth");
    ASSERT_EQ(program.path, program_file);
    // Saving stores the full file name Synth.so; after the rebuild below, plugin_text is the stem
    // Synth.
    EXPECT_EQ(f.records(manager::program)[program_file].plugin_text, L"Synth.so");
    // Puts back the name that load_plugin set.
    slot.plugin_name = builtin;
    // Files of any extension are candidates in a programs folder; a stray one is not a program.
    write_bytes(f.folder.dir / "g2" / "readme.txt", "not a program");

    f.forget_everything();
    f.librarian.rebuild(manager::slot);
    const auto slots = f.records(manager::slot);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots.begin()->first, slot_file);
    EXPECT_EQ(f.hits(manager::slot, L"gain"), std::vector<std::wstring>{slot_file});
    // Slots read while indexing create no plug-in, also when a tree is classified on its own.
    EXPECT_EQ(f.project.track_at(0).slot(0).plugin, nullptr);
    file_node tree;
    // Scans s1 for .tessaro_slot files; classify then reads that tree just as a rebuild reads a
    // folder.
    scan_folder_tree(f.folder.file("s1"), L".tessaro_slot", tree, nullptr);
    f.librarian.classify(manager::slot, tree);
    EXPECT_EQ(f.project.track_at(0).slot(0).plugin, nullptr);
    EXPECT_FALSE(f.project.indexing);
    // Classifying a file that is already registered leaves one slot record, not two.
    EXPECT_EQ(f.librarian.types[manager::slot].records.size(), 1u);

    f.librarian.rebuild(manager::program);
    const auto programs = f.records(manager::program);
    // readme.txt in g2 is read as a candidate but not registered.
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs.begin()->first, program_file);
    EXPECT_EQ(programs.begin()->second.plugin_text, L"Synth");
    EXPECT_EQ(programs.begin()->second.info, L"Warm");
    EXPECT_EQ(f.hits(manager::program, L"pad"), std::vector<std::wstring>{program_file});
}

TEST(manager_rebuild, types_outside_the_index_and_a_librarian_without_project_change_nothing)
{
    rebuild_fixture f;
    f.set_folders(settings::projects_folder, {"p1"});
    f.project.keywords = {L"live"};
    ASSERT_TRUE(f.project.save_file(f.folder.file("p1/a.tessaro_project")));
    f.record->calls.clear();
    // Types 5 and -1 are outside the index: rebuild makes no driver calls and leaves the project
    // records as they were.
    f.librarian.rebuild(manager::filetypes(5));
    f.librarian.rebuild(manager::filetypes(-1));
    EXPECT_TRUE(f.record->calls.empty());
    EXPECT_EQ(f.librarian.types[manager::project].records.size(), 1u);

    // A librarian built with no project keeps the record it was given, even after a projects
    // rebuild.
    manager alone(nullptr);
    alone.imp->add_file(L"", f.folder.file("p1/a.tessaro_project"), manager::project, L"", {L"x"});
    alone.imp->rebuild(manager::project);
    EXPECT_EQ(alone.imp->types[manager::project].records.size(), 1u);
}

TEST(manager_rebuild, files_that_do_not_read_are_returned_and_the_rest_indexed)
{
    rebuild_fixture f;
    f.set_folders(settings::clips_folder, {"c1", "c2"});
    pattern_imp& c = f.project.track_at(0).clip(0);
    c.keywords = {L"bass"};
    const std::wstring good = f.folder.file("c1/good.tessaro_clip");
    ASSERT_TRUE(c.save_file(good));
    const std::wstring other = f.folder.file("c2/other.tessaro_clip");
    ASSERT_TRUE(c.save_file(other));
    write_bytes(f.folder.dir / "c1" / "broken.tessaro_clip", "not an archive");
    write_bytes(f.folder.dir / "c2" / "empty.tessaro_clip", "");

    f.forget_everything();
    // rebuild returns the files it could not read, here the non-archive in c1 and the empty file
    // in c2, and still indexes the two good clips.
    const std::vector<std::wstring> skipped = f.librarian.rebuild(manager::clip);
    EXPECT_EQ(skipped, (std::vector<std::wstring>{f.folder.file("c1/broken.tessaro_clip"),
                                                  f.folder.file("c2/empty.tessaro_clip")}));
    EXPECT_EQ(f.hits(manager::clip, L"bass"), (std::vector<std::wstring>{good, other}));

    // A tree classified on its own names its unreadable files too.
    file_node tree;
    scan_folder_tree(f.folder.file("c1"), L".tessaro_clip", tree, nullptr);
    // classify on its own tree returns the unreadable files too, here only the one in c1.
    EXPECT_EQ(f.librarian.classify(manager::clip, tree),
              std::vector<std::wstring>{f.folder.file("c1/broken.tessaro_clip")});
}

TEST(manager_rebuild, an_exception_while_reading_leaves_the_drivers_running)
{
    rebuild_fixture f;
    f.set_folders(settings::clips_folder, {"c1"});
    pattern_imp& c = f.project.track_at(0).clip(0);
    c.keywords = {L"bass"};
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(c.save_file(f.folder.file(std::string("c1/") + name + ".tessaro_clip")));
    f.record->calls.clear();

    int read = 0;
    // The hook runs once per file read; throwing on the second file stops the rebuild in the
    // middle.
    f.librarian.reading_file = [&](const std::wstring&) {
        if (++read == 2)
            throw std::runtime_error("disk gone");
    };
    EXPECT_THROW(f.librarian.rebuild(manager::clip), std::runtime_error);
    // Even though the rebuild threw, the drivers were stopped and started again in the same order,
    // and indexing is cleared.
    EXPECT_EQ(f.record->calls,
              (std::vector<std::string>{"midi closed", "audio stopped", "midi opened", "audio running"}));
    EXPECT_FALSE(f.project.indexing);

    // The next rebuild runs whole again.
    f.librarian.reading_file = nullptr;
    f.record->calls.clear();
    // With the hook removed, no file is skipped and all three clips are registered, ending with
    // the audio running again.
    EXPECT_TRUE(f.librarian.rebuild(manager::clip).empty());
    EXPECT_EQ(f.librarian.types[manager::clip].records.size(), 3u);
    EXPECT_EQ(f.record->calls.back(), "audio running");
}
