// Real VST 2 plug-ins from Debian (dpf-plugins-vst, amsynth, lsp-plugins-vst)
// loaded through the plug-in loader and the adapter. Each test skips when its
// package is not installed.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "platform/shared_library.h"
#include "platform/utf.h"
#include "plugins/fake_host.h"
#include "slot_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

using namespace tessaro;
using namespace tessaro_test;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// Third-party plug-ins that leak on their own are suppressed by library name.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" TESSARO_TEST_DATA "/vst/lsan_third_party.supp:print_suppressions=0";
}
#endif

namespace
{

constexpr int frames = 256;
constexpr int load_cycles = 20;

const fs::path kars = "/usr/lib/vst/Kars-vst.so";
const fs::path freeverb = "/usr/lib/vst/MaFreeverb-vst.so";
const fs::path amsynth = "/usr/lib/vst/amsynth_vst.so";
const fs::path lsp_delay = "/usr/lib/vst/lsp-plugins/comp-delay-mono.so";

// A slot's buffers: at least two channels each way, as the slot passes them.
struct slot_buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> in_ptr, out_ptr;
    explicit slot_buffers(plugin_interface& p)
    {
        int ins = 0, outs = 0;
        for (int b = 0; b < p.input_count(); ++b)
            ins += p.input_channels(b);
        for (int b = 0; b < p.output_count(); ++b)
            outs += p.output_channels(b);
        in.assign(std::size_t(std::max(ins, 2)), std::vector<float>(frames));
        out.assign(std::size_t(std::max(outs, 2)), std::vector<float>(frames));
        for (auto& c : in)
            in_ptr.push_back(c.data());
        for (auto& c : out)
            out_ptr.push_back(c.data());
    }
    // Runs one block and answers the peak of the outputs.
    float block(plugin_interface& p)
    {
        for (auto& c : out)
            std::fill(c.begin(), c.end(), 0.0f);
        p.process(nullptr, in_ptr.data(), out_ptr.data(), frames);
        float peak = 0.0f;
        for (auto& c : out)
            for (float v : c)
                if (std::isfinite(v))
                    peak = std::max(peak, std::fabs(v));
        return peak;
    }
};

// LeakSanitizer reports at exit and names a frame's library only while it is
// mapped, so amsynth stays loaded until then for its suppression to apply. The
// LSP core allocates in its static constructors and never frees that memory when
// it is unloaded; kept loaded, that memory stays reachable. The loader still opens
// and closes its own handle in every cycle.
void keep_mapped(const fs::path& library)
{
    static auto* kept = new std::vector<std::unique_ptr<shared_library>>;
    if (auto handle = shared_library::open(from_utf8(library.string())))
        kept->push_back(std::move(handle));
}

void keep_leaking_libraries_mapped()
{
    static const bool done = [] {
        keep_mapped(amsynth);
        if (fs::exists(lsp_delay.parent_path()))
            for (const auto& entry : fs::directory_iterator(lsp_delay.parent_path()))
                if (entry.path().filename().string().starts_with("lsp-plugins-vst2-"))
                    keep_mapped(entry.path());
        return true;
    }();
    static_cast<void>(done);
}

class RealVst : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tessaro_real_vst_" + std::to_string(::getpid()));
        // amsynth keeps its banks under $HOME/.local/share and creates only the last folder.
        fs::create_directories(root / "home" / ".local" / "share");
        app = std::make_unique<instance>(from_utf8((root / "data").string()));
        app->imp->settings->imp->folder_lists[settings::vst_folder] = {{L"VST", L"/usr/lib/vst"}};
        loader = plugin_loader::create(app.get(), nullptr);
        host.rate = 48000;
        host.block = frames;
        keep_leaking_libraries_mapped();
    }
    void TearDown() override
    {
        loader.reset();
        app.reset();
        fs::remove_all(root);
    }

    plugin_vst* load(const fs::path& path)
    {
        std::wstring name = from_utf8(path.string());
        plugin_interface* p = loader->create_plugin(name, &host);
        EXPECT_NE(p, nullptr) << to_utf8(loader->last_error());
        return dynamic_cast<plugin_vst*>(p);
    }
    // Loads and releases the plug-in load_cycles times; the sanitizer run checks what
    // each cycle leaves behind.
    void cycle(const fs::path& path)
    {
        for (int i = 0; i < load_cycles; ++i) {
            plugin_vst* p = load(path);
            ASSERT_NE(p, nullptr) << i;
            slot_buffers buffers(*p);
            host.begin_block();
            buffers.block(*p);
            loader->release_plugin(p);
        }
    }

    fs::path root;
    std::unique_ptr<instance> app;
    std::unique_ptr<plugin_loader> loader;
    fake_host host;
};

#define REQUIRE_FILE(path)                                                                                   \
    if (!fs::exists(path))                                                                                   \
    GTEST_SKIP() << (path).string() << " is not installed"

TEST_F(RealVst, KarsTurnsANoteIntoSound)
{
    REQUIRE_FILE(kars);
    plugin_vst* p = load(kars);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->is_effect());
    EXPECT_TRUE(p->receives_midi());
    EXPECT_GT(p->output_count(), 0);
    slot_buffers buffers(*p);
    host.begin_block();
    EXPECT_EQ(buffers.block(*p), 0.0f);
    host.begin_block({{10, note_on(60, 110)}});
    float peak = buffers.block(*p);
    for (int i = 0; i < 8; ++i) {
        host.begin_block();
        peak = std::max(peak, buffers.block(*p));
    }
    EXPECT_GT(peak, 0.01f);
    loader->release_plugin(p);
}

TEST_F(RealVst, FreeverbProcessesAudio)
{
    REQUIRE_FILE(freeverb);
    plugin_vst* p = load(freeverb);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->is_effect());
    EXPECT_GT(p->input_count(), 0);
    slot_buffers buffers(*p);
    for (auto& c : buffers.in)
        c[0] = 1.0f;
    host.begin_block();
    float peak = buffers.block(*p);
    for (auto& c : buffers.in)
        c[0] = 0.0f;
    for (int i = 0; i < 40; ++i) {
        host.begin_block();
        peak = std::max(peak, buffers.block(*p));
    }
    EXPECT_GT(peak, 0.0001f);
    loader->release_plugin(p);
}

TEST_F(RealVst, AmsynthOpensThroughItsNewerEntry)
{
    REQUIRE_FILE(amsynth);
    const char* old_home = std::getenv("HOME");
    const std::optional<std::string> saved = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    ::setenv("HOME", (root / "home").c_str(), 1);
    plugin_vst* p = load(amsynth);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->is_effect());
    EXPECT_GT(p->parameter_count(), 0);
    slot_buffers buffers(*p);
    host.begin_block({{0, note_on(64, 100)}});
    float peak = buffers.block(*p);
    for (int i = 0; i < 8; ++i) {
        host.begin_block();
        peak = std::max(peak, buffers.block(*p));
    }
    EXPECT_GT(peak, 0.0f);
    loader->release_plugin(p);
    cycle(amsynth);
    if (saved)
        ::setenv("HOME", saved->c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(RealVst, AmsynthRecallsAStoredProgramFromItsChunk)
{
    // amsynth reads the chunk handed back to it up to a zero byte.
    REQUIRE_FILE(amsynth);
    const char* old_home = std::getenv("HOME");
    const std::optional<std::string> saved = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    ::setenv("HOME", (root / "home").c_str(), 1);
    {
        slot_test::test_services services;
        services.loader = loader.get();
        slot_handle slot;
        plugin_imp::create(app.get(), slot, &services);
        ASSERT_TRUE(slot->load_plugin(from_utf8(amsynth.string()), true));
        plugin_interface& p = *slot->plugin;
        ASSERT_TRUE(p.uses_chunks());
        p.set_parameter(0, 0.25f);
        slot->program_at(0)->capture(false);
        ASSERT_GT(slot->program_at(0)->chunk.size(), 0u);
        for (int i = 0; i < 3; ++i) {
            p.set_parameter(0, 0.75f);
            slot->select_program(0, true);
            EXPECT_NEAR(p.get_parameter(0), 0.25f, 0.01f) << i;
        }
        slot.delete_plugin_imp();
    }
    if (saved)
        ::setenv("HOME", saved->c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(RealVst, LoadAndReleaseTwentyTimes)
{
    for (const fs::path& path : {kars, freeverb}) {
        REQUIRE_FILE(path);
        cycle(path);
    }
}

TEST_F(RealVst, LspPluginOpensAndProcesses)
{
    REQUIRE_FILE(lsp_delay);
    plugin_vst* p = load(lsp_delay);
    if (!p)
        GTEST_SKIP() << "the LSP plug-in could not be opened here: " << to_utf8(loader->last_error());
    slot_buffers buffers(*p);
    host.begin_block();
    buffers.block(*p);
    loader->release_plugin(p);
    cycle(lsp_delay);
}

} // namespace
