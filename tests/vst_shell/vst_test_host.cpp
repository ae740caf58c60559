// A small VST 2 host of the project's own, built from the project's interface header: it loads a
// plug-in library, checks what the plug-in announces and drives it block by block. Each command
// prints what failed and exits with 1; 0 when every check held.
#include "core/plugins/vst2.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vst2;

namespace
{

int failures = 0;

#define CHECK(cond, ...)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::printf("FAILED %s: ", #cond);                                                               \
            std::printf(__VA_ARGS__);                                                                        \
            std::printf("\n");                                                                               \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

VstTimeInfo host_time{};
// audioMasterSizeWindow requests: width, height.
std::vector<std::pair<int, int>> size_requests;

// The MIDI the plug-in sent through audioMasterProcessEvents, at its frame counted from the first
// block (block_start is the running block's first frame).
struct sent_event {
    long frame;
    int status, data1, data2;
};
std::vector<sent_event> sent;
long block_start = 0;

VstIntPtr host_callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    switch (opcode) {
    case audioMasterProcessEvents:
        if (auto* list = static_cast<VstEvents*>(ptr))
            for (int i = 0; i < list->numEvents; ++i) {
                const VstEvent* ev = list->events[i];
                if (!ev || ev->type != kVstMidiType)
                    continue;
                const auto* m = reinterpret_cast<const VstMidiEvent*>(ev);
                sent.push_back({block_start + m->deltaFrames, static_cast<unsigned char>(m->midiData[0]),
                                m->midiData[1], m->midiData[2]});
            }
        return 1;
    case audioMasterSizeWindow:
        size_requests.emplace_back(index, int(value));
        return 1;
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&host_time);
    case audioMasterWantMidi:
        return 1;
    default:
        return 0;
    }
}

// The threads of this process now.
int thread_count()
{
    int count = 0;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        ++count;
    return count;
}

void* open_library(const char* path)
{
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        std::printf("FAILED dlopen: %s\n", dlerror());
    return lib;
}

AEffect* create(void* lib, const char* entry)
{
    auto main_proc = reinterpret_cast<VstPluginMainProc>(dlsym(lib, entry));
    if (!main_proc) {
        std::printf("FAILED no entry %s\n", entry);
        return nullptr;
    }
    AEffect* e = main_proc(host_callback);
    if (e && e->magic != kEffectMagic) {
        std::printf("FAILED magic %x\n", unsigned(e->magic));
        return nullptr;
    }
    return e;
}

VstIntPtr call(AEffect* e, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

void start(AEffect* e, int block)
{
    call(e, effOpen);
    call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(e, effSetBlockSize, 0, block);
    call(e, effMainsChanged, 0, 1);
}

void release(AEffect* e)
{
    call(e, effMainsChanged, 0, 0);
    call(e, effClose);
}

// One event list of up to eight MIDI events.
struct event_list {
    VstInt32 count = 0;
    VstIntPtr reserved = 0;
    VstEvent* pointers[8] = {};
    VstMidiEvent events[8] = {};

    void add(int frame, int status, int data1, int data2)
    {
        VstMidiEvent& m = events[count];
        m = VstMidiEvent{};
        m.type = kVstMidiType;
        m.byteSize = sizeof(VstMidiEvent);
        m.deltaFrames = frame;
        m.midiData[0] = char(status);
        m.midiData[1] = char(data1);
        m.midiData[2] = char(data2);
        pointers[count] = reinterpret_cast<VstEvent*>(&m);
        ++count;
    }
    void send(AEffect* e)
    {
        call(e, effProcessEvents, 0, 0, this);
        count = 0;
    }
};

// The host's buffers: channels × block frames, inputs and outputs separate or the same.
struct buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> in_ptr, out_ptr;
    buffers(int channels_in, int channels_out, int frames, bool in_place)
        : in(channels_in, std::vector<float>(frames)), out(channels_out, std::vector<float>(frames))
    {
        for (auto& c : in)
            in_ptr.push_back(c.data());
        for (auto& c : out)
            out_ptr.push_back(c.data());
        if (in_place)
            for (int c = 0; c < channels_in && c < channels_out; ++c)
                out_ptr[c] = in_ptr[c];
    }
    float* output(int c) { return out_ptr[c]; }
};

bool is_silent(const float* x, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

int cmd_check(const char* path, const char* entry, bool fx)
{
    void* lib = open_library(path);
    if (!lib)
        return 1;
    AEffect* e = create(lib, entry);
    CHECK(e, "entry %s", entry);
    if (!e)
        return 1;
    CHECK(((e->flags & effFlagsIsSynth) != 0) == !fx, "flags %x", unsigned(e->flags));
    // Hosts refuse a plug-in without processReplacing, effect or instrument.
    CHECK((e->flags & effFlagsCanReplacing) != 0 && e->processReplacing, "flags %x", unsigned(e->flags));
    CHECK((e->flags & effFlagsProgramChunks) != 0, "flags %x", unsigned(e->flags));
    CHECK(e->uniqueID == make_magic('V', 'M', 'T', fx ? '!' : '1'), "id %x", unsigned(e->uniqueID));
    CHECK(e->numInputs == 16 && e->numOutputs == 16, "pins %d %d", e->numInputs, e->numOutputs);
    CHECK(e->numParams == 128 && e->numPrograms == 1, "params %d", e->numParams);
    CHECK(call(e, effGetPlugCategory) == (fx ? kPlugCategEffect : kPlugCategSynth), "category");
    VstPinProperties pin{};
    CHECK(call(e, effGetInputProperties, 1, 0, &pin) == 1 && std::strcmp(pin.shortLabel, "LR1") == 0,
          "pin 1");
    CHECK(call(e, effGetOutputProperties, 15, 0, &pin) == 1 && std::strcmp(pin.shortLabel, "LR8") == 0,
          "pin 15");
    CHECK(call(e, effGetInputProperties, 16, 0, &pin) == 0, "pin 16");
    const char* yes[] = {"receiveVstMidiEvent", "sendVstMidiEvent", "receiveVstTimeInfo",
                         "plugAsChannelInsert", "plugAsSend"};
    for (const char* t : yes)
        CHECK(call(e, effCanDo, 0, 0, const_cast<char*>(t)) == 1, "%s", t);
    for (const char* t : {"receiveVstMidiEvents", "offline", "receiveVstMidiEven"})
        CHECK(call(e, effCanDo, 0, 0, const_cast<char*>(t)) == -1, "%s", t);
    char name[kVstMaxEffectNameLen] = {};
    call(e, effGetEffectName, 0, 0, name);
    CHECK(std::strcmp(name, fx ? "Tessaro FX" : "Tessaro") == 0, "name %s", name);
    // Parameter names fit the host's 8-byte buffer and tell the parameters apart.
    std::set<std::string> names;
    for (int i = 0; i < e->numParams; ++i) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        call(e, effGetParamName, i, 0, text);
        CHECK(std::memchr(text, 0, kVstMaxParamStrLen) != nullptr, "parameter %d name not terminated", i);
        names.insert(text);
    }
    CHECK(int(names.size()) == e->numParams, "%zu distinct parameter names of %d", names.size(),
          e->numParams);
    // What a host's scanner stores about the plug-in.
    const VstInt32 id = e->uniqueID;
    std::printf("scan id=%c%c%c%c category=%d inputs=%d outputs=%d midi-in=%d midi-out=%d editor=%d "
                "replacing=%d chunks=%d synth=%d\n",
                char(id >> 24), char(id >> 16), char(id >> 8), char(id), int(call(e, effGetPlugCategory)),
                e->numInputs, e->numOutputs,
                int(call(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"))),
                int(call(e, effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent"))),
                (e->flags & effFlagsHasEditor) != 0, (e->flags & effFlagsCanReplacing) != 0,
                (e->flags & effFlagsProgramChunks) != 0, (e->flags & effFlagsIsSynth) != 0);
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

// Whether a file of that path is mapped into this process.
bool is_mapped(const char* path)
{
    char* wanted = realpath(path, nullptr);
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    bool found = false;
    char line[4096];
    while (maps && wanted && std::fgets(line, sizeof line, maps))
        found = found || std::strstr(line, wanted) != nullptr;
    if (maps)
        std::fclose(maps);
    std::free(wanted);
    return found;
}

// Loads songlist entry 0 by a program change on channel 16 and waits until the output shows it:
// sound on the first output, or what `shows` asks for after a block.
bool wait_for_song(AEffect* e, buffers& b, int block, const std::function<void()>& feed,
                   const std::function<bool()>& shows = {})
{
    event_list ev;
    ev.add(0, 0xCF, 0, 0);
    ev.send(e);
    for (int i = 0; i < 2000; ++i) {
        feed();
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        if (shows ? shows() : !is_silent(b.output(0), block))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Loads the instrument's song, each block playing a short note until it sounds, then runs blocks
// until the instrument has fallen silent again.
void load_instrument_song(AEffect* e, buffers& b, int block)
{
    event_list ev;
    auto feed = [&] {
        ev.add(0, 0x90, 60, 100);
        ev.add(block - 1, 0x80, 60, 0);
        ev.send(e);
    };
    CHECK(wait_for_song(e, b, block, feed), "the project with the instrument was not loaded");
    int quiet = 0;
    for (int i = 0; i < 4000 && quiet < 20; ++i) {
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        quiet = is_silent(b.output(0), block) && is_silent(b.output(1), block) ? quiet + 1 : 0;
    }
    CHECK(quiet >= 20, "the instrument did not fall silent");
}

// Fills the first two inputs with the next block of a steady sine, block after block.
auto sine_feed(buffers& b, int block)
{
    return [&b, block, t = 0L]() mutable {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                b.in[c][i] = float(0.5 * std::sin(0.01 * double(t + i)));
        t += block;
    };
}

int cmd_gain(const char* path, bool in_place, double ratio)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!e)
        return 1;
    const int block = 256;
    start(e, block);
    buffers b(e->numInputs, e->numOutputs, block, in_place);
    auto feed = sine_feed(b, block);
    // A fresh effect already passes its input unchanged: the song is there once its gain level
    // comes out, its smoothing at rest.
    const double tolerance = 1e-4;
    // The input of the last block, kept: in place, the output overwrites it.
    std::vector<float> sent;
    auto feed_and_keep = [&] {
        feed();
        sent.assign(b.in[0].begin(), b.in[0].end());
    };
    auto deviation = [&] {
        double d = 0.0;
        for (int i = 0; i < block; ++i)
            d = std::max(d, std::fabs(double(b.output(0)[i]) - ratio * sent[std::size_t(i)]));
        return d;
    };
    CHECK(wait_for_song(e, b, block, feed_and_keep, [&] { return deviation() < tolerance; }),
          "the project with the gain was not loaded: output %g for input %g", double(b.output(0)[block - 1]),
          double(sent[std::size_t(block - 1)]));
    double worst = 0.0;
    for (int n = 0; n < 1000; ++n) {
        feed_and_keep();
        e->process(e, b.in_ptr.data(), b.out_ptr.data(), block);
        worst = std::max(worst, deviation());
    }
    CHECK(worst < tolerance, "largest deviation from the expected level %g", worst);
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

int cmd_kars(const char* path)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "main") : nullptr;
    if (!e)
        return 1;
    const int block = 256;
    start(e, block);
    buffers b(e->numInputs, e->numOutputs, block, false);
    load_instrument_song(e, b, block);
    event_list ev;
    ev.add(100, 0x90, 64, 110);
    ev.send(e);
    e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
    int first = -1;
    for (int i = 0; i < block && first < 0; ++i)
        if (b.output(0)[i] != 0.0f || b.output(1)[i] != 0.0f)
            first = i;
    CHECK(first >= 100 && first < 110, "the note started at frame %d, sent at 100", first);
    int sounding = 0;
    for (int n = 0; n < 1000; ++n) {
        if (n % 100 == 0) {
            ev.add(n % 7, 0x90, 48 + n / 100, 100);
            ev.send(e);
        }
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        sounding += is_silent(b.output(0), block) ? 0 : 1;
    }
    CHECK(sounding > 500, "only %d of 1000 blocks sounded", sounding);
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

// A fresh instance given a 0.5 tone on its first input pair: "pass" expects the tone unchanged on
// output pair 1 and silence elsewhere, "silent" silence everywhere. Host blocks of the given size,
// with the announced size.
int cmd_thru(const char* path, bool pass, int announced, int block)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!e)
        return 1;
    start(e, announced);
    buffers b(e->numInputs, e->numOutputs, block, false);
    double worst = 0.0, elsewhere = 0.0;
    for (int n = 0; n < 200; ++n) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                b.in[c][i] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(n * block + i) / 48000.0 + c));
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < block; ++i) {
                const double x = b.output(c)[i];
                if (c < 2)
                    worst = std::max(worst, std::fabs(x - (pass ? b.in[c][i] : 0.0)));
                else
                    elsewhere = std::max(elsewhere, std::fabs(x));
            }
    }
    CHECK(worst < 1e-6, "output pair 1 differs from the expected by up to %g", worst);
    CHECK(elsewhere == 0.0, "the other outputs carry up to %g", elsewhere);
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

// A host that hands its output buffers over holding whatever it left in them: before every call
// each output is filled with a value no silent plug-in gives, inputs stay silent and no MIDI
// comes, so every frame of every output must come back 0 (processReplacing and process in turn).
// "synth": the instrument project is loaded first; then, with a note now and then and the outputs
// filled with a value far above the synth's level, output pair 1 carries only the synth and the
// other outputs stay 0. Host blocks of the given size, with the announced size. Prints
// "fill blocks=<n> leaked=<blocks>".
int cmd_fill(const char* path, bool synth, int announced, int block)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!e)
        return 1;
    start(e, announced);
    buffers b(e->numInputs, e->numOutputs, block, false);
    event_list ev;
    if (synth)
        load_instrument_song(e, b, block);
    auto fill = [&](float value) {
        for (int c = 0; c < e->numOutputs; ++c)
            std::fill(b.output(c), b.output(c) + block, value);
    };
    // Blocks longer than announced come between blocks of the announced size, as a host's do
    // around a loop's end: every third block has the announced size.
    auto frames_of = [&](int n) { return n % 3 == 2 ? std::min(announced, block) : block; };
    auto run = [&](int n) {
        if (n % 2)
            e->process(e, b.in_ptr.data(), b.out_ptr.data(), frames_of(n));
        else
            e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), frames_of(n));
    };
    const int blocks = 200;
    int leaked = 0, first_channel = -1, first_frame = -1;
    for (int n = 0; n < blocks; ++n) {
        fill(0.25f);
        run(n);
        bool leaks = false;
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < frames_of(n); ++i)
                if (b.output(c)[i] != 0.0f && !leaks) {
                    leaks = true;
                    first_channel = c;
                    first_frame = i;
                }
        leaked += leaks ? 1 : 0;
    }
    CHECK(leaked == 0, "%d of %d silent blocks carry the host's samples (first at output %d, frame %d)",
          leaked, blocks, first_channel + 1, first_frame);
    std::printf("fill blocks=%d leaked=%d\n", blocks, leaked);
    if (synth) {
        const float far = 64.0f;
        int sounding = 0, loud = 0, elsewhere = 0;
        for (int n = 0; n < blocks; ++n) {
            if (n % 20 == 0)
                ev.add(n % 7, 0x90, 48 + n / 20, 100);
            if (n % 20 == 10)
                ev.add(0, 0x80, 48 + n / 20, 0);
            if (ev.count)
                ev.send(e);
            fill(far);
            run(n);
            bool sounds = false, too_loud = false, other = false;
            for (int c = 0; c < e->numOutputs; ++c)
                for (int i = 0; i < frames_of(n); ++i) {
                    const float x = b.output(c)[i];
                    if (c < 2) {
                        sounds = sounds || x != 0.0f;
                        too_loud = too_loud || !(std::fabs(x) < far / 8);
                    } else {
                        other = other || x != 0.0f;
                    }
                }
            sounding += sounds ? 1 : 0;
            loud += too_loud ? 1 : 0;
            elsewhere += other ? 1 : 0;
        }
        CHECK(sounding > blocks / 4, "only %d of %d blocks sounded", sounding, blocks);
        CHECK(loud == 0, "%d of %d blocks of output pair 1 carry the host's samples", loud, blocks);
        CHECK(elsewhere == 0, "%d of %d blocks of outputs 3 to %d carry the host's samples", elsewhere,
              blocks, e->numOutputs);
        std::printf("fill playing=%d loud=%d elsewhere=%d\n", sounding, loud, elsewhere);
    }
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

// The clip project: once loaded by a program change, its 64 notes reach this host through
// audioMasterProcessEvents, one every 60 ticks (1500 frames at 120 BPM and 48 kHz, within the
// engine's tick of 25 frames), each at its frame, with host blocks of the given size and 256
// announced. Prints the notes' frames from the first one.
int cmd_midi_out(const char* path, int block)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!e)
        return 1;
    start(e, 256);
    buffers b(e->numInputs, e->numOutputs, block, false);
    event_list ev;
    ev.add(0, 0xCF, 0, 0);
    ev.send(e);
    auto run = [&] {
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        block_start += block;
    };
    for (int i = 0; i < 2000 && sent.empty(); ++i) {
        run();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CHECK(!sent.empty(), "nothing reached the host");
    // Two bars more: one whole pass of the clip from its first note.
    for (int i = 0; i < 2 * 96000 / block + 2; ++i)
        run();
    release(e);
    dlclose(lib);
    std::vector<sent_event> on;
    for (const sent_event& x : sent)
        if ((x.status & 0xF0) == 0x90 && x.data2 > 0)
            on.push_back(x);
    std::size_t first = 0;
    while (first < on.size() && on[first].data1 != 48)
        ++first;
    CHECK(on.size() >= first + 64, "%zu note-ons, the first pass starts at %zu", on.size(), first);
    if (on.size() < first + 64)
        return 1;
    int wrong = 0;
    for (int i = 0; i < 64; ++i) {
        const sent_event& x = on[first + std::size_t(i)];
        const long expected = on[first].frame + 1500L * i;
        if (x.data1 != 48 + i % 24 || x.data2 != 100 || std::labs(x.frame - expected) > 25) {
            if (++wrong <= 5)
                std::printf("FAILED note %d: key %d velocity %d at frame %ld, expected key %d at %ld\n", i,
                            x.data1, x.data2, x.frame, 48 + i % 24, expected);
        }
    }
    CHECK(wrong == 0, "%d of 64 notes wrong", wrong);
    std::printf("notes");
    for (int i = 0; i < 64; ++i)
        std::printf(" %ld", on[first + std::size_t(i)].frame - on[first].frame);
    std::printf("\n");
    return failures ? 1 : 0;
}

// The instrument project: notes sent at frames 0, 700, 1500 and 2047 of host blocks of 2048 frames,
// with 256 announced, each start sounding at its frame (within the synth's first few frames).
int cmd_split(const char* path)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "main") : nullptr;
    if (!e)
        return 1;
    const int block = 2048;
    start(e, 256);
    buffers b(e->numInputs, e->numOutputs, block, false);
    event_list ev;
    auto feed = [&] {
        ev.add(0, 0x90, 60, 100);
        ev.add(block - 1, 0x80, 60, 0);
        ev.send(e);
    };
    CHECK(wait_for_song(e, b, block, feed), "the project with the instrument was not loaded");
    auto silent = [&] { return is_silent(b.output(0), block) && is_silent(b.output(1), block); };
    for (int frame : {0, 700, 1500, 2047}) {
        int quiet = 0;
        for (int i = 0; i < 1000 && quiet < 4; ++i) {
            e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
            quiet = silent() ? quiet + 1 : 0;
        }
        CHECK(quiet >= 4, "the instrument did not fall silent");
        ev.add(frame, 0x90, 64, 110);
        ev.send(e);
        // The block of the note and the next one, as one run of frames.
        std::vector<float> heard;
        for (int n = 0; n < 2; ++n) {
            e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
            for (int i = 0; i < block; ++i)
                heard.push_back(std::fabs(b.output(0)[i]) + std::fabs(b.output(1)[i]));
            if (n == 0) {
                ev.add(0, 0x80, 64, 0);
                ev.send(e);
            }
        }
        int first = -1;
        for (int i = 0; i < int(heard.size()) && first < 0; ++i)
            if (heard[std::size_t(i)] != 0.0f)
                first = i;
        CHECK(first >= frame && first < frame + 10, "the note sent at frame %d started at frame %d", frame,
              first);
        std::printf("note %d sounds at %d\n", frame, first);
    }
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

// A note at frame 100 of a silent instrument: the frame its sound starts at and its level (RMS of
// 40 blocks of 256 frames). Waits for silence first.
struct heard_note {
    int first = -1;
    double level = 0.0;
};
heard_note play_one_note(AEffect* e, buffers& b)
{
    const int block = 256;
    event_list ev;
    int quiet = 0;
    for (int i = 0; i < 4000 && quiet < 20; ++i) {
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        quiet = is_silent(b.output(0), block) && is_silent(b.output(1), block) ? quiet + 1 : 0;
    }
    heard_note h;
    ev.add(100, 0x90, 64, 110);
    ev.send(e);
    double sum = 0.0;
    for (int n = 0; n < 40; ++n) {
        if (n == 30) {
            ev.add(0, 0x80, 64, 0);
            ev.send(e);
        }
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        for (int i = 0; i < block; ++i) {
            const double l = b.output(0)[i], r = b.output(1)[i];
            if (h.first < 0 && (l != 0.0 || r != 0.0))
                h.first = n * block + i;
            sum += l * l + r * r;
        }
    }
    h.level = std::sqrt(sum / (40.0 * block * 2));
    return h;
}

// The synth's strings start from noise: the level is the mean of four notes.
heard_note play_note(AEffect* e, buffers& b)
{
    heard_note h = play_one_note(e, b);
    for (int n = 1; n < 4; ++n) {
        const heard_note next = play_one_note(e, b);
        h.first = next.first == h.first ? h.first : -2;
        h.level += next.level;
    }
    h.level /= 4;
    return h;
}

// Sets a chunk; true when the instance took it for loading.
bool set_chunk(AEffect* e, const std::string& bytes)
{
    return call(e, effSetChunk, 0, VstIntPtr(bytes.size()), const_cast<char*>(bytes.data())) == 1;
}

std::string get_chunk(AEffect* e)
{
    void* data = nullptr;
    const VstIntPtr size = call(e, effGetChunk, 0, 0, &data);
    return data && size > 0 ? std::string(static_cast<const char*>(data), std::size_t(size)) : std::string();
}

// The plug-in's log, in the data folder its configuration names ("path=" in
// $XDG_CONFIG_HOME/Vandelmoor/Tessaro.conf).
std::string plugin_log()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::ifstream conf(std::string(config ? config : ".") + "/Vandelmoor/Tessaro.conf");
    std::string line, folder;
    while (std::getline(conf, line))
        if (line.rfind("path=", 0) == 0)
            folder = line.substr(5);
    std::ifstream log(folder + "/Logs/plugin_vst.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(log), {});
}

// How many session chunks the instances have not loaded so far, as their log tells.
std::size_t refusals()
{
    const std::string log = plugin_log(),
                      told = "Session: The project in the host's session could not be loaded";
    std::size_t n = 0;
    for (auto at = log.find(told); at != std::string::npos; at = log.find(told, at + 1))
        ++n;
    return n;
}

// Sets a chunk that does not load and runs blocks until the instance has refused it, then on with
// the host playing, its position moving: true when the session then still holds the bytes given,
// not the instance's rack, which nothing changed.
bool session_kept(AEffect* e, buffers& b, int block, const std::string& given)
{
    const std::size_t before = refusals();
    if (!set_chunk(e, given))
        return false;
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        refused = refusals() > before;
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!refused)
        return false;
    const VstTimeInfo before_time = host_time;
    host_time.sampleRate = 48000.0;
    host_time.tempo = 120.0;
    host_time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
    for (int i = 0; i < 100; ++i) {
        host_time.ppqPos += 0.25;
        host_time.samplePos += block;
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
    }
    host_time = before_time;
    return get_chunk(e) == given;
}

// Runs blocks, each with a short note, until the instrument sounds.
bool wait_for_sound(AEffect* e, buffers& b)
{
    event_list ev;
    for (int i = 0; i < 2000; ++i) {
        ev.add(0, 0x90, 60, 100);
        ev.add(255, 0x80, 60, 0);
        ev.send(e);
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), 256);
        if (!is_silent(b.output(0), 256))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The host's session: the rack of an instance with the instrument project (loaded by a program
// change) goes into a chunk, which a fresh instance loads and plays with: the same note, from the
// same frame, at the same level. A fresh instance's own chunk (an empty rack) stays its own through
// the same round trip. Then an empty, a truncated and a huge chunk leave the loaded rack as it was.
int cmd_chunk(const char* path)
{
    void* lib = open_library(path);
    if (!lib)
        return 1;
    const int block = 256;
    AEffect* a = create(lib, "VSTPluginMain");
    AEffect* c = create(lib, "VSTPluginMain");
    if (!a || !c)
        return 1;
    start(a, block);
    start(c, block);
    buffers ba(a->numInputs, a->numOutputs, block, false), bc(c->numInputs, c->numOutputs, block, false);
    event_list ev;
    auto feed = [&] {
        ev.add(0, 0x90, 60, 100);
        ev.add(block - 1, 0x80, 60, 0);
        ev.send(a);
    };
    CHECK(wait_for_song(a, ba, block, feed), "the project with the instrument was not loaded");
    const heard_note reference = play_note(a, ba);
    CHECK(reference.first >= 100 && reference.first < 110 && reference.level > 1e-3, "the original: %d, %g",
          reference.first, reference.level);
    const std::string rack = get_chunk(a), empty_rack = get_chunk(c);
    CHECK(rack.size() > 1000 && rack != empty_rack, "chunks of %zu and %zu bytes", rack.size(),
          empty_rack.size());
    release(a);
    release(c);

    // The host's session is opened again: two fresh instances get their chunks.
    a = create(lib, "VSTPluginMain");
    c = create(lib, "VSTPluginMain");
    if (!a || !c)
        return 1;
    start(a, block);
    start(c, block);
    CHECK(set_chunk(a, rack) && set_chunk(c, empty_rack), "a chunk was refused");
    // Until it is loaded, the session keeps the chunk given.
    CHECK(get_chunk(a) == rack, "the chunk handed back differs from the one set");
    CHECK(wait_for_sound(a, ba), "the chunk with the instrument was not loaded");
    const heard_note again = play_note(a, ba);
    CHECK(again.first == reference.first, "the note starts at frame %d, before at %d", again.first,
          reference.first);
    CHECK(std::fabs(again.level - reference.level) < 0.25 * reference.level,
          "the note's level is %g, before %g", again.level, reference.level);
    const heard_note other = play_note(c, bc);
    CHECK(other.first < 0, "the instance with the empty rack sounds from frame %d", other.first);
    std::printf("chunk bytes=%zu level=%g again=%g\n", rack.size(), reference.level, again.level);

    // Chunks that do not load: nothing changes.
    const std::string truncated = rack.substr(0, rack.size() / 2);
    std::string huge = rack;
    huge.resize(100u << 20, ' ');
    CHECK(!set_chunk(a, std::string()), "the empty chunk was taken");
    CHECK(!set_chunk(a, huge), "the 100 MB chunk was taken");
    CHECK(session_kept(a, ba, block, truncated),
          "the session gave the rack in place of the truncated chunk it held");
    const heard_note after = play_note(a, ba);
    CHECK(after.first == reference.first && std::fabs(after.level - reference.level) < 0.25 * reference.level,
          "after the bad chunks the note starts at %d with level %g", after.first, after.level);
    release(a);
    release(c);
    dlclose(lib);
    return failures ? 1 : 0;
}

// The host's session holds a chunk an instance does not load, a newer version's project and a
// damaged one (each made from the rack of an instance with the gain project): a fresh instance hands
// back those same bytes while the host plays on, and its own rack once that is changed (the song of
// a program change loaded into it). "refused <kind> bytes=<n> rack=<n>".
int cmd_refused(const char* path)
{
    void* lib = open_library(path);
    AEffect* a = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!a)
        return 1;
    const int block = 256;
    start(a, block);
    buffers ba(a->numInputs, a->numOutputs, block, false);
    CHECK(wait_for_song(a, ba, block, sine_feed(ba, block)), "the project with the gain was not loaded");
    const std::string rack = get_chunk(a);
    release(a);
    const std::size_t version = rack.find("archive 3 0 27 ");
    CHECK(rack.size() > 1000 && version != std::string::npos, "a chunk of %zu bytes", rack.size());
    if (failures)
        return 1;
    std::string newer = rack;
    newer.replace(version, 15, "archive 3 0 28 ");
    const std::pair<const char*, std::string> given[] = {{"newer", newer},
                                                         {"damaged", rack.substr(0, rack.size() * 2 / 3)}};
    for (const auto& [kind, bytes] : given) {
        AEffect* e = create(lib, "VSTPluginMain");
        if (!e)
            return 1;
        start(e, block);
        buffers b(e->numInputs, e->numOutputs, block, false);
        CHECK(session_kept(e, b, block, bytes), "the session gave the rack in place of the %s chunk it held",
              kind);
        CHECK(wait_for_song(e, b, block, sine_feed(b, block)), "the song was not loaded after the %s chunk",
              kind);
        const std::string changed = get_chunk(e);
        CHECK(changed != bytes && changed.compare(0, version, rack, 0, version) == 0,
              "after the song the session holds %zu bytes, not the rack", changed.size());
        std::printf("refused %s bytes=%zu rack=%zu\n", kind, bytes.size(), changed.size());
        release(e);
    }
    dlclose(lib);
    return failures ? 1 : 0;
}

// The host saves its session on a timer while it plays: with the gain project loaded (the
// instrument, whose fresh project is silent, tells when it is), a second thread takes the chunk
// every 10 ms while blocks of the given size run at the pace of 48 kHz for
// the given seconds, a sine at the input, and on until the saver has taken 10 chunks a second of
// that time (a slow build takes longer per chunk). No block may come out silent,
// and the rack, which nothing changes meanwhile, gives the same bytes every time. "saves blocks=<n>
// silent=<n> chunks=<n>".
int cmd_saves(const char* path, int block, int seconds)
{
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!e)
        return 1;
    start(e, block);
    buffers b(e->numInputs, e->numOutputs, block, false);
    auto feed = sine_feed(b, block);
    CHECK(wait_for_song(e, b, block, feed), "the project with the gain was not loaded");
    const std::string first = get_chunk(e);
    CHECK(first.size() > 1000, "a chunk of %zu bytes", first.size());
    std::atomic<bool> playing{true};
    std::atomic<int> chunks{0};
    int differing = 0;
    std::thread saver([&] {
        auto next = std::chrono::steady_clock::now();
        while (playing.load()) {
            differing += get_chunk(e) != first ? 1 : 0;
            ++chunks;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    const long least = long(seconds) * 48000 / block, most = 20 * least;
    const int wanted = seconds * 10;
    const auto began = std::chrono::steady_clock::now();
    int silent = 0;
    long total = 0;
    for (long n = 0; n < most && (n < least || chunks.load() < wanted); ++n, ++total) {
        std::this_thread::sleep_until(began + std::chrono::microseconds(n * block * 1000000L / 48000));
        feed();
        e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), block);
        silent += is_silent(b.output(0), block) ? 1 : 0;
    }
    playing = false;
    saver.join();
    CHECK(silent == 0, "%d of %ld blocks were silent while the host saved %d times", silent, total,
          chunks.load());
    CHECK(chunks >= wanted, "only %d chunks were taken in %ld blocks", chunks.load(), total);
    CHECK(differing == 0, "%d of %d chunks of the unchanged rack differ from the first", differing,
          chunks.load());
    std::printf("saves blocks=%ld silent=%d chunks=%d\n", total, silent, chunks.load());
    release(e);
    dlclose(lib);
    return failures ? 1 : 0;
}

// Two instances of one library: the first loads the gain project, the second keeps its new project
// and stays silent; released in the given order.
int cmd_two(const char* path, bool first_released_first, double ratio)
{
    void* lib = open_library(path);
    AEffect* a = lib ? create(lib, "VSTPluginMain") : nullptr;
    AEffect* c = lib ? create(lib, "vst_main") : nullptr;
    if (!a || !c)
        return 1;
    const int block = 128;
    start(a, block);
    start(c, block);
    buffers ba(a->numInputs, a->numOutputs, block, false);
    buffers bc(c->numInputs, c->numOutputs, block, false);
    for (auto* b : {&ba, &bc})
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                b->in[ch][i] = 0.25f;
    CHECK(wait_for_song(a, ba, block, [&] { c->process(c, bc.in_ptr.data(), bc.out_ptr.data(), block); }),
          "the first instance did not load its project");
    for (int n = 0; n < 200; ++n) {
        a->process(a, ba.in_ptr.data(), ba.out_ptr.data(), block);
        c->process(c, bc.in_ptr.data(), bc.out_ptr.data(), block);
    }
    CHECK(std::fabs(ba.output(0)[block - 1] - 0.25 * ratio) < 1e-4, "first instance %g",
          ba.output(0)[block - 1]);
    CHECK(is_silent(bc.output(0), block), "the second instance plays the first one's project");
    if (first_released_first) {
        release(a);
        release(c);
    } else {
        release(c);
        release(a);
    }
    dlclose(lib);
    CHECK(!is_mapped(path), "the library stayed loaded after both instances were released");
    return failures ? 1 : 0;
}

// As a host scanning its plug-ins: construct, ask, release, without a display.
int cmd_scan(const char* path, int count)
{
    unsetenv("DISPLAY");
    for (int i = 0; i < count; ++i) {
        void* lib = open_library(path);
        AEffect* e = lib ? create(lib, i % 2 ? "main" : "VSTPluginMain") : nullptr;
        CHECK(e, "construction %d", i);
        if (!e)
            return 1;
        char text[kVstMaxVendorStrLen] = {};
        call(e, effGetVendorString, 0, 0, text);
        call(e, effGetPlugCategory);
        call(e, effClose);
        dlclose(lib);
        // Nothing keeps the library loaded once the host let it go.
        CHECK(!is_mapped(path), "the library stayed loaded after construction %d", i);
    }
    return failures ? 1 : 0;
}

// The children of a window.
std::vector<Window> children_of(Display* d, Window parent)
{
    Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, parent, &root, &up, &list, &count) && list) {
        out.assign(list, list + count);
        XFree(list);
    }
    return out;
}

// Gives the editors their idle calls, one after the other, and serves this host's own windows for
// a while.
void idle_for(Display* d, std::initializer_list<AEffect*> editors, int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        for (AEffect* e : editors)
            call(e, effEditIdle);
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Opens the editor in the frame and checks its one child window: the size the plug-in reported,
// mapped, with its XEmbed information. Reports "child <id> <width> <height>"; false on a failure.
bool open_editor(Display* d, AEffect* e, Window frame, int width, int height)
{
    CHECK(call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(frame)) == 1, "open");
    idle_for(d, {e}, 300);
    const std::vector<Window> children = children_of(d, frame);
    CHECK(children.size() == 1, "%zu children", children.size());
    if (children.size() != 1)
        return false;
    const Window child = children[0];
    XWindowAttributes a{};
    XGetWindowAttributes(d, child, &a);
    CHECK(a.width == width && a.height == height && a.map_state == IsViewable, "child %d x %d, state %d",
          a.width, a.height, a.map_state);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom info = XInternAtom(d, "_XEMBED_INFO", False);
    const bool has_info = XGetWindowProperty(d, child, info, 0, 2, False, AnyPropertyType, &type, &format,
                                             &count, &after, &data) == Success &&
                          data && count == 2 && (reinterpret_cast<long*>(data)[1] & 1);
    if (data)
        XFree(data);
    CHECK(has_info, "no XEmbed information");
    // The frame was told the size it already has, and nothing else.
    for (const auto& [w, h] : size_requests)
        CHECK(w == width && h == height, "size request %d x %d", w, h);
    std::printf("child %lu %d %d\n", static_cast<unsigned long>(child), width, height);
    std::fflush(stdout);
    return true;
}

// Closes the editor and checks that its window went.
void close_editor(Display* d, AEffect* e, Window frame)
{
    call(e, effEditClose);
    idle_for(d, {e}, 100);
    CHECK(children_of(d, frame).empty(), "the editor's window is still there");
}

// The editor in a window of this host: it opens at the size the plug-in reported as a child of
// the host's window, then idles and runs the commands that arrive on the standard input:
// "pins" reports "pins <inputs> <outputs>" as the host sees them; "again" closes the editor,
// releases the plug-in, creates it again (reporting its pins) and opens its editor again; "hide"
// unmaps the window without closing the editor and reports "hidden <window>", "show" maps it again
// raised, as a desktop's host presents its window, and reports "shown"; "close" closes the editor,
// checks that its window went, reports "closed" and ends; "unload" closes the editor and releases
// the plug-in, reports "released <threads more than before the library>", unloads the library at
// once, as a host may, and reports "unmapped 1" when its file is no longer mapped; then, at the
// next line, it goes on for a second, reports "unloaded" and ends.
int cmd_editor(const char* path)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::printf("FAILED no display\n");
        return 1;
    }
    const int own_threads = thread_count();
    void* lib = open_library(path);
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    if (!e)
        return 1;
    start(e, 256);
    CHECK((e->flags & effFlagsHasEditor) != 0, "flags %x", unsigned(e->flags));
    ERect* r = nullptr;
    CHECK(call(e, effEditGetRect, 0, 0, &r) == 1 && r, "no editor rectangle");
    if (!r)
        return 1;
    const int width = r->right - r->left, height = r->bottom - r->top;
    CHECK(width > 0 && height > 0, "rectangle %d x %d", width, height);
    const Window frame =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    XStoreName(d, frame, "Test host frame");
    XMapWindow(d, frame);
    XSync(d, False);
    if (!open_editor(d, e, frame, width, height))
        return 1;

    char line[64] = {};
    for (;;) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) {
            idle_for(d, {e}, 20);
            continue;
        }
        if (!std::fgets(line, sizeof line, stdin))
            line[0] = 0;
        if (std::strncmp(line, "pins", 4) == 0) {
            std::printf("pins %d %d\n", e->numInputs, e->numOutputs);
            std::fflush(stdout);
        } else if (std::strncmp(line, "hide", 4) == 0) {
            XUnmapWindow(d, frame);
            XSync(d, False);
            std::printf("hidden %lu\n", static_cast<unsigned long>(frame));
            std::fflush(stdout);
        } else if (std::strncmp(line, "show", 4) == 0) {
            XMapRaised(d, frame);
            XSync(d, False);
            std::printf("shown\n");
            std::fflush(stdout);
        } else if (std::strncmp(line, "again", 5) == 0) {
            close_editor(d, e, frame);
            release(e);
            size_requests.clear();
            e = create(lib, "VSTPluginMain");
            if (!e)
                return 1;
            start(e, 256);
            std::printf("pins %d %d\n", e->numInputs, e->numOutputs);
            std::fflush(stdout);
            if (!open_editor(d, e, frame, width, height))
                return 1;
        } else if (std::strncmp(line, "unload", 6) == 0) {
            call(e, effEditClose);
            release(e);
            // Nothing of the library may run once its close has returned: no thread of it is left.
            std::printf("released %d threads\n", thread_count() - own_threads);
            dlclose(lib);
            std::printf("unmapped %d\n", is_mapped(path) ? 0 : 1);
            std::fflush(stdout);
            // The test lets go of what it holds (the programs it started), then the host runs on.
            if (!std::fgets(line, sizeof line, stdin))
                line[0] = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (std::chrono::steady_clock::now() < until) {
                while (XPending(d)) {
                    XEvent event;
                    XNextEvent(d, &event);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::printf("unloaded\n");
            std::fflush(stdout);
            XDestroyWindow(d, frame);
            XCloseDisplay(d);
            return failures ? 1 : 0;
        } else {
            break;
        }
    }
    if (std::strncmp(line, "close", 5) == 0) {
        close_editor(d, e, frame);
        std::printf("closed\n");
        std::fflush(stdout);
    }
    release(e);
    dlclose(lib);
    XDestroyWindow(d, frame);
    XCloseDisplay(d);
    return failures ? 1 : 0;
}

// Two instances of the library in one host, each with its editor in a frame of its own, idled one
// after the other as a host idles its open editors. Reports "child <id> <width> <height>" for each
// editor, then "frames <frame 0> <frame 1>", and runs the commands of the standard input: "set N
// FILE" hands the file to instance N as its session and reports "set N <answer>"; "chunks" reports
// "chunks <hash 0> <hash 1>" of the sessions both hand out; "close" closes both editors and both
// instances, reports "closed" and ends.
int cmd_pair(const char* path)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::printf("FAILED no display\n");
        return 1;
    }
    void* lib = open_library(path);
    AEffect* e[2] = {lib ? create(lib, "VSTPluginMain") : nullptr,
                     lib ? create(lib, "VSTPluginMain") : nullptr};
    if (!e[0] || !e[1])
        return 1;
    Window frames[2] = {};
    for (int i = 0; i < 2; ++i) {
        start(e[i], 256);
        ERect* r = nullptr;
        CHECK(call(e[i], effEditGetRect, 0, 0, &r) == 1 && r, "no editor rectangle");
        if (!r)
            return 1;
        const int width = r->right - r->left, height = r->bottom - r->top;
        // Apart, so that the boxes centred over each stand apart too.
        frames[i] = XCreateSimpleWindow(d, DefaultRootWindow(d), 280 * i, 324 * i, unsigned(width),
                                        unsigned(height), 0, 0, 0);
        XStoreName(d, frames[i], i ? "Test host frame 1" : "Test host frame 0");
        XMapWindow(d, frames[i]);
        XSync(d, False);
        size_requests.clear();
        if (!open_editor(d, e[i], frames[i], width, height))
            return 1;
    }
    std::printf("frames %lu %lu\n", static_cast<unsigned long>(frames[0]),
                static_cast<unsigned long>(frames[1]));
    std::fflush(stdout);
    char line[4096] = {};
    for (;;) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) {
            idle_for(d, {e[0], e[1]}, 20);
            continue;
        }
        if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "close", 5) == 0)
            break;
        int n = -1;
        char file[4000] = {};
        if (std::sscanf(line, "set %d %3999s", &n, file) == 2 && (n == 0 || n == 1)) {
            std::string bytes;
            if (std::FILE* f = std::fopen(file, "rb")) {
                char buffer[65536];
                for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                    bytes.append(buffer, got);
                std::fclose(f);
            }
            std::printf("set %d %d\n", n, set_chunk(e[n], bytes) ? 1 : 0);
        } else if (std::strncmp(line, "chunks", 6) == 0) {
            std::printf("chunks %zu %zu\n", std::hash<std::string>()(get_chunk(e[0])),
                        std::hash<std::string>()(get_chunk(e[1])));
        }
        std::fflush(stdout);
    }
    for (int i = 0; i < 2; ++i)
        close_editor(d, e[i], frames[i]);
    std::printf("closed\n");
    std::fflush(stdout);
    for (int i = 0; i < 2; ++i) {
        release(e[i]);
        XDestroyWindow(d, frames[i]);
    }
    dlclose(lib);
    XCloseDisplay(d);
    return failures ? 1 : 0;
}

// As a scanner on a desktop: construct, open and run a block with a display there, and report
// how long the entry took and whether any top-level window appeared. "bare ms=<n> windows=<new>".
int cmd_bare(const char* path)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::printf("FAILED no display\n");
        return 1;
    }
    const std::vector<Window> before = children_of(d, DefaultRootWindow(d));
    // A plug-in waiting for an answer nobody gives ends here.
    alarm(20);
    void* lib = open_library(path);
    const auto t0 = std::chrono::steady_clock::now();
    AEffect* e = lib ? create(lib, "VSTPluginMain") : nullptr;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    if (!e)
        return 1;
    start(e, 256);
    buffers b(e->numInputs, e->numOutputs, 256, false);
    e->processReplacing(e, b.in_ptr.data(), b.out_ptr.data(), 256);
    XSync(d, False);
    std::size_t appeared = 0;
    for (Window w : children_of(d, DefaultRootWindow(d)))
        appeared += std::find(before.begin(), before.end(), w) == before.end() ? 1 : 0;
    std::printf("bare ms=%lld windows=%zu\n", static_cast<long long>(ms), appeared);
    std::fflush(stdout);
    release(e);
    dlclose(lib);
    XCloseDisplay(d);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::printf("usage: vst_test_host check|gain|kars|two|scan|editor|pair library [arguments]\n");
        return 2;
    }
    const std::string cmd = argv[1];
    const char* lib = argv[2];
    auto arg = [&](int n, const char* fallback) { return argc > n ? argv[n] : fallback; };
    if (cmd == "check")
        return cmd_check(lib, arg(3, "VSTPluginMain"), std::atoi(arg(4, "0")) != 0);
    if (cmd == "gain")
        return cmd_gain(lib, std::atoi(arg(3, "0")) != 0, std::atof(arg(4, "1")));
    if (cmd == "kars")
        return cmd_kars(lib);
    if (cmd == "two")
        return cmd_two(lib, std::atoi(arg(3, "1")) != 0, std::atof(arg(4, "1")));
    if (cmd == "editor")
        return cmd_editor(lib);
    if (cmd == "pair")
        return cmd_pair(lib);
    if (cmd == "thru")
        return cmd_thru(lib, std::strcmp(arg(3, "pass"), "pass") == 0, std::atoi(arg(4, "256")),
                        std::atoi(arg(5, "256")));
    if (cmd == "fill")
        return cmd_fill(lib, std::strcmp(arg(3, "fresh"), "synth") == 0, std::atoi(arg(4, "256")),
                        std::atoi(arg(5, "256")));
    if (cmd == "chunk")
        return cmd_chunk(lib);
    if (cmd == "refused")
        return cmd_refused(lib);
    if (cmd == "saves")
        return cmd_saves(lib, std::atoi(arg(3, "64")), std::atoi(arg(4, "10")));
    if (cmd == "split")
        return cmd_split(lib);
    if (cmd == "midi-out")
        return cmd_midi_out(lib, std::atoi(arg(3, "256")));
    if (cmd == "bare")
        return cmd_bare(lib);
    if (cmd == "scan")
        return cmd_scan(lib, std::atoi(arg(3, "50")));
    return 2;
}
