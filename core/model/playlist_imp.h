#pragma once
// A track's arrangement: clip parts placed at tick positions on the song timeline.
#include "core/model/playpart.h"
#include "platform/archive.h"

#include <cstdint>
#include <map>

namespace tessaro
{

class instance;
class track_link;

class playlist_imp
{
  public:
    using part_map = std::multimap<std::int32_t, playpart>;

    instance* app = nullptr;
    track_link* track = nullptr;
    // Parts by start tick; several parts may start at the same tick.
    part_map parts;

    playlist_imp(instance* app_, track_link* track_) : app(app_), track(track_) {}
    playlist_imp(const playlist_imp&) = delete;
    playlist_imp& operator=(const playlist_imp&) = delete;

    // Each change holds the player lock and refreshes the clip player, then recomputes the song end.
    part_map::iterator add_part(int start, int clip);
    void remove_part(part_map::iterator position);
    void assign(const playlist_imp& other);

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

  private:
    void replace(part_map value);
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::playlist_imp, 0)
