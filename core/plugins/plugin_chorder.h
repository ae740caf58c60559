#pragma once
// The built-in "Chorder": turns every incoming note into a chord. Each entry of its
// interval map (key k = interval k - 24 semitones, value = velocity percent) sends
// the note transposed by the interval; everything that is not a note is dropped.
#include "core/plugins/plugin_interface.h"
#include "platform/lock.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>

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
    // Any thread. On the audio thread (a program recall) it neither allocates nor
    // waits: the chunk is read into fixed storage and plays from the next block.
    void set_chunk(void* data, int size, bool preset) override;
    void process(transport_state* transport, float** inputs, float** outputs, int frames) override;

    // The editor's operations (GUI thread). A change of the chord's keys releases
    // the sounding notes at the next block; a new percentage for a key already
    // there does not. Only keys that can sound (-103 to 151) are kept.
    void choose_chord(int i);
    void set_interval(int key, int percent);
    void remove_interval(int key);
    interval_map intervals() const;
    void request_all_notes_off();
    // Counts the changes of the map; the editor repaints its keyboard when it moves.
    unsigned map_serial() const { return serial.load(std::memory_order_acquire); }
    widget* editor_page() const { return editor; }
    // The editor page made last, owned by whoever shows it; it goes with the chord generator,
    // and tells the chord generator when it goes first.
    void forget_editor(widget* page)
    {
        if (editor == page)
            editor = nullptr;
    }
    instance* get_application() const { return application; }

  private:
    // Only keys that can reach a note 0..127 from some note 0..127 (intervals
    // -127..127), so a fixed table holds every key that can sound.
    static constexpr int key_low = 24 - 127, key_high = 24 + 127, key_span = key_high - key_low + 1;
    struct key_table {
        // Which change made it: of two tables, the later change wins.
        unsigned version = 0;
        bool present[key_span] = {};
        int percent[key_span] = {};
    };
    struct entry {
        int key, percent;
    };

    static bool read_chunk(const char* text, int size, key_table& table);
    static bool newer(unsigned a, unsigned b) { return int(a - b) > 0; }
    // GUI thread: the shared table replaced or changed under the lock.
    void replace_table(key_table& table);
    void changed(bool release);
    // Audio thread.
    void install(const key_table& table);
    // Whether the playing copy is the table's chord.
    bool plays(const key_table& table) const;
    void share_recall();

    host_interface* host;
    instance* application;
    widget* editor = nullptr;
    std::string chunk_buffer;
    // Chunks set on the thread that runs the blocks are program recalls of the audio
    // thread; before the first block, those set on any other thread than the one
    // that made the instance.
    const std::thread::id gui_thread;
    std::atomic<std::thread::id> audio_thread{};

    // The map the editor and chunks change. It is held only to copy fixed tables,
    // and the audio thread only tries it: the table it plays is its own copy.
    mutable lock map_lock;
    key_table shared;
    std::atomic<unsigned> shared_version{0};
    std::atomic<unsigned> versions{0};
    std::atomic<unsigned> serial{0};

    // Audio thread only: the playing copy and a recalled table not yet shared.
    entry playing[key_span] = {};
    int playing_count = 0;
    unsigned playing_version = 0;
    key_table recalled;
    bool recall_unshared = false;
    bool release_on_install = false;

    int hanging[16][128] = {};
    std::atomic<bool> all_notes_off{false};
};

} // namespace tessaro
