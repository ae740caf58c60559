#pragma once
// One clip part placed on a track's playlist.
#include "platform/archive.h"

#include <cstdint>

namespace tessaro
{

class playpart
{
  public:
    static constexpr int clip_count = 128;

    // Index of the track's clip that the part plays.
    std::int32_t clip = 0;
    bool selected = false;
    std::int32_t velocity = 100;
    std::int32_t transpose = 0;
    // Stored with the part; the engine does not read them.
    std::int32_t extra_1 = 0;
    std::int32_t extra_2 = 0;
    std::int32_t extra_3 = 0;
    std::int32_t extra_4 = 100;

    playpart() = default;
    explicit playpart(int clip_) : clip(clip_) {}

    bool operator==(const playpart&) const = default;

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::playpart, 0)
