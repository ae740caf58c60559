#pragma once
// A track's playback modifiers: output transposition, velocity, delay and length,
// swing, humanisation, accents and the arpeggiator settings.
#include "platform/archive.h"

#include <cstdint>
#include <string>

namespace tessaro
{

class lock;

class groove
{
  public:
    std::wstring file_path;
    std::wstring name;
    std::wstring info;

    std::int32_t out_transpose = 0;
    std::int32_t out_velocity = 100;
    std::int32_t out_delay = 0;
    std::int32_t out_length = 100;
    std::int32_t swing_quantize = 0;
    std::int32_t swing_first = 2;
    std::int32_t swing_interval = 2;
    std::int32_t swing_delay = 0;
    std::int32_t swing_velocity = 100;
    std::int32_t swing_length = 100;
    std::int32_t human_velocity = 0;
    std::int32_t human_delay = 0;
    std::int32_t human_length = 0;
    std::int32_t accent_velocity = 100;
    std::int32_t accent_delay = 0;
    std::int32_t accent_length = 100;
    std::int32_t accent_transpose = 0;
    std::int32_t arp_snap = 4;
    std::int32_t arp_mode = 1;
    std::int32_t arp_octaves = 2;
    std::int32_t arp_semitones = 12;
    bool arp_reverse = false;
    bool arp_octaves_first = false;
    bool arp_like_clip = false;
    std::int32_t arp_velocity_sens = 50;
    std::int32_t arp_steps = 0;
    std::int32_t arp_padding = 0;

    // Every value to its default; the file path is emptied, name and info stay.
    void reset();
    // Copies name, info and every value, not the file path.
    void assign(const groove& source);
    // Brings every value into the range the track setup page offers.
    void clamp_values();

    write_result save_file(const std::wstring& path);
    // Reads the whole file first; with a player lock given, it is held only while
    // the result is swapped in. A failed load leaves the groove as it was; newer, when given,
    // tells whether the file was refused as written by a newer version of the program.
    bool load_file(const std::wstring& path, lock* player_lock = nullptr, bool* newer = nullptr);

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::groove, 27)
