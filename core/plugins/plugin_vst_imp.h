#pragma once
// The state of a hosted VST 2 effect and the host side of the VST 2 interface.
#include "core/plugins/slot_event.h"
#include "core/plugins/vst2.h"
#include "core/plugins/vst_program_names.h"
#include "platform/geometry.h"
#include "platform/lock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaro
{

class host_interface;
class instance;
class plugin_vst;
class plugin_vst_environment;
struct write_result;
class shared_library;

class plugin_vst_imp
{
  public:
    // Keeps the effect's own slot out of its blocks while the effect is given a bank or switched
    // through its programs on another thread (names read, a bank saved or loaded): the adapter's
    // lock, which a block of the slot holds while it reaches the effect (its events, its recalls
    // and its processing). The hold waits for such a block to end; the slot's blocks meanwhile are
    // silent and leave their events to the first block after it. The rest of the project plays on.
    class effect_hold
    {
      public:
        explicit effect_hold(plugin_vst_imp& imp) : held(imp.processing) {}

      private:
        lock_scope held;
    };

    struct pin {
        std::wstring name;
        int channels = 2;
    };

    plugin_vst_imp(plugin_vst* owner, host_interface* host, instance* application);
    // Closes an open effect under the lock. The library stays loaded: the loader
    // unloads it afterwards.
    ~plugin_vst_imp();
    plugin_vst_imp(const plugin_vst_imp&) = delete;
    plugin_vst_imp& operator=(const plugin_vst_imp&) = delete;

    // GUI thread. Finds the effect through the library's entry, checks it and opens
    // it; false when any step fails (the caller then deletes the adapter).
    bool open(const std::wstring& path, shared_library* library);

    // The effect's dispatcher inside a catch-all frame: 0 without an effect or when
    // the effect throws (which sets failed).
    vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f);
    float get_parameter(int n);
    void set_parameter(int n, float value);

    std::wstring current_program_name();
    // Renames the current program; its kept name follows.
    void set_program_name(const std::wstring& name);
    // effSetProgramName alone.
    void write_program_name(const std::wstring& name);
    size editor_size();

    // GUI thread, from the track's idle pass and the GUI tick: effIdle while the
    // effect asked for idle time, and room for larger event blocks when a block
    // had more events than the adapter held.
    void idle();
    // GUI thread: offers the audio thread room for as many events as the busiest
    // block so far wanted (it takes the room at its next block), and frees the
    // room it gave back.
    void grow_events();
    // Events the effect can take in one block.
    int event_room() const { return room.load(std::memory_order_relaxed); }

    // Audio thread: one block (the body of plugin_vst::process). It only tries the
    // lock: while the GUI thread holds it, the effect is skipped, its outputs are
    // silent and the block's events wait for the next block.
    void process(float** inputs, float** outputs, int frames);

    // Preset (.fxp) and bank (.fxb) files; true without touching anything for an
    // empty path or without an effect.
    bool load_preset_file(const std::wstring& path);
    write_result save_preset_file(const std::wstring& path);
    bool load_bank_file(const std::wstring& path);
    write_result save_bank_file(const std::wstring& path);
    // The bytes of a bank file given to the effect; false when they are no bank of it. With
    // names_follow the kept program names follow the new bank.
    bool apply_bank(const std::string& bytes, bool names_follow);

    // Whether this thread runs the effect's block now.
    bool on_processing_thread() const;

    // The host callback that every hosted effect receives.
    static vst2::VstIntPtr host_callback(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                         vst2::VstIntPtr value, void* ptr, float opt);

    plugin_vst* owner;
    instance* application;
    host_interface* host;
    shared_library* library = nullptr;
    std::wstring library_path;
    // The library's folder and a separator: the answer to audioMasterGetDirectory.
    std::string plugin_folder;
    vst2::AEffect* effect = nullptr;
    int vst_version = 0;
    std::vector<pin> input_pins;
    std::vector<pin> output_pins;
    std::wstring text;
    lock processing;
    std::atomic<bool> failed{false};
    // Counts the effect's exceptions, so that an operation can tell whether it met one.
    std::atomic<unsigned> fault_count{0};
    std::atomic<bool> needs_idle{false};
    // Names of programs the effect does not name by index.
    vst_program_names program_names;
    vst2::VstTimeInfo time_info{};
    plugin_vst_environment* environment;

  private:
    struct timed_event {
        int offset;
        int order;
        slot_event event;
    };

    // The event storage of the blocks. The audio thread owns the one in use; larger
    // ones are made on the GUI thread and handed over between blocks.
    struct event_storage {
        explicit event_storage(int capacity);
        int capacity;
        // The block sent with effProcessEvents: numEvents, a reserved word and the
        // pointer array, kept in pointer-sized words for alignment.
        std::vector<vst2::VstIntPtr> block;
        std::vector<vst2::VstMidiEvent> midi;
        // What the effect sent during the current block, delivered after it.
        std::vector<timed_event> from_effect;
        // Events for the effect that did not fit into a block (or came while the
        // lock was held): they go first, at the start of the next block.
        std::vector<slot_event> carried;
    };

    void build_pins(std::vector<pin>& pins, int count, vst2::VstInt32 opcode, const wchar_t* default_name);
    void take_offered_storage();
    void carry_waiting_events();
    void send_events_to_effect();
    void receive_events(const vst2::VstEvents* events);
    void deliver_events(int frames);
    void want_events(int count);
    vst2::VstIntPtr answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                           float opt);
    void note_fault();

    std::unique_ptr<event_storage> storage;
    std::atomic<event_storage*> offered{nullptr};
    std::atomic<event_storage*> given_back{nullptr};
    std::atomic<int> room{0};
    int from_effect_order = 0;
    // Events sent from other threads; the audio thread only tries its mutex, and only while the
    // flag (set and cleared under it) says some wait.
    std::mutex foreign_mutex;
    std::vector<timed_event> from_other_threads;
    std::atomic<bool> foreign_waiting{false};
    // The most events a block wanted to carry; room grows to it outside the block.
    std::atomic<int> events_wanted{0};
    std::atomic<std::thread::id> processing_thread{};
    int block_frames = 0;
};

} // namespace tessaro
