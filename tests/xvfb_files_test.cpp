// The program itself under a private X server, with the files a musician meets: opens of files that
// do not load, a first start in an empty data folder, and file names that are not UTF-8. Named
// Xvfb* so that the group runs alone; screenshots go to the test artefacts.
#include "program_process.h"
#include "screen_capture.h"
#include "screenshot_support.h"
#include "xvfb_display.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "platform/globals.h"
#include "platform/menu_window.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "platform/window_imp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tessaro;
using tessaro::test::painted;

namespace
{


constexpr int patience_ms = 30000;

// Places in the 996 x 630 main window, as the default skin lays it out: the browser's heads, its
// buttons and the rows of its file tree.
const int head_y = 74, button_y = 92, first_row_y = 129, row_height = 19, tree_x = 420, explorer_x = 557;

std::wstring native_w(const fs::path& p)
{
    return from_native_path(p.string());
}

struct files_program : test::program_process {
    explicit files_program(const std::string& name) : program_process(name)
    {
        // The open dialog answers with the path the test leaves in "answer".
        set_dialogs("cat " + (root / "answer").string() + "\n");
        // The file manager writes down the folder it was asked to show.
        std::ofstream(root / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s' \"$1\" > " << (root / "explored").string() << "\n";
        fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    }

    // Settings whose projects folder holds the projects given (file name, track name).
    void prepare(const std::vector<std::pair<std::string, std::wstring>>& projects)
    {
        instance app(native_w(root / "data"));
        app.imp->create_project();
        settings_imp& s = *app.imp->settings->imp;
        fs::create_directories(root / "files" / "projects");
        s.folder_lists[0] = {{L"Projects", native_w(root / "files" / "projects")}};
        s.chosen_folders[0] = 0;
        for (const auto& [file, track] : projects) {
            app.imp->project->current_track().set_name(track);
            ASSERT_TRUE(app.imp->project->save_file(native_w(root / "files" / "projects" / file)));
        }
        fs::create_directories(root / "data" / "Config");
        ASSERT_TRUE(app.imp->settings->save(native_w(root / "data" / "Config" / "standalone.ini")));
    }

    void answer(const fs::path& file) const { std::ofstream(root / "answer") << file.string() << "\n"; }

    // Opens the project with Ctrl+O; true once the window's title names it.
    bool open_song(const fs::path& song)
    {
        answer(song);
        key("ctrl+o");
        return titled(song.stem().string() + " - Tessaro");
    }

    bool titled(const std::string& title) const
    {
        return xvfb::wait_until([&] { return xvfb::xdotool("getwindowname " + window) == title + "\n"; },
                                patience_ms);
    }
};

// Waits for the box of that title to show and keeps its picture.
bool box_shown(const std::string& title, const std::string& shot)
{
    const std::string id = xvfb::wait_for_window("'^" + title + "$'", patience_ms);
    if (id.empty())
        return false;
    test::save_window_shot(std::stoul(id), shot);
    return true;
}

std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites a file as the next version of the program would: its class one version on, with the
// value that version added at the end. The bytes written.
std::string as_newer(const fs::path& file, const std::string& added)
{
    std::string bytes = read_text(file);
    const auto at = bytes.find("archive 3 0 27 ");
    EXPECT_NE(at, std::string::npos) << file;
    if (at != std::string::npos)
        bytes.replace(at, 15, "archive 3 0 28 ");
    bytes.insert(bytes.size() - 1, added);
    std::ofstream(file, std::ios::binary) << bytes;
    return bytes;
}

} // namespace

// A cut copy of a project, a text file, an empty file and a picture, each given the project
// extension and opened with Ctrl+O: the box names the file, the window keeps the open project's
// title, and Ctrl+S then writes the open project over its own file, whole.
TEST(XvfbFiles, AFailedOpenLeavesTheOpenProjectAndSaysWhichFileFailed)
{
    files_program p("failed_open");
    p.prepare({{"Song.tessaro_project", L"Lead"}});
    if (HasFatalFailure())
        return;
    const fs::path good = p.root / "files" / "projects" / "Song.tessaro_project";
    const std::string good_bytes = read_text(good);
    ASSERT_GT(good_bytes.size(), 1000u);
    const fs::path bad = p.root / "files" / "bad";
    fs::create_directories(bad);
    const std::pair<const char*, std::string> files[] = {
        {"cut", good_bytes.substr(0, 1000)},
        {"notes", "Verse, chorus, verse.\n"},
        {"empty", ""},
        {"picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20)},
    };
    for (const auto& [name, bytes] : files)
        std::ofstream(bad / (std::string(name) + ".tessaro_project"), std::ios::binary) << bytes;

    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(p.open_song(good));

    for (const auto& [name, bytes] : files) {
        p.answer(bad / (std::string(name) + ".tessaro_project"));
        p.key("ctrl+o");
        EXPECT_TRUE(box_shown("Error", std::string("xvfb_files_failed_open_") + name)) << name;
        EXPECT_TRUE(p.answer_box("Error", 0, 1)) << name;
        EXPECT_TRUE(p.titled("Song - Tessaro")) << name;
    }
    test::window_shot(p.window, "xvfb_files_after_failed_opens");

    // Save writes the open project to its file without a dialog: the file stays whole. The whole
    // write time is compared: file times move in steps of the kernel's tick, so the fraction of a
    // second alone repeats about once in 250 saves.
    const auto before = fs::last_write_time(good);
    p.answer(p.root / "files" / "unexpected.tessaro_project");
    p.key("ctrl+s");
    EXPECT_TRUE(xvfb::wait_until([&] { return fs::last_write_time(good) != before; }, patience_ms));
    EXPECT_FALSE(fs::exists(p.root / "files" / "unexpected.tessaro_project"));
    EXPECT_GT(fs::file_size(good), good_bytes.size() / 2);
    EXPECT_TRUE(p.close_without_saving());
}

// A project a newer version saved (its class one version on, with a value it added), opened with
// Ctrl+O: a box names the file and says it comes from a newer version, the open project stays with
// its title, Ctrl+S writes the open project to its own file, and the newer file keeps its bytes.
TEST(XvfbFiles, AProjectOfANewerVersionIsRefusedWithABoxThatSaysWhy)
{
    files_program p("newer_open");
    p.prepare({{"Song.tessaro_project", L"Lead"}, {"Next.tessaro_project", L"Other"}});
    if (HasFatalFailure())
        return;
    const fs::path good = p.root / "files" / "projects" / "Song.tessaro_project";
    const fs::path newer = p.root / "files" / "projects" / "Next.tessaro_project";
    const std::string newer_bytes = as_newer(newer, " 1 0");

    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(p.open_song(good));
    p.answer(newer);
    p.key("ctrl+o");
    EXPECT_TRUE(box_shown("Error", "xvfb_files_newer_project"));
    EXPECT_TRUE(p.answer_box("Error", 0, 1));
    EXPECT_TRUE(p.titled("Song - Tessaro"));
    test::window_shot(p.window, "xvfb_files_after_newer_project");

    const auto before = fs::last_write_time(good);
    p.key("ctrl+s");
    EXPECT_TRUE(xvfb::wait_until([&] { return fs::last_write_time(good) != before; }, patience_ms));
    EXPECT_EQ(read_text(newer), newer_bytes);
    const std::string log = read_text(p.root / "data" / "Logs" / "standalone.log");
    EXPECT_NE(log.find("Project file could not be opened: " + newer.string() +
                       " (It was saved by a newer version of Tessaro"),
              std::string::npos)
        << log;
    EXPECT_TRUE(p.close_without_saving());
}

// A track a newer version saved, opened with "Open..." of the track menu (the slot bar's menu
// button): the same box as the file commands names the file and says why, and the open track keeps
// its name, which Ctrl+S then writes into the project's file.
TEST(XvfbFiles, ATrackOfANewerVersionOpenedFromTheTrackMenuIsRefusedWithTheFileCommandsBox)
{
    files_program p("newer_track_menu");
    p.prepare({{"Song.tessaro_project", L"Lead"}});
    if (HasFatalFailure())
        return;
    const fs::path good = p.root / "files" / "projects" / "Song.tessaro_project";
    const fs::path newer = p.root / "files" / "Next.tessaro_track";
    {
        instance app(native_w(p.root / "made"));
        app.imp->create_project();
        track_imp& t = app.imp->project->current_track();
        t.set_name(L"Other");
        ASSERT_TRUE(t.save_file(native_w(newer)));
    }
    const std::string newer_bytes = as_newer(newer, " 1");

    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(p.open_song(good));
    p.answer(newer);
    // The menu's third item is "Open...": the tracks folder of a fresh data folder lists no file.
    p.click({33, 75});
    ASSERT_FALSE(xvfb::wait_for_window(menu_window_name, patience_ms).empty());
    ASSERT_TRUE(xvfb::wait_for_keyboard_grab());
    xvfb::xdotool("key --delay 40 Down Down Down Return");
    EXPECT_TRUE(box_shown("Error", "xvfb_files_newer_track_from_menu"));
    EXPECT_TRUE(p.answer_box("Error", 0, 1));
    EXPECT_TRUE(p.titled("Song - Tessaro"));
    const std::string log = read_text(p.root / "data" / "Logs" / "standalone.log");
    EXPECT_NE(log.find("Track file could not be opened: " + newer.string() +
                       " (It was saved by a newer version of Tessaro"),
              std::string::npos)
        << log;

    const auto before = fs::last_write_time(good);
    p.key("ctrl+s");
    EXPECT_TRUE(xvfb::wait_until([&] { return fs::last_write_time(good) != before; }, patience_ms));
    const std::string saved = read_text(good);
    EXPECT_NE(saved.find(std::string("L\0e\0a\0d\0", 8)), std::string::npos)
        << "the open track kept its name";
    EXPECT_EQ(saved.find(std::string("O\0t\0h\0e\0r\0", 10)), std::string::npos);
    EXPECT_EQ(read_text(newer), newer_bytes);
    EXPECT_TRUE(p.close_without_saving());
}

// Ctrl+S of a project whose file lies on a file system that is full: a box says the file could not
// be written, with its path and the system's reason; the file keeps its bytes, the title stays, and a
// second Ctrl+S goes to the same file again instead of asking for a name.
TEST(XvfbFiles, CtrlSOntoAFullFileSystemSaysSoAndKeepsTheProjectsFile)
{
    files_program p("full_disk");
    p.prepare({{"Song.tessaro_project", L"Lead"}});
    if (HasFatalFailure())
        return;
    // A small file system of its own, unmounted before the program's root goes.
    struct small_mount {
        fs::path dir;
        bool mounted;
        explicit small_mount(const fs::path& d)
            : dir(d), mounted(fs::create_directories(d) &&
                              ::mount("tessaro_full", d.c_str(), "tmpfs", 0, "size=256k") == 0)
        {
        }
        ~small_mount()
        {
            if (mounted)
                ::umount2(dir.c_str(), MNT_DETACH);
        }
    } full(p.root / "full");
    if (!full.mounted)
        GTEST_SKIP() << "no file system can be mounted here";
    const fs::path song = full.dir / "Song.tessaro_project";
    fs::copy_file(p.root / "files" / "projects" / "Song.tessaro_project", song);
    const std::string bytes = read_text(song);
    // Every file dialog the program opens leaves a line.
    p.set_dialogs("echo asked >> " + (p.root / "asked").string() + "\ncat " + (p.root / "answer").string() +
                  "\n");

    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(p.open_song(song));
    const std::string asked = read_text(p.root / "asked");
    {
        std::ofstream filler(full.dir / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())))
            ;
    }
    p.answer(p.root / "files" / "unexpected.tessaro_project");

    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        p.key("ctrl+s");
        ASSERT_TRUE(box_shown("Save Error", "xvfb_files_full_disk_save_" + std::to_string(save)));
        EXPECT_TRUE(p.answer_box("Save Error", 0, 1));
        EXPECT_EQ(read_text(song), bytes);
        EXPECT_TRUE(p.titled("Song - Tessaro"));
        EXPECT_EQ(read_text(p.root / "asked"), asked) << "no file dialog";
        EXPECT_FALSE(fs::exists(p.root / "files" / "unexpected.tessaro_project"));
    }
    // The log keeps what the box said.
    std::string logged;
    for (const auto& entry : fs::recursive_directory_iterator(p.root / "data"))
        if (entry.is_regular_file() && entry.path().extension() == ".log")
            logged += read_text(entry.path());
    EXPECT_NE(logged.find("The project file could not be written: " + song.string() +
                          " (No space left on device.)"),
              std::string::npos)
        << logged;
    for (const auto& entry : fs::directory_iterator(full.dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file stayed: " << entry.path();
    EXPECT_TRUE(p.close_without_saving());
}

// A first start in an empty data folder makes the Userdata folders; "Explorer" shows the projects
// folder, and says so in the window when that folder has gone.
TEST(XvfbFiles, AFirstStartMakesTheUserdataFoldersAndExplorerReportsAMissingOne)
{
    files_program p("first_start");
    ASSERT_TRUE(p.open_window());
    const fs::path userdata = p.root / "data" / "Userdata";
    for (const char* kind : {"Projects", "Tracks", "Slots", "Programs", "Clips", "Grooves", "Drummaps",
                             "Clipmaps", "Songlists", "MIDIs", "Render"})
        EXPECT_TRUE(fs::is_directory(userdata / kind)) << kind;

    p.key("F3");
    p.click(point(210, head_y));
    p.click(point(explorer_x, button_y));
    EXPECT_TRUE(xvfb::wait_until([&] {
        return read_text(p.root / "explored") == (userdata / "Projects").string();
    })) << read_text(p.root / "explored");
    test::window_shot(p.window, "xvfb_files_browser_projects");

    fs::remove(p.root / "explored");
    fs::remove_all(userdata / "Projects");
    p.click(point(explorer_x, button_y));
    EXPECT_TRUE(box_shown("Error", "xvfb_files_explorer_missing_folder"));
    EXPECT_TRUE(p.answer_box("Error", 0, 1));
    EXPECT_FALSE(fs::exists(p.root / "explored"));
    EXPECT_TRUE(p.close_without_saving());
}

namespace
{

// The other program a row is dragged to: a window that writes the bytes of the paths dropped on it.
class drop_target : public window
{
  public:
    explicit drop_target(std::string out) : out_(std::move(out)) {}
    void on_drop_files(const std::vector<std::wstring>& paths) override
    {
        std::ofstream file(out_ + ".part", std::ios::binary);
        for (const auto& p : paths)
            file << to_native_path(p) << "\n";
        file.close();
        fs::rename(out_ + ".part", out_);
    }

  private:
    std::string out_;
};

[[maybe_unused]] const bool run_as_target = [] {
    const char* out = getenv("TESSARO_FILES_DROP_TARGET");
    if (!out)
        return false;
    {
        drop_target target(out);
        target.imp().set_position(100, 850);
        target.set_size(500, 170);
        target.imp().set_title(L"tessaro-files-drop-target");
        target.imp().show();
        run_message_loop();
    }
    _exit(0);
}();

} // namespace

// Two projects whose names differ only in bytes that are not UTF-8: each row of the browser hands
// its own file to the program it is dragged to.
TEST(XvfbFiles, RowsOfNamesThatAreNotUtf8EachNameTheirOwnFile)
{
    files_program p("raw_names");
    const std::string names[] = {"Song \xff.tessaro_project", "Song \xfe.tessaro_project"};
    p.prepare({{names[0], L"First"}, {names[1], L"Second"}});
    if (HasFatalFailure())
        return;
    const std::string out = (p.root / "dropped").string();
    const pid_t target = fork();
    if (target == 0) {
        setenv("TESSARO_FILES_DROP_TARGET", out.c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_FALSE(xvfb::wait_for_window("tessaro-files-drop-target", patience_ms).empty());
    ASSERT_TRUE(p.open_window());
    p.key("F3");
    p.click(point(210, head_y));
    test::window_shot(p.window, "xvfb_files_raw_names");

    std::vector<std::string> dropped;
    for (int row = 0; row < 2; ++row) {
        fs::remove(out);
        const int y = first_row_y + row * row_height;
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(tree_x) + " " +
                      std::to_string(y) + " mousedown 1");
        // Down inside the window first, then out of it below, onto the target.
        xvfb::xdotool("mousemove --window " + p.window + " " + std::to_string(tree_x) + " " +
                      std::to_string(y + 30));
        for (int step_y : {860, 900, 920, 930})
            xvfb::xdotool("mousemove 300 " + std::to_string(step_y));
        xvfb::xdotool("mouseup 1");
        EXPECT_TRUE(xvfb::wait_until([&] { return fs::exists(out); })) << "row " << row;
        dropped.push_back(read_text(out));
    }
    kill(target, SIGTERM);
    waitpid(target, nullptr, 0);

    // The listing's order is the names' order: 0xfe before 0xff.
    const fs::path folder = p.root / "files" / "projects";
    EXPECT_EQ(dropped, (std::vector<std::string>{(folder / names[1]).string() + "\n",
                                                 (folder / names[0]).string() + "\n"}));
    EXPECT_TRUE(p.close_without_saving());
}
