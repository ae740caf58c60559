#pragma once
// The track's hold on its block-engine state: the clip player and the block's event
// maps. It is built at the track's first player refresh, which the track's reset runs.
#include <memory>

namespace tessaro
{

class track_imp;
class track_process;

class track_process_handle
{
  public:
    track_process_handle();
    ~track_process_handle();
    track_process_handle(const track_process_handle&) = delete;
    track_process_handle& operator=(const track_process_handle&) = delete;

    // The caller holds the track's player lock: rebuilds the player's playlist index and
    // stops its live voices.
    void refresh(track_imp& track);
    track_process* get() const { return state.get(); }

  private:
    std::unique_ptr<track_process> state;
};

} // namespace tessaro
