#pragma once
// A track's drum map: per key an output key, velocity, forced channel, mute and
// show flags and a name.
#include "platform/archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro
{

class lock;

class drummap
{
  public:
    static constexpr int key_count = 128;

    std::wstring file_path;
    std::wstring name;
    std::wstring info;
    std::int32_t key_out[key_count] = {};
    std::int32_t velocity[key_count] = {};
    // Forced channel 0..15 of each output key; -1 keeps the note's channel.
    std::int32_t channel[key_count] = {};
    std::int32_t spare[key_count] = {};
    std::wstring names[key_count];
    bool mute[key_count] = {};
    bool show[key_count] = {};
    // The shown keys, ascending, and each key's row among them (-1 when hidden).
    std::vector<std::int32_t> key_list;
    std::int32_t row_of_key[key_count] = {};

    drummap();

    void reset();
    void reset_general_midi();
    void swap_keys(int a, int b);
    void update_key_list();
    // The note a key plays: its output key clamped to 0..127.
    int output_key(int key) const;

    write_result save_file(const std::wstring& path);
    // Reads the whole file first; with a player lock given, it is held only while
    // the result is swapped in. A failed load leaves the map as it was; newer, when given, tells
    // whether the file was refused as written by a newer version of the program.
    bool load_file(const std::wstring& path, lock* player_lock = nullptr, bool* newer = nullptr);

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::drummap, 0)
