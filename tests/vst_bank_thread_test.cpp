// A hosted effect between the audio thread and the GUI thread: a bank given to it waits for the
// block inside the effect, and program names that blocks give reach the GUI whole.
#include "core/plugins/slot_hold.h"
#include "core/plugins/vst_program_names.h"
#include "platform/archive.h"
#include "plugins/fake_host.h"
#include "tests/scoped_environment.h"
#include "tests/test_files.h"
#include "tests/vstplugins/vst_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace tessaro;
using namespace tessaro_test;
using namespace vst2;
namespace fs = std::filesystem;

namespace
{

class VstBankThreads : public testing::Test
{
  protected:
    void SetUp() override { folder = test::make_test_folder("tessaro_bank_threads"); }
    void TearDown() override { fs::remove_all(folder); }

    std::unique_ptr<opened_vst> open(const std::string& kind)
    {
        auto v = open_vst(test_vst_path(kind), &host);
        EXPECT_TRUE(v->opened) << kind;
        return v;
    }
    std::wstring file(const std::string& name) const { return from_utf8((folder / name).string()); }
    // The opcodes the effect was given from entry `from` of its log on.
    static std::vector<int> logged_since(opened_vst& v, std::size_t from)
    {
        std::lock_guard<std::mutex> log(v.state().log_mutex);
        std::vector<int> opcodes;
        for (std::size_t i = from; i < v.state().log.size(); ++i)
            opcodes.push_back(v.state().log[i].opcode);
        return opcodes;
    }
    static std::size_t log_size(opened_vst& v)
    {
        std::lock_guard<std::mutex> log(v.state().log_mutex);
        return v.state().log.size();
    }

    fs::path folder;
    fake_host host;
};

TEST_F(VstBankThreads, ABankLoadWaitsForTheBlockInsideTheEffect)
{
    // A block parked inside the effect's process; a bank loaded on another thread meanwhile, as a
    // bank chunk (the instrument) and as program records (the effect).
    for (const char* kind : {"instrument", "effect"}) {
        SCOPED_TRACE(kind);
        auto v = open(kind);
        ASSERT_TRUE(v->imp().save_bank_file(file("parked.fxb")).written());
        std::promise<void> inside;
        std::promise<void> go_on;
        std::shared_future<void> released = go_on.get_future().share();
        bool parked = false;
        v->state().during_process = [&](AEffect*, audioMasterCallback) {
            if (std::exchange(parked, true))
                return;
            inside.set_value();
            released.wait();
        };
        std::thread block([&] {
            std::vector<std::vector<float>> in(4, std::vector<float>(64, 0.5f)),
                out(4, std::vector<float>(64));
            float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
            float* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
            host.begin_block();
            v->vst->process(nullptr, ins, outs, 64);
        });
        inside.get_future().wait();
        const std::size_t logged = log_size(*v);
        auto load =
            std::async(std::launch::async, [&] { return v->imp().load_bank_file(file("parked.fxb")); });
        // A load that waits for the block cannot end while it is inside: the window only bounds how
        // long the test gives one that does not wait to show itself.
        const bool ended_inside = load.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
        const std::vector<int> reached = logged_since(*v, logged);
        go_on.set_value();
        block.join();
        EXPECT_FALSE(ended_inside) << "the load returned while the block was inside the effect";
        EXPECT_EQ(reached, std::vector<int>()) << "calls that reached the effect inside its block";
        EXPECT_TRUE(load.get());
        EXPECT_NE(logged_since(*v, logged), std::vector<int>())
            << "the bank reached the effect after the block";
        v->state().during_process = nullptr;
    }
}

TEST_F(VstBankThreads, NamesGivenInBlocksWhileTheGuiReadsThemArriveWhole)
{
    // Blocks on another thread give program 0 one of two chunks after the other while the GUI
    // thread reads the name kept for it: every name read is one of the two, never parts of both.
    tessaro::test::scoped_environment unindexed("TEST_VST_UNINDEXED_NAMES", "1");
    auto v = open("instrument");
    plugin_vst& vst = *v->vst;
    std::string chunks[2];
    for (int i = 0; i < 2; ++i) {
        chunks[i] = tessaro_test::program_chunk(vst, 2 + i);
        // Names that fill the room a program name has, so that a torn copy shows.
        std::memset(chunks[i].data(), i ? 'b' : 'a', kVstMaxProgNameLen - 1);
    }
    vst.set_program(0);
    const std::wstring names[2] = {std::wstring(kVstMaxProgNameLen - 1, L'a'),
                                   std::wstring(kVstMaxProgNameLen - 1, L'b')};
    std::atomic<bool> stop{false};
    std::atomic<int> given{0};
    std::thread blocks([&] {
        block_gate gate;
        for (int i = 0; !stop; ++i) {
            block_gate::scope block(gate);
            vst.set_chunk(chunks[i % 2].data(), int(chunks[i % 2].size()), true);
            given = i + 1;
        }
    });
    while (given == 0)
        std::this_thread::yield();
    int torn = 0;
    std::wstring last_torn;
    for (int read = 0; read < 5000; ++read) {
        const std::wstring name = v->imp().program_names.find(vst, 0).value_or(L"");
        if (name != names[0] && name != names[1]) {
            ++torn;
            last_torn = name;
        }
    }
    stop = true;
    blocks.join();
    EXPECT_EQ(torn, 0) << to_utf8(last_torn);
    // Once another program is current, program 0 keeps the name of the last chunk given.
    vst.set_program(1);
    EXPECT_EQ(vst.program_name(0), names[(given - 1) % 2]);
}

} // namespace
