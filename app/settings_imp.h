// The fields of the settings and their archive.
#pragma once

#include "app/settings.h"
#include "app/songlist.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

// The option bits (16 of them): the options page sets them while the audio thread reads them at
// every block start.
class option_bits
{
  public:
    option_bits() = default;
    option_bits(unsigned long value) : bits(std::uint32_t(value & 0xFFFFu)) {}
    option_bits(const option_bits& other) : bits(other.bits.load(std::memory_order_relaxed)) {}
    option_bits& operator=(const option_bits& other)
    {
        bits.store(other.bits.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
    option_bits& operator|=(unsigned long value)
    {
        bits.fetch_or(std::uint32_t(value & 0xFFFFu), std::memory_order_relaxed);
        return *this;
    }
    void set(std::size_t bit, bool on = true)
    {
        const std::uint32_t mask = std::uint32_t(1) << bit;
        if (on)
            bits.fetch_or(mask, std::memory_order_relaxed);
        else
            bits.fetch_and(~mask, std::memory_order_relaxed);
    }
    void flip(std::size_t bit) { bits.fetch_xor(std::uint32_t(1) << bit, std::memory_order_relaxed); }
    void reset() { bits.store(0, std::memory_order_relaxed); }
    bool test(std::size_t bit) const { return (bits.load(std::memory_order_relaxed) >> bit) & 1u; }
    unsigned long to_ulong() const { return bits.load(std::memory_order_relaxed); }
    bool operator==(const option_bits& other) const { return to_ulong() == other.to_ulong(); }

  private:
    std::atomic<std::uint32_t> bits{0};
};

class settings_imp
{
  public:
    static constexpr int audio_port_count = 32;
    static constexpr int midi_port_count = 16;
    // Option bits set by the defaults: 0, 1, 4, 7, 13 and 15.
    static constexpr unsigned long default_options = 0xA093;

    explicit settings_imp(instance* owner);
    ~settings_imp();

    instance* owner;
    std::vector<settings::folder_list_type> folder_lists;
    // Chosen entry of each folder kind; negative or not below the list's size means none.
    std::vector<int> chosen_folders;
    option_bits options;
    std::wstring skin_name;
    int font_style = 0;
    std::wstring spare_text;
    int audio_driver = 0;
    double sample_rate = 44100.0;
    int block_size = 0;
    // Driver channel of each audio port, MIDI device of each MIDI port; -1 none.
    std::vector<int> audio_inputs;
    std::vector<int> audio_outputs;
    std::vector<int> midi_inputs;
    std::vector<int> midi_outputs;
    int host_inputs = 16;
    int host_outputs = 16;
    int host_inputs_next = 16;
    int host_outputs_next = 16;
    int track_channel = -1;
    int recall_channel = -1;
    int clip_bars = 1;
    int record_bars = 0;
    int clip_grid = 4;
    bool render_tracks = false;
    int render_format = 0;
    int render_rate = 44100;
    int render_bars = 1;
    int render_tail = 0;
    int midi_delay = 0;
    std::unique_ptr<songlist> songs;

    void set_defaults();
    settings::folder_list_type make_default_folders(int kind) const;
    // Creates the default folders of the kinds kept in the Userdata folder (the projects, tracks
    // and the other document kinds) where they are missing, so that a first start has them.
    void create_userdata_folders() const;
    std::wstring get_folder(int kind) const;
    // Nothing when the entry is not below the kind's list size.
    void choose_folder(int entry, int kind);
    // Replaces all folder lists (missing kinds get their defaults) and posts the folder change.
    void set_directories(const std::vector<settings::folder_list_type>& lists);

    BOOST_SERIALIZATION_SPLIT_MEMBER()
    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);

    // Brings every count and value read from a file back into its range.
    void normalize();
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::settings_imp, 27)
