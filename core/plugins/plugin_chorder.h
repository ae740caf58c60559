#pragma once
// The built-in "Chorder": turns every incoming note into a chord. Each entry of its
// interval map (key k = interval k - 24 semitones, value = velocity percent) sends
// the note transposed by the interval; everything that is not a note is dropped.
#include "core/plugins/plugin_interface.h"
#include "platform/lock.h"

#include <atomic>
#include <map>
#include <string>

namespace tessaro
{

class instance;

class plugin_chorder : public plugin_interface
{
  public:
    using interval_map = std::map<int, int>;

    plugin_chorder(host_interface* host, instance* application);
    ~plugin_chorder() override;

    const wchar_t* id() override;
    const wchar_t* name() override;
    widget* create_editor() override;
    bool receives_midi() override { return true; }
    bool sends_midi() override { return true; }
    bool uses_chunks() override { return true; }
    int get_chunk(void** data, bool preset) override;
    void set_chunk(void* data, int size, bool preset) override;
    void process(transport_state* transport, float** inputs, float** outputs, int frames) override;

    // The editor's operations (GUI thread; a program recall may also set a chunk on
    // the audio thread). A change of the chord's keys releases the sounding notes
    // at the next block; a new percentage for a key already there does not.
    void choose_chord(int i);
    void set_interval(int key, int percent);
    void remove_interval(int key);
    interval_map intervals() const;
    void request_all_notes_off();
    // Counts the changes of the map; the editor repaints its keyboard when it moves.
    unsigned map_serial() const { return serial.load(std::memory_order_acquire); }
    widget* editor_page() const { return editor; }

  private:
    void replace_map(interval_map map);

    host_interface* host;
    instance* application;
    widget* editor = nullptr;
    std::string chunk_buffer;

    // The map the editor and chunks change. The audio thread only tries this lock
    // and plays its own copy of the map meanwhile, so it never waits for the GUI.
    mutable lock map_lock;
    interval_map current_map;
    std::atomic<bool> map_dirty{true};
    std::atomic<unsigned> serial{0};

    // The audio thread's copy: only keys that can reach a note 0..127 from some
    // note 0..127 (intervals -127..127), so a fixed array holds them all.
    struct entry {
        int key, percent;
    };
    static constexpr int key_low = 24 - 127, key_high = 24 + 127;
    entry playing[key_high - key_low + 1] = {};
    int playing_count = 0;
    bool release_on_install = false;

    int hanging[16][128] = {};
    std::atomic<bool> all_notes_off{false};
};

} // namespace tessaro
