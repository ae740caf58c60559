#pragma once
// A stored copy of the remote settings of a track's 128 clips.
#include "platform/archive.h"

#include <span>
#include <string>

namespace tessaro
{

class pattern_imp;

class clipmap
{
  public:
    static constexpr int entry_count = 128;

    class remote
    {
      public:
        int remote_mode = 0;
        int remote_key_low = 0;
        int remote_key_high = 127;
        int remote_root_key = 60;
        int remote_sync = 1;
        int remote_sens = 50;
        int remote_rest = 0;
        bool remote_transpose = true;
        bool remote_hold = false;

        bool operator==(const remote&) const = default;

        // The nine remote fields of a clip, to and from it; Thru and the on flag stay.
        void take_from(const pattern_imp& clip);
        void apply_to(pattern_imp& clip) const;

        void save(oarchive& ar, unsigned version) const;
        void load(iarchive& ar, unsigned version);
        BOOST_SERIALIZATION_SPLIT_MEMBER()
    };

    remote entries[entry_count];

    void reset();
    // Resets, then copies the remote settings of every clip that has events.
    void capture(std::span<const pattern_imp* const> clips);
    // Gives clip i the settings of entry i, empty clips included. The caller then sets
    // the track's clips-changed flag and refreshes its player.
    void apply(std::span<pattern_imp* const> clips) const;

    write_result save_file(const std::wstring& path) const;
    // A failed load leaves the map as it was; newer, when given, tells whether the file was
    // refused as written by a newer version of the program.
    bool load_file(const std::wstring& path, bool* newer = nullptr);

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::clipmap::remote, 0)
TESSARO_ARCHIVE_CLASS(tessaro::clipmap, 27)
