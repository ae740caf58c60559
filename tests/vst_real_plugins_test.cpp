// Real VST 2 plug-ins from Debian (dpf-plugins-vst, amsynth, lsp-plugins-vst)
// loaded through the plug-in loader and the adapter. Each test skips when its
// package is not installed.
#include "song_render.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/plugin_vst.h"
#include "core/plugins/plugin_vst_imp.h"
#include "core/plugins/vst_kept_state.h"
#include "platform/shared_library.h"
#include "platform/utf.h"
#include "plugins/fake_host.h"
#include "scoped_environment.h"
#include "slot_test_support.h"
#include "tests/third_party_leaks.h"
#include "tests/vstplugins/vst_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace tessaro;
using namespace tessaro_test;
namespace fs = std::filesystem;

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

// The loudness of the outputs over blocks of a note held and released, one RMS per group of blocks.
std::vector<float> rms_of_a_note(plugin_interface& p, fake_host& host, int blocks, int group)
{
    slot_buffers buffers(p);
    std::vector<float> levels;
    double sum = 0.0;
    long count = 0;
    for (int b = 0; b < blocks; ++b) {
        if (b == 0)
            host.begin_block({{0, note_on(57, 100)}});
        else if (b == blocks / 2)
            host.begin_block({{0, note_off(57)}});
        else
            host.begin_block();
        buffers.block(p);
        for (const auto& c : buffers.out)
            for (float v : c) {
                sum += double(v) * v;
                ++count;
            }
        if ((b + 1) % group == 0) {
            levels.push_back(float(std::sqrt(sum / double(count))));
            sum = 0.0;
            count = 0;
        }
    }
    return levels;
}

class RealVst : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tessaro_real_vst_" + std::to_string(::getpid()));
        // amsynth keeps its banks under $HOME/.local/share and creates only the last folder.
        fs::create_directories(root / "home" / ".local" / "share");
        home.emplace("HOME", (root / "home").string());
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
        home.reset();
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
    // No plug-in writes into the user's home.
    std::optional<tessaro::test::scoped_environment> home;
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
}

TEST_F(RealVst, AmsynthRecallsAStoredProgramFromItsChunk)
{
    // amsynth reads the chunk handed back to it up to a zero byte.
    REQUIRE_FILE(amsynth);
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
}

TEST_F(RealVst, AmsynthKeepsItsPatchAndSoundWhileItsProgramNamesAreRead)
{
    // amsynth names only its current program and reloads a program it is switched to from its bank.
    REQUIRE_FILE(amsynth);
    plugin_vst* p = load(amsynth);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->uses_chunks());
    const int count = p->program_count();
    ASSERT_GT(count, 2);
    // The names as amsynth gives them when nothing can be lost: switched to one by one.
    std::vector<std::wstring> names;
    for (int n = 0; n < count; ++n) {
        p->set_program(n);
        names.push_back(p->imp->current_program_name());
    }
    // A patch of its own on another program, as a project's chunk gives it back, then edited.
    p->set_program(0);
    void* data = nullptr;
    int size = p->get_chunk(&data, true);
    ASSERT_GT(size, 0);
    std::string patch(static_cast<const char*>(data), std::size_t(size));
    const int current = std::min(128, count - 1);
    p->set_program(current);
    p->set_chunk(patch.data(), size, true);
    p->set_parameter(0, 0.15f);
    const tessaro_test::vst_live_state before = tessaro_test::live_state_of(*p);
    ASSERT_FALSE(before.bank.empty());
    // The first note after loading sounds a little apart from later ones: the compared ones follow it.
    rms_of_a_note(*p, host, 120, 12);
    const std::vector<float> sound_before = rms_of_a_note(*p, host, 120, 12);

    // Read twice, as the list is drawn and drawn again.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < count; ++n) {
            if (n != current) {
                ASSERT_EQ(p->program_name(n), names[std::size_t(n)]) << n;
            }
        }
    }
    const tessaro_test::vst_live_state after = tessaro_test::live_state_of(*p);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.bank, before.bank) << "the chunk a project saves";
    const std::vector<float> sound_after = rms_of_a_note(*p, host, 120, 12);
    ASSERT_EQ(sound_after.size(), sound_before.size());
    // amsynth's voices do not start alike every time: notes apart by a few per mille.
    for (std::size_t i = 0; i < sound_before.size(); ++i)
        EXPECT_NEAR(sound_after[i], sound_before[i], 0.02f * sound_before[i]) << "group " << i;
    EXPECT_GT(sound_before[0], 0.01f);
    loader->release_plugin(p);
}

struct amsynth_reload_case {
    const char* name;
    bool bank_mode;
    bool store_on_save;
    // The slot's current program was stored on amsynth's program before the patch changed.
    bool stored_before_edit;
};

// amsynth in a project saved with a patch of its own (another program's chunk given to it and a
// parameter edited) and opened by another run: its chunks come back byte for byte, with its
// parameters, on the program it was on and under that program's name.
TEST_F(RealVst, AmsynthComesBackFromAProjectWithTheSavedPatch)
{
    REQUIRE_FILE(amsynth);
    const amsynth_reload_case cases[] = {
        {"bank mode, stored on save", true, true, false},
        {"bank mode, stored before the edit", true, false, true},
        {"outside bank mode, stored on save", false, true, false},
    };
    const fs::path song = root / "Reload.tessaro_project";
    for (const amsynth_reload_case& c : cases) {
        SCOPED_TRACE(c.name);
        vst_live_state saved, loaded;
        std::wstring saved_name, loaded_name;
        {
            tessaro::test::data_folder folder;
            auto run = tessaro::test::start(folder, std::make_shared<tessaro::test::platform_record>());
            plugin_imp& slot = run->imp->project->track_at(0).slot(0);
            ASSERT_TRUE(slot.load_plugin(from_utf8(amsynth.string()), true));
            auto& vst = *static_cast<plugin_vst*>(slot.plugin);
            slot.bank_mode = c.bank_mode;
            void* data = nullptr;
            const int size = vst.get_chunk(&data, true);
            const std::string patch(static_cast<const char*>(data), std::size_t(size));
            vst.set_program(std::min(128, vst.program_count() - 1));
            slot.current_program_index = 5;
            if (c.stored_before_edit)
                slot.current_program()->capture(false);
            vst.set_chunk(const_cast<char*>(patch.data()), size, true);
            vst.set_parameter(0, 0.15f);
            run->imp->settings->set_flag(0, c.store_on_save);
            saved = live_state_of(vst);
            saved_name = vst.program_name(vst.current_program());
            ASSERT_TRUE(run->imp->project->save_file(from_utf8(song.string())));
        }
        {
            tessaro::test::data_folder folder;
            auto run = tessaro::test::start(folder, std::make_shared<tessaro::test::platform_record>());
            ASSERT_TRUE(run->imp->project->load_file(from_utf8(song.string())));
            auto* vst = dynamic_cast<plugin_vst*>(run->imp->project->track_at(0).slot(0).plugin);
            ASSERT_NE(vst, nullptr);
            loaded = live_state_of(*vst);
            loaded_name = vst->program_name(vst->current_program());
        }
        EXPECT_TRUE(loaded.preset == saved.preset) << "the program chunk";
        EXPECT_TRUE(loaded.bank == saved.bank) << "the bank chunk";
        EXPECT_EQ(loaded.parameters, saved.parameters);
        EXPECT_EQ(loaded.program, saved.program) << "the program it was on";
        EXPECT_EQ(loaded_name, saved_name);
    }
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

// The period in frames of what sounds in the left channel of a WAV file of 32-bit floats, over
// `frames` frames from frame `from`: the lag, 40 to 1100 frames, at which the signal best matches
// itself.
int left_period(const std::string& wav, std::size_t from, std::size_t frames)
{
    std::vector<double> x;
    for (std::size_t f = from; f < from + frames && 44 + 8 * f + 4 <= wav.size(); ++f) {
        float v = 0.0f;
        std::memcpy(&v, wav.data() + 44 + 8 * f, 4);
        x.push_back(v);
    }
    int best_lag = 0;
    double best = 0.0;
    for (int lag = 40; lag <= 1100 && std::size_t(lag) < x.size(); ++lag) {
        double sum = 0.0;
        for (std::size_t i = 0; i + std::size_t(lag) < x.size(); ++i)
            sum += x[i] * x[i + std::size_t(lag)];
        if (sum > best) {
            best = sum;
            best_lag = lag;
        }
    }
    return best_lag;
}

// amsynth in a song: the pitch wheel left up by live play is centred again before the render, so
// that its first note sounds at the pitch of a render made before the bend. No two of amsynth's
// renders match sample for sample, even with nothing played between them (its first note starts
// at another phase each time); their pitch does.
TEST_F(RealVst, AmsynthRendersAtTheSamePitchAfterALiveBend)
{
    REQUIRE_FILE(amsynth);
    tessaro::test::song_render f(amsynth);
    const std::string clean = f.render_once();
    f.play_live(0xE0, 0x7F, 0x7F);
    const std::string after_bend = f.render_once();
    ASSERT_EQ(after_bend.size(), clean.size());
    // Inside the first note: it starts an eighth in at 120 bpm and 44.1 kHz and lasts a quarter.
    const int clean_period = left_period(clean, 15000, 8000);
    const int bent_period = left_period(after_bend, 15000, 8000);
    RecordProperty("first_note_period", clean_period);
    RecordProperty("first_note_period_after_bend", bent_period);
    ASSERT_GT(clean_period, 0) << "the note sounds";
    // Two semitones up would shorten it by a ninth.
    EXPECT_NEAR(bent_period, clean_period, 2);
}

// amsynth maps the modulation wheel onto its patch's freq_mod_amount: a render of a song of notes,
// with nothing played live, leaves it as it was, in the running instance and in the project saved
// after the render, which is the file saved before it and gives the value back to another run.
TEST_F(RealVst, AmsynthKeepsItsPatchThroughARenderOfASongOfNotes)
{
    REQUIRE_FILE(amsynth);
    tessaro::test::song_render f(amsynth);
    plugin_interface& synth = *f.track(0).slot(0).plugin;
    int amount = -1;
    for (int n = 0; n < synth.parameter_count() && amount < 0; ++n)
        if (std::wstring(synth.parameter_name(n)) == L"freq_mod_amount")
            amount = n;
    ASSERT_GE(amount, 0);
    const float before = synth.get_parameter(amount);
    const fs::path saved_before = root / "Before.tessaro_project";
    const fs::path saved_after = root / "After.tessaro_project";
    ASSERT_TRUE(f.project().save_file(from_utf8(saved_before.string())));
    f.render_once();
    // The block after the render serves what its end asked for.
    f.block(512);
    const float after = synth.get_parameter(amount);
    ASSERT_TRUE(f.project().save_file(from_utf8(saved_after.string())));
    float reopened = -1.0f;
    {
        tessaro::test::data_folder folder;
        auto run = tessaro::test::start(folder, std::make_shared<tessaro::test::platform_record>());
        ASSERT_TRUE(run->imp->project->load_file(from_utf8(saved_after.string())));
        plugin_interface* loaded = run->imp->project->track_at(0).slot(0).plugin;
        ASSERT_NE(loaded, nullptr);
        reopened = loaded->get_parameter(amount);
    }
    RecordProperty("freq_mod_amount_before", format_string("%.9g", before));
    RecordProperty("freq_mod_amount_after_render", format_string("%.9g", after));
    RecordProperty("freq_mod_amount_reopened", format_string("%.9g", reopened));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(tessaro::test::read_bytes(saved_after) == tessaro::test::read_bytes(saved_before))
        << "the project saved after the render";
    // amsynth's chunk holds its values as text: the last bits may differ.
    EXPECT_NEAR(reopened, before, 1e-6f);
}

} // namespace

TEST_F(RealVst, AmsynthKeepsEveryParameterExactAcrossAProgramSwitchItIsGivenBackFrom)
{
    // amsynth keeps its patch as text: a chunk given back holds the values rounded. A program switch
    // that keeps the patch across (saving every program to a folder, reading names after a bank
    // arrived) leaves each parameter as it was, to the last bit.
    REQUIRE_FILE(amsynth);
    plugin_vst* p = load(amsynth);
    ASSERT_NE(p, nullptr);
    for (int n = 0; n < p->parameter_count(); ++n)
        p->set_parameter(n, std::nextafter(float(n % 7) / 7.0f + 0.0123456f, 1.0f));
    std::vector<float> before;
    for (int n = 0; n < p->parameter_count(); ++n)
        before.push_back(p->get_parameter(n));
    {
        vst_kept_state kept(*p);
        p->set_program(1);
    }
    std::vector<float> after;
    for (int n = 0; n < p->parameter_count(); ++n)
        after.push_back(p->get_parameter(n));
    EXPECT_EQ(after, before);
    loader->release_plugin(p);
}
