// The program itself under a private X server: a project whose slot holds a plug-in that names only
// its current program and reloads a program it is switched to (the test instrument made to behave as
// amsynth does, and amsynth itself where it is installed), with a patch of the project's own. Opened
// and saved, the project holds the bytes it was written with; opening the slot's Editor page lists
// the plug-in's programs, and the project saved before and after holds the same bytes, so the list
// took nothing from the plug-in. Where to click comes from the same main window laid out off-screen
// in this process.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_vst.h"
#include "gui/main/gui_root_imp.h"
#include "platform/shared_library.h"
#include "platform/utf.h"

#include "tests/options_window_twin.h"
#include "tests/program_process.h"
#include "tests/project_test_support.h"
#include "tests/scoped_environment.h"
#include "tests/test_files.h"
#include "tests/third_party_leaks.h"
#include "tests/vstplugins/vst_test_support.h"
#include "tests/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tessaro;
using test::centre_of;

namespace
{

constexpr int slot_editor_page = 7;

struct names_case {
    const char* name;
    fs::path plugin;
    // Makes the plug-in behave as amsynth does (the test instrument's switch).
    bool like_amsynth;
};

void PrintTo(const names_case& c, std::ostream* out)
{
    *out << c.name;
}

// The song, made by the program's own code: track 1's slot 1 holds the plug-in in bank mode (the
// project keeps its chunk) with a patch that differs from the plug-in's own programs: another
// program's chunk given back and a parameter edited. Saved as by default, with the slot's current
// program stored; the program opens it on the first program.
void write_names_song(const names_case& c, const fs::path& file)
{
    test::test_folder folder;
    auto app = test::start(folder, std::make_shared<test::platform_record>());
    app->imp->settings->imp->folder_lists[settings::vst_folder] = {
        {L"VST", from_utf8(c.plugin.parent_path().string())}};
    project_imp& project = *app->imp->project;
    plugin_imp& slot = project.track_at(0).slot(0);
    ASSERT_TRUE(slot.load_plugin(from_utf8(c.plugin.string()), true));
    auto* vst = dynamic_cast<plugin_vst*>(slot.plugin);
    ASSERT_NE(vst, nullptr);
    ASSERT_TRUE(vst->uses_chunks());
    ASSERT_GT(vst->program_count(), 2);
    slot.bank_mode = true;
    vst->set_program(0);
    void* data = nullptr;
    const int size = vst->get_chunk(&data, true);
    std::string patch(static_cast<const char*>(data), std::size_t(size));
    vst->set_program(std::min(128, vst->program_count() - 1));
    vst->set_chunk(patch.data(), size, true);
    vst->set_parameter(0, 0.15f);
    project.track_at(0).selected_slot = 0;
    ASSERT_TRUE(project.save_file(from_utf8(file.string())));
}

class XvfbProgramNames : public testing::TestWithParam<names_case>
{
};

} // namespace

TEST_P(XvfbProgramNames, OpeningTheEditorPageLeavesTheSavedPatchAsItWas)
{
    const names_case& c = GetParam();
    if (!fs::exists(c.plugin))
        GTEST_SKIP() << c.plugin.string() << " is not installed";
    test::program_process p(std::string("program_names_") + c.name,
                            "pathvst=" + c.plugin.parent_path().string() + "\n");
    // The user's data folder, where amsynth keeps its banks, and the test instrument's switch as the
    // program started here has them, for the song's maker too.
    fs::create_directories(p.root / "share");
    test::scoped_environment data_home("XDG_DATA_HOME", (p.root / "share").string());
    std::optional<test::scoped_environment> like_amsynth;
    if (c.like_amsynth)
        like_amsynth.emplace("TEST_VST_LIKE_AMSYNTH", "1");
#if defined(__SANITIZE_ADDRESS__)
    // amsynth leaks in its own entry. The leak checker names a frame's library only while it is
    // mapped: here the library stays mapped until the end, for its suppression to apply, but the
    // program unloads it before it ends, so there its leaks cannot be told from the program's,
    // whose leaks are checked with the test instrument.
    std::optional<test::scoped_environment> no_leak_check;
    if (!c.like_amsynth) {
        static const tessaro::shared_library* kept =
            tessaro::shared_library::open(from_utf8(c.plugin.string())).release();
        static_cast<void>(kept);
        const char* options = std::getenv("ASAN_OPTIONS");
        no_leak_check.emplace("ASAN_OPTIONS", std::string(options ? options : "") + ":detect_leaks=0");
    }
#endif
    fs::create_directories(p.root / "songs");
    const fs::path song = p.root / "songs" / "Names.tessaro_project";
    ASSERT_NO_FATAL_FAILURE(write_names_song(c, song));
    p.set_dialogs("echo " + song.string() + "\n");
    ASSERT_TRUE(p.open_window());
    ASSERT_TRUE(p.open_by_keys("'^Names - Tessaro$'"));

    // A save writes a new file in the song's place: its inode changes.
    auto inode = [&] {
        struct stat st {};
        return ::stat(song.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto save = [&] {
        const ino_t before = inode();
        p.key("ctrl+s");
        EXPECT_TRUE(xvfb::wait_until([&] { return inode() != before; }, 10000));
        return test::read_bytes(song);
    };
    const std::string written = test::read_bytes(song);
    const std::string opened = save();
    // Opening recalls the slot's current program, stored with the save: the plug-in is switched
    // to it and still holds the song's patch.
    EXPECT_TRUE(opened == written) << "the song opened and saved again lost the patch it was saved with";

    const auto [width, height] = xvfb::window_size(p.window);
    test::twin t(size(width, height), {}, 48000, 512);
    const point editor_head = centre_of(*t.gui->root->imp_root().page_heads[slot_editor_page]);
    ASSERT_TRUE(p.show_page(editor_head));
    test::window_shot(p.window, std::string("program_names_") + c.name + "_presets");
    // The list scrolled down and back, and the page shown anew, name the programs without a switch.
    const point list{width / 2, height / 2};
    p.click(list, "click --repeat 6 5");
    test::window_shot(p.window, std::string("program_names_") + c.name + "_scrolled");
    p.click(list, "click --repeat 6 4");
    p.click(editor_head);
    const std::string shown = save();
    EXPECT_EQ(shown.size(), opened.size());
    EXPECT_TRUE(shown == opened) << "the saved project changed when the Editor page listed the programs";
    EXPECT_TRUE(p.close_without_saving());
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, XvfbProgramNames,
    testing::Values(names_case{"test_instrument", tessaro_test::test_vst_path("instrument"), true},
                    names_case{"amsynth", "/usr/lib/vst/amsynth_vst.so", false}),
    [](const testing::TestParamInfo<names_case>& info) { return std::string(info.param.name); });
