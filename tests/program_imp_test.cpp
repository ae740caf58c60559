// Slot programs: store and recall, program files and their names, and the
// controller-learn listener's hand-over between the threads.
#include "slot_test_support.h"

#include "core/plugins/controller_listener.h"
#include "platform/text.h"

#include <functional>
#include <thread>

using namespace slot_test;

namespace
{

class Program : public slot_fixture
{
  protected:
    Program() : slot_fixture("program") {}
};

} // namespace

TEST_F(Program, CaptureAndRecall)
{
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    program_imp& p = *slot().program_at(3);
    // Recalling a program never stored does nothing.
    fake().values = {0.5f, 0.5f, 0.0f};
    p.apply();
    EXPECT_EQ(fake().values[0], 0.5f);

    fake().values = {0.25f, 0.75f, 0.0f};
    fake().integers[2] = 6;
    slot().level = 1.5f;
    slot().automation[2] = {1, L"P1"};
    p.capture(false);
    EXPECT_TRUE(p.stored);
    EXPECT_EQ(p.plugin_stem, L"fake");
    EXPECT_EQ(p.automation_values[2], 0.75f);
    EXPECT_EQ(p.automation_values[0], 0.0f);
    EXPECT_EQ(p.level, 1.5f);

    // Without settings the mixer stays; with them it comes back.
    fake().values = {0.0f, 0.0f, 0.0f};
    fake().integers[2] = 0;
    slot().level = 0.5f;
    p.apply();
    EXPECT_EQ(fake().values[0], 0.25f);
    EXPECT_EQ(fake().integers[2], 6);
    EXPECT_EQ(slot().level, 0.5f);
    p.with_settings = true;
    p.apply();
    EXPECT_EQ(slot().level, 1.5f);

    // Only the automation targets with a parameter.
    p.with_parameters = false;
    fake().values = {0.0f, 0.0f, 0.0f};
    p.apply();
    EXPECT_EQ(fake().values, (std::vector<float>{0.0f, 0.75f, 0.0f}));

    // A locked program ignores a capture.
    p.set_locked(true);
    fake().values = {0.9f, 0.9f, 0.0f};
    p.capture(false);
    EXPECT_EQ(p.values[0].real, 0.25f);
}

// A store that finds the stored state unchanged keeps what recalls read; any one change
// must still reach the next recall.
TEST_F(Program, EachChangeAStoreFindsReachesTheNextRecall)
{
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    plugin_imp& s = slot();
    fake_plugin& f = fake();
    struct change {
        const char* what;
        std::function<void()> set;     // the live value a second store takes
        std::function<void()> disturb; // moved away before the recall
        std::function<bool()> recalled;
    };
    const std::vector<change> changes = {
        {"continuous parameter", [&] { f.values[0] = 0.8f; }, [&] { f.values[0] = 0.1f; },
         [&] { return f.values[0] == 0.8f; }},
        {"stepped parameter", [&] { f.integers[2] = 5; }, [&] { f.integers[2] = 1; },
         [&] { return f.integers[2] == 5; }},
        {"slot level", [&] { s.level = 0.3f; }, [&] { s.level = 1.0f; }, [&] { return s.level == 0.3f; }},
        {"slot mute", [&] { s.mute = true; }, [&] { s.mute = false; }, [&] { return s.mute.get(); }},
    };
    program_imp& p = *s.program_at(1);
    p.with_settings = true;
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        p.capture(false);
        p.capture(false); // unchanged
        c.set();
        p.capture(false);
        c.disturb();
        p.apply();
        EXPECT_TRUE(c.recalled());
    }

    // The automation values alone, recalled without parameters.
    s.automation[0] = {0, L"P0"};
    f.values[0] = 0.4f;
    p.capture(false);
    f.values[0] = 0.6f;
    p.capture(false);
    p.with_parameters = false;
    f.values[0] = 0.0f;
    p.apply();
    EXPECT_EQ(f.values[0], 0.6f);
}

TEST_F(Program, ChunksAndTheLockAfterStoreOption)
{
    services.shape = [](fake_plugin& f) { f.chunks = true; };
    ASSERT_TRUE(slot().load_plugin(L"fake", true));
    app->imp->settings->set_flag(14, true);
    program_imp& p = *slot().program_at(0);
    p.capture(false);
    EXPECT_TRUE(p.locked);
    EXPECT_EQ(std::string(p.chunk.begin(), p.chunk.end()), "chunk");
    fake().chunk_data = "other";
    p.apply();
    EXPECT_EQ(fake().last_chunk, "chunk");
    // A chunk of the same size but other bytes is a change.
    p.set_locked(false);
    fake().chunk_data = "chunq";
    p.capture(false);
    p.apply();
    EXPECT_EQ(fake().last_chunk, "chunq");
}

TEST_F(Program, VstCaptureTakesTheProgramNameOnce)
{
    ASSERT_TRUE(slot().load_plugin(L"vst", true));
    auto& v = *static_cast<fake_vst*>(slot().plugin);
    v.set_program(1);
    program_imp& p = *slot().program_at(0);
    p.capture(false);
    EXPECT_EQ(p.name, L"Beta");
    EXPECT_EQ(p.vst_program, 1);
    p.set_name(L"Mine");
    v.set_program(0);
    p.locked = false;
    p.capture(false);
    EXPECT_EQ(p.name, L"Mine");
    p.capture(true);
    EXPECT_EQ(p.name, L"Alpha");
}

TEST_F(Program, FilesAreNamedByThePluginStemAndRefuseOtherPlugins)
{
    // Without a plug-in nothing is written.
    EXPECT_FALSE(slot().program_at(0)->save_file(w(dir / "Pad.tessaro_program")));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("Pad", 0), 0u);

    ASSERT_TRUE(slot().load_plugin(L"fake/lib/My.Synth.so", true));
    fake().values = {0.125f, 0.5f, 0.0f};
    program_imp& p = *slot().program_at(0);
    p.capture(false);
    p.set_name(L"Pad");
    p.keywords = {L"soft"};
    const std::wstring chosen = w(dir / "Pad.tessaro_program");
    EXPECT_EQ(p.file_name(chosen), w(dir / "Pad.My_Synth"));
    ASSERT_TRUE(p.save_file(chosen));
    EXPECT_EQ(p.path, w(dir / "Pad.My_Synth"));
    ASSERT_TRUE(fs::exists(dir / "Pad.My_Synth"));
    const auto hits = app->imp->manager->search(manager::program, {L"soft"});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].plugin_text, L"My.Synth.so");

    // Read back into another program of the same plug-in.
    program_imp& q = *slot().program_at(9);
    ASSERT_TRUE(q.load_file(chosen));
    EXPECT_EQ(q.name, L"Pad");
    EXPECT_EQ(q.values[0].real, 0.125f);
    EXPECT_EQ(q.path, w(dir / "Pad.My_Synth"));

    // The same file under the name of another plug-in's program is refused.
    fs::copy_file(dir / "Pad.My_Synth", dir / "Pad.Other");
    slot().unload_plugin(false, true);
    ASSERT_TRUE(slot().load_plugin(L"fake/lib/Other.so", true));
    program_imp& r = *slot().program_at(1);
    EXPECT_FALSE(r.load_file(chosen));
    EXPECT_TRUE(r.values.empty());

    // The librarian reads names only, from the path as given.
    program_imp& index = *slot().program_at(2);
    index.index_only = true;
    ASSERT_TRUE(index.load_file(w(dir / "Pad.My_Synth")));
    EXPECT_EQ(index.name, L"Pad");
    EXPECT_EQ(index.keywords, wide_set{L"soft"});
    EXPECT_TRUE(index.values.empty());
}

TEST_F(Program, ArchiveOfAProgramNeverStoredIsOneValue)
{
    program_imp& p = *slot().program_at(0);
    EXPECT_EQ(write_archive_text([&](oarchive& ar) { ar << p; }), "22 serialization::archive 3 0 27 0\n");
    p.name = L"x";
    EXPECT_TRUE(read_archive_text("22 serialization::archive 3 0 27 0\n", [&](iarchive& ar) { ar >> p; }));
    EXPECT_TRUE(p.name.empty());
    EXPECT_FALSE(p.stored);
}

TEST_F(Program, NamesFromPluginsStayInsideTheFolder)
{
    program_imp& p = *slot().program_at(0);
    p.path = L"/home/me/sounds/old";
    const std::vector<std::wstring> hostile = {L"../../etc/passwd", L"..", L".", L"a/b\\c", L"x..y"};
    for (const auto& name : hostile) {
        p.set_name(name);
        EXPECT_EQ(p.name, name);
        EXPECT_EQ(path_folder(p.path), L"/home/me/sounds") << to_utf8(name);
        const std::wstring file = path_file_name(p.path);
        EXPECT_EQ(file.find(L".."), std::wstring::npos) << to_utf8(name);
        EXPECT_NE(file, L".");
    }
    p.set_name(L"");
    EXPECT_EQ(path_folder(p.path), L"/home/me/sounds");
}

TEST(ControllerListener, TakesAnEventOnceAndIsReplacedSafely)
{
    controller_listener listener;
    midi_event cc;
    cc.message = 0xB0 | 7 << 8 | 1 << 16;
    EXPECT_FALSE(listener.offer(cc));
    int calls = 0;
    listener.install([&](const midi_event& e) {
        ++calls;
        return e.data1() == 7;
    });
    midi_event other = cc;
    other.message = 0xB0 | 8 << 8;
    EXPECT_FALSE(listener.offer(other));
    EXPECT_TRUE(listener.installed());
    EXPECT_TRUE(listener.offer(cc));
    EXPECT_FALSE(listener.installed());
    EXPECT_FALSE(listener.offer(cc));
    EXPECT_EQ(calls, 2);
    listener.collect();

    // The audio thread offers while the GUI replaces and removes: every call reaches a
    // listener whose captured state is alive, and nothing leaks (checked under ASan).
    std::atomic<bool> stop{false};
    std::atomic<long> offered{0};
    std::thread audio([&] {
        while (!stop) {
            listener.offer(other);
            ++offered;
        }
    });
    while (offered == 0)
        std::this_thread::yield();
    std::shared_ptr<int> installed_state;
    for (int i = 0; i < 2000; ++i) {
        auto state = std::make_shared<int>(i);
        int* raw = state.get();
        listener.install([raw](const midi_event&) { return *raw < 0; });
        // Once install returns, no call into the replaced listener is in progress, so
        // what it referred to may go.
        installed_state = state;
        if (i % 3 == 0) {
            listener.install(nullptr);
            installed_state.reset();
        }
    }
    listener.install(nullptr);
    installed_state.reset();
    stop = true;
    audio.join();
    EXPECT_GT(offered.load(), 1);
}
