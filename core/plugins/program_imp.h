#pragma once
// A stored state of the plug-in in one slot: every parameter value or the plug-in's
// program chunk, or only the slot's 8 automation values, optionally with the slot's
// mixer settings. Each slot owns 129 of them.
#include "core/plugins/parainfo.h"
#include "core/plugins/shared_value.h"
#include "core/plugins/stored_chunk.h"
#include "platform/archive.h"

#include <array>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tessaro
{

class instance;
class plugin_imp;
class plugin_interface;

class program_imp
{
  public:
    // One parameter value: a float for a continuous parameter, an int for a stepped
    // one, none for any other kind.
    struct value_cell {
        int kind = 0;
        float real = 0.0f;
        int integer = 0;
    };

    static std::unique_ptr<program_imp> create(plugin_imp* slot);
    program_imp(instance* owner, plugin_imp* slot);
    ~program_imp();
    program_imp(const program_imp&) = delete;
    program_imp& operator=(const program_imp&) = delete;

    instance* owner;
    plugin_imp* slot;
    plugin_interface* plugin = nullptr;
    const std::vector<parainfo>* parameters = nullptr;
    bool locked = false;
    bool index_only = false;
    bool stored = false;
    // Read by every recall, so that a page may switch them while blocks run.
    shared_value<bool> with_parameters{true};
    shared_value<bool> with_settings{false};
    bool by_index = false;
    std::wstring path;
    std::wstring plugin_stem;
    std::wstring name;
    std::wstring info;
    wide_set keywords;
    std::vector<value_cell> values;
    stored_chunk chunk;
    std::vector<float> automation_values;
    float level = 0.0f, pan = 0.0f, input_b = 0.0f, output_b = 0.0f, input_a = 0.0f;
    bool mute = false, solo = false;
    int vst_program = -1;

    int chunk_size() const { return int(chunk.size()); }

    // Binds to the slot's plug-in and parameter table with zeroed values.
    void bind();
    // Stores the slot's live state; nothing while locked.
    void capture(bool rename);
    // Recalls the stored state into the slot; GUI thread, or the audio thread for a
    // program change or a state recall. It reads what the last store published, so
    // a store on the GUI thread never changes what a running recall reads, and a
    // recall neither waits nor allocates.
    void apply();
    void set_name(const std::wstring& text);
    void set_locked(bool on);
    void reset();

    // The extension of this slot's program files: the safe stem of the slot's plug-in. The file
    // dialogs filter on it, so it must be exactly what saving appends.
    // The extension program files of a plug-in carry: its library's stem made safe.
    static std::wstring file_extension_for(const std::wstring& plugin_name);
    std::wstring file_extension() const;
    // The file of a program saved under the chosen path: the path without its extension
    // and the file extension above.
    std::wstring file_name(const std::wstring& chosen) const;
    write_result save_file(const std::wstring& chosen);
    // newer, when given, tells whether the file was refused as written by a newer version.
    bool load_file(const std::wstring& chosen, bool* newer = nullptr);

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

  private:
    // What a recall reads: a copy of the stored state, made on the GUI thread and
    // never changed once published.
    struct recall_state {
        plugin_interface* plugin = nullptr;
        std::vector<value_cell> values;
        stored_chunk chunk;
        std::array<float, 8> automation_values{};
        float level = 0.0f, pan = 0.0f, input_b = 0.0f, output_b = 0.0f, input_a = 0.0f;
        bool mute = false, solo = false;
        int vst_program = -1;
    };

    void post(int kind) const;
    void load_body(iarchive& ar, unsigned version);
    // GUI thread: makes the fields' stored state the one recalls read; the state it
    // replaces is freed once no recall reads it any more.
    void publish();
    // True when the published state already holds the fields' stored state.
    bool published_matches() const;
    std::atomic<recall_state*> recall{nullptr};
    // Recalls running now; the GUI thread waits for none before it frees a state.
    mutable std::atomic<int> recalling{0};
    // Set while a program file is read: its plug-in stem must match the slot's.
    bool checking_stem = false;
};

void delete_program_imp(std::unique_ptr<program_imp>& program);

// A name that came from a plug-in or the user, fit to be one component of a path:
// no separators, no "..".
std::wstring safe_path_component(const std::wstring& name);

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::program_imp, 27)
