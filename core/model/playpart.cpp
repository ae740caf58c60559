#include "core/model/playpart.h"

#include <algorithm>

namespace tessaro
{

void playpart::save(oarchive& ar, unsigned) const
{
    ar << clip << velocity << transpose << extra_1 << extra_2 << extra_3 << extra_4;
}

void playpart::load(iarchive& ar, unsigned version)
{
    if (version > 0)
        throw archive_error("playlist part version not supported");
    ar >> clip >> velocity >> transpose >> extra_1 >> extra_2 >> extra_3 >> extra_4;
    // The clip number indexes the track's clips.
    clip = std::clamp<std::int32_t>(clip, 0, clip_count - 1);
    // The playlist page's ranges; the player scales velocities by them.
    velocity = std::clamp<std::int32_t>(velocity, 0, 200);
    transpose = std::clamp<std::int32_t>(transpose, -64, 64);
    selected = false;
}

} // namespace tessaro
