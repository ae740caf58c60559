// A working own-format plug-in: three parameters (one stepped program choice),
// four programs stored as a chunk, MIDI in and out, two input and three output buses.
//
// Audio: output bus 0 = input bus 0 x volume; output bus 1 = the mono input bus 1
// on both channels; output bus 2 (mono) = the tone value. MIDI: every note comes
// back an octave higher at its offset, other events unchanged.
#include "core/plugins/host_interface.h"
#include "core/plugins/plugin_interface.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace
{

struct program {
    float volume = 0.5f;
    float tone = 0.25f;
};

class test_plugin : public tessaro::plugin_interface
{
  public:
    explicit test_plugin(tessaro::host_interface* host) : host(host)
    {
        for (int i = 0; i < 4; ++i)
            bank[i] = {0.1f * float(i + 1), 0.2f * float(i + 1)};
    }
    // Tells the host when it goes, so a test sees the instance deleted while its
    // code is still loaded.
    ~test_plugin() override { host->parameter_changed(-1, 0.0f); }

    const wchar_t* id() override { return L"test.working"; }
    const wchar_t* name() override { return L"Test Synth"; }
    bool receives_midi() override { return true; }
    bool sends_midi() override { return true; }

    int input_count() override { return 2; }
    int input_channels(int bus) override { return bus == 0 ? 2 : 1; }
    const wchar_t* input_name(int bus) override { return bus == 0 ? L"Main In" : L"Side In"; }
    int output_count() override { return 3; }
    int output_channels(int bus) override { return bus == 2 ? 1 : 2; }
    const wchar_t* output_name(int bus) override
    {
        return bus == 0 ? L"Main Out" : bus == 1 ? L"Aux Out" : L"Mono Out";
    }

    int parameter_count() override { return 3; }
    int parameter_type(int n) override { return n == 2 ? 2 : 1; }
    const wchar_t* parameter_name(int n) override
    {
        return n == 0 ? L"Volume" : n == 1 ? L"Tone" : n == 2 ? L"Program" : L"";
    }
    const wchar_t* parameter_display(int n) override
    {
        wchar_t buffer[32];
        std::swprintf(buffer, 32, L"%.3f", double(get_parameter(n)));
        text = buffer;
        return text.c_str();
    }
    float get_parameter(int n) override
    {
        return n == 0 ? bank[current].volume : n == 1 ? bank[current].tone : 0.0f;
    }
    void set_parameter(int n, float value) override
    {
        if (n == 0)
            bank[current].volume = value;
        else if (n == 1)
            bank[current].tone = value;
    }
    int get_integer_parameter(int n) override { return n == 2 ? current : 0; }
    void set_integer_parameter(int n, int value) override
    {
        if (n == 2 && value >= 0 && value < 4) {
            current = value;
            host->program_changed();
        }
    }
    int integer_maximum(int) override { return 3; }
    int integer_default(int) override { return 0; }

    // A preset chunk is the current program; a bank chunk the current index and all four.
    bool uses_chunks() override { return true; }
    int get_chunk(void** data, bool preset) override
    {
        if (preset) {
            chunk.assign(reinterpret_cast<const char*>(&bank[current]), sizeof(program));
        } else {
            chunk.assign(reinterpret_cast<const char*>(&current), sizeof current);
            chunk.append(reinterpret_cast<const char*>(bank), sizeof bank);
        }
        *data = chunk.data();
        return int(chunk.size());
    }
    void set_chunk(void* data, int size, bool preset) override
    {
        const char* bytes = static_cast<const char*>(data);
        if (preset && size == int(sizeof(program))) {
            std::memcpy(&bank[current], bytes, sizeof(program));
        } else if (!preset && size == int(sizeof current + sizeof bank)) {
            int index = 0;
            std::memcpy(&index, bytes, sizeof index);
            if (index >= 0 && index < 4) {
                current = index;
                std::memcpy(bank, bytes + sizeof current, sizeof bank);
            }
        }
    }

    void process(tessaro::transport_state*, float** inputs, float** outputs, int frames) override
    {
        const program p = bank[current];
        for (int i = 0; i < frames; ++i) {
            outputs[0][i] = inputs[0][i] * p.volume;
            outputs[1][i] = inputs[1][i] * p.volume;
            outputs[2][i] = inputs[2][i];
            outputs[3][i] = inputs[2][i];
            outputs[4][i] = p.tone;
        }
        while (const tessaro::slot_event* in = host->next_event()) {
            tessaro::slot_event out = *in;
            if (out.kind == tessaro::slot_event::note_on || out.kind == tessaro::slot_event::note_off)
                out.data1 = out.data1 + 12 > 127 ? out.data1 : out.data1 + 12;
            host->send_event(host->event_offset(), &out);
        }
    }

  private:
    tessaro::host_interface* host;
    program bank[4];
    int current = 0;
    std::string chunk;
    std::wstring text;
};

} // namespace

extern "C" tessaro::plugin_interface* tessaro_main(tessaro::host_interface* host)
{
    return new test_plugin(host);
}

// Also a VST 2 entry: the loader must still take tessaro_main.
extern "C" void* VSTPluginMain(void*)
{
    return nullptr;
}
