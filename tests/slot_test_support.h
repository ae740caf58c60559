/*
 * Provides what the slot tests build on: plug-ins whose shape a test sets and which record what
 * the host hands them, a services object that answers the slot's calls to the outside world, and a
 * fixture that ties a headless instance and one slot to a scratch folder. When a slot loads a
 * plug-in, test_services::create_plugin makes a fake_plugin or fake_vst for names starting with
 * "fake" or "vst", lets shape adjust it and records it in live; other names go to the real loader
 * when one is set. release_plugin deletes only what it made and hands the rest to the loader.
 * TearDown deletes the slot before the instance, then removes the folder.
 */
#pragma once
// Shared pieces of the slot tests: in-test plug-ins, the services a slot reaches
// (with the real loader when asked) and a scratch folder.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings_imp.h"
#include "core/plugins/gear.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/slot_handle.h"
#include "core/plugins/vst_program_hooks.h"
#include "platform/lock.h"
#include "platform/utf.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace slot_test
{

using namespace tessaro;
namespace fs = std::filesystem;

using tessaro::test::read_file;
using tessaro::test::w;

// A plug-in whose shape the test chooses; it records what reaches it.
class fake_plugin : public plugin_interface
{
  public:
    // The host pointer is kept for process, which pulls and sends events through it, and for
    // fake_vst::set_program, which reports program changes.
    explicit fake_plugin(host_interface* host_) : host(host_) {}

    host_interface* host;
    std::wstring id_text = L"fake";
    std::wstring name_text = L"Fake";
    bool effect = false;
    bool midi_out = false;
    bool chunks = false;
    std::vector<int> inputs{}; // channels per input bus
    // One output bus of two channels by default; process sums these counts to find how many output
    // channels carry sound.
    std::vector<int> outputs{2};
    // One type per parameter: types.size() is the parameter count, so values and integers must be
    // at least as long or the at() lookups throw.
    std::vector<int> types{1, 1, 2};
    std::vector<float> values = std::vector<float>(3, 0.0f);
    std::vector<int> integers = std::vector<int>(3, 0);
    // get_chunk answers preset requests from chunk_data and bank requests from bank_data, handing
    // out a pointer into the string, which stays valid only until that string changes.
    std::string chunk_data = "chunk";
    std::string bank_data;
    // Holds the bytes of the latest set_chunk call, whichever kind it was.
    std::string last_chunk;
    // Audio: each output channel = this constant + input channel 0.
    float output_value = 0.0f;
    bool pass_input = false;
    // received gets each event read from the host during process, with its offset; to_send is sent
    // back through the host at the end of every process call.
    std::vector<std::pair<int, slot_event>> received;
    std::vector<std::pair<int, slot_event>> to_send;
    // Copies of the input channels from the latest process call only; each call clears the
    // previous ones.
    std::vector<std::vector<float>> seen_inputs;
    // When set, the destructor writes true through it, so a test can see that the slot released
    // the plug-in.
    bool* deleted = nullptr;

    ~fake_plugin() override
    {
        if (deleted)
            *deleted = true;
    }

    const wchar_t* id() override { return id_text.c_str(); }
    const wchar_t* name() override { return name_text.c_str(); }
    bool is_effect() override { return effect; }
    bool receives_midi() override { return true; }
    bool sends_midi() override { return midi_out; }
    int input_count() override { return int(inputs.size()); }
    int input_channels(int b) override { return inputs.at(std::size_t(b)); }
    int output_count() override { return int(outputs.size()); }
    int output_channels(int b) override { return outputs.at(std::size_t(b)); }
    int parameter_count() override { return int(types.size()); }
    int parameter_type(int n) override { return types.at(std::size_t(n)); }
    const wchar_t* parameter_name(int n) override
    {
        // The name is built into a member so the returned pointer outlives this call; the next
        // call overwrites it.
        names = L"P" + std::to_wstring(n);
        return names.c_str();
    }
    float get_parameter(int n) override { return values.at(std::size_t(n)); }
    void set_parameter(int n, float v) override { values.at(std::size_t(n)) = v; }
    int get_integer_parameter(int n) override { return integers.at(std::size_t(n)); }
    void set_integer_parameter(int n, int v) override { integers.at(std::size_t(n)) = v; }
    int integer_maximum(int) override { return 10; }
    bool uses_chunks() override { return chunks; }
    int get_chunk(void** data, bool preset) override
    {
        // The size comes from the string and data points into it without a copy, so the default
        // preset chunk is the 5 bytes of "chunk".
        std::string& c = preset ? chunk_data : bank_data;
        *data = c.data();
        return int(c.size());
    }
    void set_chunk(void* data, int size, bool preset) override
    {
        // Copies the bytes first, then stores the copy in the preset or bank string.
        last_chunk.assign(static_cast<char*>(data), std::size_t(size));
        (preset ? chunk_data : bank_data) = last_chunk;
    }
    void process(transport_state*, float** in, float** out, int frames) override
    {
        // At least two input channels are read even when the buses declare fewer (no input buses
        // still gives 2), so the host must pass that many pointers.
        const int in_count = std::max(2, [&] {
            int t = 0;
            for (int c : inputs)
                t += c;
            return t;
        }());
        seen_inputs.clear();
        for (int c = 0; c < in_count; ++c)
            seen_inputs.emplace_back(in[c], in[c] + frames);
        int out_count = 0;
        for (int c : outputs)
            out_count += c;
        // Adds into max(out_count, 2) channels: channels past out_count get 0, the rest get
        // output_value plus input channel 0 when pass_input is set. With outputs {2}, output_value
        // 0.5 and pass_input off, each frame of both channels rises by 0.5.
        for (int c = 0; c < std::max(out_count, 2); ++c)
            for (int m = 0; m < frames; ++m)
                out[c][m] += c < out_count ? output_value + (pass_input ? in[0][m] : 0.0f) : 0.0f;
        // Drains every event the host has for this block, keeping its offset, before this call
        // sends anything.
        while (const slot_event* e = host->next_event())
            received.emplace_back(host->event_offset(), *e);
        for (auto& [offset, e] : to_send)
            host->send_event(offset, &e);
    }

  private:
    std::wstring names;
};

// A fake hosted VST 2 instance: programs with names.
class fake_vst : public fake_plugin, public vst_program_hooks
{
  public:
    // Starts with program 0's values without calling set_program, so the host is not told of a
    // program change during construction.
    explicit fake_vst(host_interface* host_) : fake_plugin(host_) { values = bank_values[0]; }
    int current = 0;
    // program_count comes from program_names while set_program indexes bank_values, so the two
    // lists must stay the same length or set_program throws.
    std::vector<std::wstring> program_names{L"Alpha", L"Beta", L"../../etc/x"};
    std::vector<std::vector<float>> bank_values{{0.1f, 0.2f, 0.0f}, {0.3f, 0.4f, 0.0f}, {0.5f, 0.6f, 0.0f}};

    int program_count() override { return int(program_names.size()); }
    int current_program() override { return current; }
    // Replaces every parameter value with the bank entry before telling the host, so the host
    // reads the new values when notified.
    void set_program(int n) override
    {
        current = n;
        values = bank_values.at(std::size_t(n));
        host->program_changed();
    }
    std::wstring program_name(int n) override { return program_names.at(std::size_t(n)); }
};

// The slot's outside world. Names beginning with "fake" or "vst" create in-test
// plug-ins; other names go to the real loader when one is set.
class test_services : public slot_services
{
  public:
    // Runs on each fake right after it is made and before the slot receives it, so a test can set
    // buses, parameters and chunks first.
    std::function<void(fake_plugin&)> shape;
    plugin_loader* loader = nullptr;
    tessaro::lock project;
    // When false, project_lock returns null and the slot works without the project lock.
    bool with_lock = true;
    bool indexing_flag = false;
    bool clips_only = false;
    int rebuilds = 0;
    int parameter_flags = 0;
    // Fakes made here; release_plugin deletes only these and passes any other plug-in to the
    // loader.
    std::map<plugin_interface*, bool> live;
    // One buffer per track input, each empty until a test fills it.
    std::vector<std::vector<float>> track_inputs = std::vector<std::vector<float>>(64);
    bool* deleted_flag = nullptr;

    plugin_interface* create_plugin(std::wstring& name, host_interface* host) override
    {
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (name.rfind(L"fake", 0) == 0 || name.rfind(L"vst", 0) == 0) {
            fake_plugin* p = name.rfind(L"vst", 0) == 0 ? new fake_vst(host) : new fake_plugin(host);
            p->deleted = deleted_flag;
            if (shape)
                shape(*p);
            live[p] = true;
            return p;
        }
        if (loader)
            return loader->create_plugin(name, host);
        return nullptr;
    }
    void release_plugin(plugin_interface* p) override
    {
        // erase returns how many entries it removed, so a nonzero result means this object made p.
        if (live.erase(p)) {
            delete p;
            return;
        }
        if (loader)
            loader->release_plugin(p);
    }
    tessaro::lock* project_lock() override { return with_lock ? &project : nullptr; }
    bool indexing() override { return indexing_flag; }
    bool clips_only_load() override { return clips_only; }
    void rebuild_track_order() override { ++rebuilds; }
    void flag_parameter_change() override { ++parameter_flags; }
    audio_pair track_input(int n) override
    {
        auto& b = track_inputs.at(std::size_t(n));
        // An empty buffer gives an empty pair; otherwise the first pointer is the start and the
        // second the middle, so 8 floats give element 0 and element 4.
        if (b.empty())
            return {};
        return {b.data(), b.data() + b.size() / 2};
    }
};

// A scratch folder per test, removed afterwards.
inline fs::path scratch(const std::string& topic)
{
    return tessaro::test::make_test_folder("tessaro_" + topic);
}

// A headless application and one slot of the test services, in a scratch folder.
class slot_fixture : public testing::Test
{
  protected:
    explicit slot_fixture(std::string topic) : topic(std::move(topic)) {}
    void SetUp() override
    {
        dir = scratch(topic);
        app = std::make_unique<instance>(w(dir / "data"));
        // Creates the slot's implementation into handle, wired to the services object, so every
        // later slot() call reads handle.imp.
        plugin_imp::create(app.get(), handle, &services);
    }
    void TearDown() override
    {
        // The slot goes before the instance it was created with, and the folder is removed last.
        handle.delete_plugin_imp();
        app.reset();
        fs::remove_all(dir);
    }

    plugin_imp& slot() { return *handle.imp; }
    // Valid only while the slot holds a fake; the static_cast checks nothing.
    fake_plugin& fake() { return *static_cast<fake_plugin*>(slot().plugin); }

    std::string topic;
    fs::path dir;
    std::unique_ptr<instance> app;
    test_services services;
    slot_handle handle;
};

} // namespace slot_test
