// Slots under load: the GUI thread stores, recalls and saves programs, edits the
// chord generator and loads and unloads it while an audio thread runs blocks that
// recall programs. Meant for the sanitizer builds; it runs about a second, and
// TESSARO_STRESS_SECONDS sets another length.
#include "slot_test_support.h"
#include "tests/stress_run.h"

#include "core/engine/event_pool.h"
#include "core/plugins/gear.h"
#include "core/plugins/plugin_chorder.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace slot_test;

namespace
{

constexpr int frames = 64;

midi_event message(int status, int d1, int d2)
{
    midi_event e;
    e.message = status | (d1 << 8) | (d2 << 16);
    return e;
}

class SlotStress : public slot_fixture
{
  protected:
    SlotStress() : slot_fixture("slot_stress") {}
    void SetUp() override
    {
        slot_fixture::SetUp();
        registry = std::make_unique<gear>(app.get());
        loader = plugin_loader::create(app.get(), registry.get());
        services.loader = loader.get();
    }
    void TearDown() override
    {
        handle.delete_plugin_imp();
        loader.reset();
        registry.reset();
        slot_fixture::TearDown();
    }

    // GUI thread: a new chord generator, with its buffers made under the lock as the engine does.
    plugin_chorder& load()
    {
        EXPECT_TRUE(slot().load_plugin(L"\\plugin_chorder", true));
        lock_scope guard(services.project);
        slot().allocate_buffers(frames);
        return *static_cast<plugin_chorder*>(slot().plugin);
    }

    std::unique_ptr<gear> registry;
    std::unique_ptr<plugin_loader> loader;
};

} // namespace

TEST_F(SlotStress, StoresRecallsLoadsAndEditsWhileBlocksRun)
{
    plugin_chorder* chorder = &load();
    for (int p = 0; p < 4; ++p)
        slot().program_at(p)->capture(false);
    app->imp->settings->set_flag(0, true); // a save stores the current program

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, notes{0};
    std::thread audio([&] {
        std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
        event_map in, out;
        for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            // The engine only tries the project lock.
            if (!services.project.try_enter()) {
                std::this_thread::yield();
                continue;
            }
            in.clear();
            in.emplace(0, message(0xC0, int(n % 4), 0)); // a program change
            in.emplace(1, message(0x90, 60, 100));
            in.emplace(frames / 2, message(0x80, 60, 0));
            event_pool::local().recycle(out);
            plugin_imp& s = slot();
            if (s.plugin) {
                if (n % 7 == 0)
                    s.select_program(int(n % 3), true); // a state recall
                s.process_block(nullptr, -1, false, nullptr, nullptr, {l.data(), r.data()},
                                {ol.data(), orr.data()}, frames, in, out);
                notes += long(out.size());
            }
            services.project.leave();
            ++blocks;
        }
    });

    const tessaro::test::stress_run run([&] { return blocks > 0 && notes > 0; });
    for (int round = 0; run.more(); ++round) {
        for (int p = 0; p < 4; ++p) {
            chorder->choose_chord(11 + (round * 4 + p) % 80);
            chorder->set_interval(24 + p, 50 + round % 100);
            slot().program_at(p)->with_settings = (round + p) % 2 == 0;
            slot().program_at(p)->capture(false);
        }
        chorder->remove_interval(24 + round % 12);
        EXPECT_LE(chorder->intervals().size(), 255u);
        slot().select_program(round % 4, true);
        slot().swap_programs(round % 4, (round + 1) % 4);
        slot().current_program_index = round % 4;
        const std::string saved = write_archive_text([&](oarchive& ar) { ar << slot(); });
        EXPECT_FALSE(saved.empty());
        if (round % 25 == 24) {
            slot().unload_plugin(false, true);
            chorder = &load();
        }
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(notes.load(), 0);
}
