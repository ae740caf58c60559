#pragma once
// What the test VST 2 plug-ins record and how the tests steer them. A test reaches
// an instance's state through effVendorSpecific with index state_request; that
// request is the one opcode the plug-ins leave out of their log.
#include "core/plugins/vst2.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace test_vst
{

constexpr vst2::VstInt32 state_request = vst2::make_magic('T', 's', 't', 'S');
constexpr vst2::VstInt32 instrument_id = vst2::make_magic('T', 's', 'I', 'n');
constexpr vst2::VstInt32 effect_id = vst2::make_magic('T', 's', 'F', 'x');
constexpr int plugin_version = 1234;

struct dispatched {
    int opcode;
    int index;
    vst2::VstIntPtr value;
    float opt;
};

struct midi {
    int type;
    int byte_size;
    int delta;
    unsigned char data[4];
};

struct state {
    vst2::audioMasterCallback host = nullptr;
    vst2::AEffect* effect = nullptr;

    // Hosts call the dispatcher from their GUI and audio threads alike.
    std::mutex log_mutex;
    std::vector<dispatched> log;
    // One entry per effProcessEvents call: the events it carried.
    std::vector<std::vector<midi>> event_blocks;
    int process_calls = 0;           // accumulating process
    int process_replacing_calls = 0; // replacing process

    // Asked of the host while the entry ran (no adapter known yet) and on effOpen.
    vst2::VstIntPtr version_in_main = -1;
    vst2::VstIntPtr directory_in_main = -1;
    vst2::VstIntPtr version_on_open = -1;
    std::string directory_on_open;
    std::string vendor_on_open;
    std::string product_on_open;

    // Sent to the host with audioMasterProcessEvents during the next process call.
    std::vector<midi> to_send;
    // Runs inside the next process calls, for host calls a test wants made there.
    std::function<void(vst2::AEffect*, vst2::audioMasterCallback)> during_process;
    // Every process call asks for the time and keeps the answer here.
    vst2::VstTimeInfo last_time{};
    bool got_time = false;

    // A C++ exception leaves the dispatcher on this opcode (-1: never).
    int throw_on_opcode = -1;
    bool throw_in_get_parameter = false;
    // The effect writes this many bytes into the program-name buffer (0: its name).
    int program_name_overrun = 0;
    // The length of the last name handed to effSetProgramName, read up to its zero byte.
    std::size_t program_name_given = 0;
    // effSetProgram reloads the program as it was made, losing live edits, as some effects do.
    bool reload_on_select = false;
    // Runs once a program switch has taken effect (with the program switched to), outside the
    // log's lock: a test acts there at the moment of a switch.
    std::function<void(int)> on_program_switch;
    // The instrument names its programs by index (effGetProgramNameIndexed); the effect never does.
    // An instrument without them that reloads on select behaves as amsynth does (TEST_VST_LIKE_AMSYNTH);
    // TEST_VST_UNINDEXED_NAMES takes the names away alone.
    bool indexed_names = true;
    // The instrument sounds on for this many frames after its last note ends, as a synth's release
    // does; a restart (effMainsChanged) silences it.
    int release_frames = 0;
    // Chunks handed to effSetChunk, read up to their zero byte as some effects do:
    // each entry says whether the byte after the chunk was that zero.
    std::vector<bool> chunks_terminated;

    // The editor (instrument only): its rectangle, what the host did with it and requests the
    // test makes through it at the next effEditIdle.
    vst2::ERect editor_rect{10, 20, 210, 320};
    // The rectangle is reported only once the editor has had its first idle call.
    bool size_known_after_idle = false;
    bool editor_is_open = false;
    int editor_opens = 0;
    int editor_closes = 0;
    int editor_idles = 0;
    std::uintptr_t editor_parent = 0;
    // Whether the parent window existed on the server when effEditOpen ran.
    bool parent_known_on_open = false;
    // At the next idle: ask the host for this size (audioMasterSizeWindow), or change the
    // rectangle without telling the host; 0 x 0 for none.
    int request_width = 0, request_height = 0;
    int grow_width = 0, grow_height = 0;
    // At the next idle: send the parent the window manager's close message.
    bool send_wm_close = false;
};

} // namespace test_vst
