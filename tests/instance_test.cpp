/*
 * Checks the application object's start-up and shutdown through the `start` helper, a
 * `platform_record` of step calls and a fresh `data_folder` per test. Each test starts an
 * instance, lets it end by scope or `reset()`, then reads the recorded calls and the files left
 * under Config, Logs and Temp. The calls give the order of the start-up and shutdown steps. The
 * files show what the saves wrote, what the log banner holds, and how files cut short or written
 * by a newer version are treated. Several tests run two instances over one folder, so the second
 * run sees what the first wrote.
 */
#include "project_test_support.h"

#include "app/constants.h"
#include "app/manager.h"
#include "app/manager_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "app/songlist.h"

#include <algorithm>
#include <map>

using namespace tessaro;
using namespace tessaro::test;
namespace fs = std::filesystem;

namespace
{

// Folder names from the settings are wide strings; going through UTF-8 lets them be joined with
// `fs::path` pieces and compared with the files on disk.
fs::path to_path(const std::wstring& w)
{
    return fs::path(to_utf8(w));
}

} // namespace

TEST(instance_startup, first_run_writes_settings_log_banner_and_tutorial_songlist_in_order)
{
    data_folder folder;
    auto record = std::make_shared<platform_record>();
    fs::path songlist_file;
    {
        // The instance lives only inside these braces, so the calls compared below hold the whole
        // shutdown as well as the start-up.
        auto app = start(folder, record);
        EXPECT_FALSE(app->settings_loaded);
        EXPECT_FALSE(app->fx_build);
        songlist_file = to_path(app->imp->settings->get_folder(settings::songlists_folder)) /
                        "Tutorials.tessaro_songlist";
    }
    // Start-up runs from "create instance" to "tutorial songlist", shutdown from "save settings"
    // to "delete settings". The temp folder is cleared once in each half. The tutorial songlist
    // step is here because this run loaded no settings.
    const std::vector<std::string> expected = {
        "step: create instance",     "step: create settings",
        "step: create librarian",    "step: create registry",
        "step: create loader",       "step: create midi driver",
        "midi driver created",       "step: create audio driver",
        "audio driver created",      "step: load settings",
        "step: load librarian",      "step: create project",
        "step: load skin",           "skin loaded",
        "step: clear temp folder",   "step: load registry",
        "step: open midi",           "midi opened",
        "step: run audio",           "audio running",
        "step: tutorial songlist",   "step: save settings",
        "step: save librarian",      "step: save registry",
        "step: clear temp folder",   "step: stop worker",
        "step: delete audio driver", "audio driver deleted",
        "step: delete midi driver",  "midi driver deleted",
        "step: delete project",      "step: delete loader",
        "step: delete registry",     "step: delete librarian",
        "step: delete settings",
    };
    EXPECT_EQ(record->calls, expected);

    EXPECT_TRUE(fs::exists(folder.dir / "Config" / "standalone.ini"));
    EXPECT_TRUE(fs::exists(folder.dir / "Config" / "manager.ini"));
    EXPECT_TRUE(fs::exists(folder.dir / "Config" / "plugins.ini"));
    EXPECT_TRUE(fs::exists(songlist_file));
    const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
    // The banner must open the log and be all of it: one line ending in ")", then an empty line,
    // so exactly two newlines.
    EXPECT_EQ(log.rfind("Vandelmoor Tessaro Standalone (build: ", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 3), ")\n\n");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST(instance_startup, tutorial_entries_move_to_the_projects_tutorials_folder_and_a_second_run_leaves_them)
{
    data_folder folder;
    auto record = std::make_shared<platform_record>();
    fs::path songlist_file;
    std::wstring projects;
    {
        // Find where the default folders lie, then remove every trace of that run.
        instance probe(folder.path());
        // The defaults give the songlists and projects folders that the later `start` run uses,
        // without a settings file being written.
        probe.imp->settings->imp->set_defaults();
        songlist_file = to_path(probe.imp->settings->get_folder(settings::songlists_folder)) /
                        "Tutorials.tessaro_songlist";
        projects = probe.imp->settings->get_folder(settings::projects_folder);
    }
    {
        // Entry 0 holds a Windows-style path and entry 2 a POSIX one, and entry 1 is left empty.
        // Only each file name should survive, moved under the projects folder's Tutorials
        // subfolder.
        songlist list;
        list.set_entry(0, L"C:\\Songs\\Intro.tessaro_project");
        list.set_entry(2, L"/elsewhere/Second song.tessaro_project");
        fs::create_directories(songlist_file.parent_path());
        ASSERT_TRUE(list.save(from_utf8(songlist_file.string())));
    }
    // Start and reset in one line: a full start-up and shutdown, which rewrites the songlist.
    start(folder, record).reset();
    songlist back;
    ASSERT_TRUE(back.load(from_utf8(songlist_file.string())));
    const std::wstring sep = L"/";
    EXPECT_EQ(back.get_entry(0), projects + sep + L"Tutorials" + sep + L"Intro.tessaro_project");
    // An empty slot stays empty rather than becoming a path into Tutorials.
    EXPECT_EQ(back.get_entry(1), L"");
    EXPECT_EQ(back.get_entry(2), projects + sep + L"Tutorials" + sep + L"Second song.tessaro_project");

    const std::string first = read_bytes(songlist_file);
    // The log gets lines from an earlier run, so the check at the end shows that a new run starts
    // the log over with its banner.
    fs::resize_file(folder.dir / "Logs" / "standalone.log", 0);
    write_bytes(folder.dir / "Logs" / "standalone.log", "old log line\nmore\n");
    record->calls.clear();
    {
        auto app = start(folder, record);
        EXPECT_TRUE(app->settings_loaded);
    }
    // This run loaded the settings, so the tutorial step is skipped and the songlist stays byte
    // for byte as the first run left it.
    EXPECT_EQ(std::count(record->calls.begin(), record->calls.end(), "step: tutorial songlist"), 0);
    EXPECT_EQ(read_bytes(songlist_file), first);
    const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
    EXPECT_EQ(log.rfind("Vandelmoor Tessaro Standalone", 0), 0u);
    EXPECT_EQ(log.find("old log line"), std::string::npos);
}

TEST(instance_startup, the_plugin_build_opens_no_devices_and_uses_its_own_files)
{
    data_folder folder;
    auto record = std::make_shared<platform_record>();
    // True as the third argument starts the plug-in build, which skips the device steps and names
    // its settings and log files for itself.
    start(folder, record, true).reset();
    for (const char* absent : {"midi opened", "audio running", "step: open midi", "step: run audio"})
        EXPECT_EQ(std::count(record->calls.begin(), record->calls.end(), absent), 0) << absent;
    EXPECT_TRUE(fs::exists(folder.dir / "Config" / "plugin_vst.ini"));
    EXPECT_FALSE(fs::exists(folder.dir / "Config" / "standalone.ini"));
    const std::string log = read_bytes(folder.dir / "Logs" / "plugin_vst.log");
    EXPECT_EQ(log.rfind("Vandelmoor Tessaro VST (build: ", 0), 0u) << log;
}

TEST(instance_startup, the_effect_build_is_told_by_the_program_name)
{
    // Only the exact name "Tessaro FX" marks the effect build, in any letter case; an extra or a
    // missing character gives false.
    const std::pair<std::wstring, bool> cases[] = {
        {L"Tessaro FX", true}, {L"tessaro fx", true},   {L"TESSARO FX", true},
        {L"Tessaro", false},   {L"Tessaro FX2", false}, {L"Tessaro F", false},
    };
    for (const auto& [stem, fx] : cases) {
        data_folder folder;
        auto app = start(folder, std::make_shared<platform_record>(), true, stem);
        EXPECT_EQ(app->fx_build, fx) << to_utf8(stem);
    }
}

TEST(instance_startup, the_temporary_folder_is_emptied_at_start_and_at_shutdown)
{
    data_folder folder;
    // Covers both clears: a file left before start is gone after start-up, one written during the
    // run is gone after shutdown, and the Temp folder itself stays.
    write_bytes(folder.dir / "Temp" / "left.tmp", "x");
    auto app = start(folder, std::make_shared<platform_record>());
    EXPECT_FALSE(fs::exists(folder.dir / "Temp" / "left.tmp"));
    write_bytes(folder.dir / "Temp" / "during.tmp", "y");
    app.reset();
    EXPECT_FALSE(fs::exists(folder.dir / "Temp" / "during.tmp"));
    EXPECT_TRUE(fs::exists(folder.dir / "Temp"));
}

TEST(instance_startup, keyboard_octave_and_velocity_are_clamped)
{
    // Octave clamps to 0..9 and velocity to 0..13: 12 gives 9, -1 gives 0, 5 stays 5, 14 gives 13,
    // -3 gives 0.
    instance app(L"");
    const std::pair<int, int> octaves[] = {{12, 9}, {-1, 0}, {5, 5}};
    for (auto [in, out] : octaves) {
        app.set_keyboard_octave(in);
        EXPECT_EQ(app.imp->keyboard_octave, out);
    }
    app.set_keyboard_velocity(14);
    EXPECT_EQ(app.imp->keyboard_velocity, 13);
    app.set_keyboard_velocity(-3);
    EXPECT_EQ(app.imp->keyboard_velocity, 0);
}

TEST(instance_shutdown, files_that_failed_to_load_are_kept_aside_and_failed_saves_are_reported)
{
    data_folder folder;
    auto record = std::make_shared<platform_record>();
    const fs::path config = folder.dir / "Config";
    {
        auto app = start(folder, record);
        write_bytes(folder.dir / "song.tessaro_project", "x");
        // The librarian gets an entry, so manager.ini has content to cut; after a failed load,
        // `types` is empty.
        app->imp->manager->add_file(L"", from_utf8((folder.dir / "song.tessaro_project").string()),
                                    manager::project, L"", {L"live"});
    }
    // Cut short by two bytes, as a full disk or a crash leaves them.
    std::map<std::string, std::string> cut;
    for (const char* name : {"standalone.ini", "manager.ini"}) {
        const std::string whole = read_bytes(config / name);
        // Dropping the last two bytes leaves a file that no longer reads as whole.
        cut[name] = whole.substr(0, whole.size() - 2);
        write_bytes(config / name, cut[name]);
    }
    {
        auto app = start(folder, record);
        EXPECT_FALSE(app->settings_loaded);
        EXPECT_TRUE(app->imp->manager->imp->types.empty());
        const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
        EXPECT_NE(log.find("Settings file could not be read: "), std::string::npos) << log;
        EXPECT_NE(log.find("Librarian file could not be read: "), std::string::npos) << log;
    }
    for (const char* name : {"standalone.ini", "manager.ini"}) {
        // Each unreadable file is kept byte for byte beside the original under a ".bad" suffix,
        // while shutdown writes a fresh file in its place.
        EXPECT_EQ(read_bytes(config / (std::string(name) + ".bad")), cut[name]) << name;
        EXPECT_NE(read_bytes(config / name), cut[name]) << name;
    }
    const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
    EXPECT_NE(log.find("Settings file that could not be read is kept as "), std::string::npos) << log;

    // A save that fails is reported: here the settings file is a link into a folder that is gone.
    fs::remove(config / "standalone.ini");
    // The link points into a folder that does not exist, so only the settings save fails and the
    // librarian save still reports nothing.
    fs::create_symlink(folder.dir / "gone" / "standalone.ini", config / "standalone.ini");
    start(folder, record).reset();
    const std::string failed = read_bytes(folder.dir / "Logs" / "standalone.log");
    EXPECT_NE(failed.find("Settings file could not be saved: "), std::string::npos) << failed;
    EXPECT_EQ(failed.find("Librarian file could not be saved"), std::string::npos) << failed;
}

// Settings, librarian and plug-in registry a newer version wrote: the run starts without them, as
// no first run, says so once in the log, and at its end leaves the files as they were.
TEST(instance_shutdown, config_files_a_newer_version_wrote_are_neither_read_nor_written_over)
{
    data_folder folder;
    auto record = std::make_shared<platform_record>();
    const fs::path config = folder.dir / "Config";
    fs::path songlist_file;
    {
        auto app = start(folder, record);
        // A non-default delay is saved, so the next run's 0 shows the file was not read.
        app->imp->settings->imp->midi_delay = 12;
        write_bytes(folder.dir / "song.tessaro_project", "x");
        app->imp->manager->add_file(L"", from_utf8((folder.dir / "song.tessaro_project").string()),
                                    manager::project, L"", {L"live"});
        songlist_file = to_path(app->imp->settings->get_folder(settings::songlists_folder)) /
                        "Tutorials.tessaro_songlist";
    }
    // Each file as a newer version writes it: its class one version on, and a value it added.
    const char* const names[] = {"standalone.ini", "manager.ini", "plugins.ini"};
    std::map<std::string, std::string> newer;
    for (const char* name : names) {
        std::string bytes = read_bytes(config / name);
        // The header run "archive 3 0 27 " is 15 characters long, the length the replace uses. The
        // inserted " 7" goes in before the file's last byte.
        const auto at = bytes.find("archive 3 0 27 ");
        ASSERT_NE(at, std::string::npos) << name;
        bytes.replace(at, 15, "archive 3 0 28 ");
        bytes.insert(bytes.size() - 1, " 7");
        write_bytes(config / name, bytes);
        newer[name] = bytes;
    }
    fs::remove(songlist_file);
    record->calls.clear();
    {
        auto app = start(folder, record);
        EXPECT_FALSE(app->settings_loaded);
        EXPECT_EQ(app->imp->settings->imp->midi_delay, 0);
        EXPECT_TRUE(app->imp->manager->imp->types.empty());
        // What changes in this run is not saved over the newer files.
        app->imp->settings->imp->midi_delay = 30;
        app->imp->manager->add_file(L"", from_utf8((folder.dir / "song.tessaro_project").string()),
                                    manager::project, L"", {L"other"});
    }
    for (const char* name : names) {
        EXPECT_EQ(read_bytes(config / name), newer[name]) << name;
        EXPECT_FALSE(fs::exists(config / (std::string(name) + ".bad"))) << name;
    }
    EXPECT_EQ(std::count(record->calls.begin(), record->calls.end(), "step: tutorial songlist"), 0);
    EXPECT_FALSE(fs::exists(songlist_file));
    const std::string log = read_bytes(folder.dir / "Logs" / "standalone.log");
    for (const char* what : {"Settings file was written by a newer version of Tessaro: ",
                             "Librarian file was written by a newer version of Tessaro: ",
                             "Plug-in registry file was written by a newer version of Tessaro: "}) {
        // A second search from just past the first hit must fail, so each message is logged once.
        const auto at = log.find(what);
        EXPECT_NE(at, std::string::npos) << what << "\n" << log;
        EXPECT_EQ(log.find(what, at + 1), std::string::npos) << what << " said twice\n" << log;
    }
    // The newer files are skipped at save rather than failing to write, so no save failure is
    // logged.
    EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;
}
