#pragma once
// Hands a track's note table from the editing threads, which build it, to the audio thread,
// which only reads it: three tables in turn (one being built, one waiting, one in use), so
// neither side waits for the other and the audio thread never builds, allocates or frees.
#include "core/engine/note_table.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tessaro
{

class track_imp;

class note_table_exchange
{
  public:
    note_table_exchange();
    ~note_table_exchange();
    note_table_exchange(const note_table_exchange&) = delete;
    note_table_exchange& operator=(const note_table_exchange&) = delete;

    // Any thread but the audio thread: builds the table from the track's states and clips (the
    // clips read under the player lock) and hands it over. A track that never had a remote note
    // or key gets no storage.
    void publish(const track_imp& track);

    // Audio thread: the last table handed over, or null while none was.
    const note_table* take()
    {
        if (middle.load(std::memory_order_acquire) & fresh) {
            front = middle.exchange(front, std::memory_order_acq_rel) & index_mask;
            current = tables[front].get();
        }
        return current;
    }

  private:
    static constexpr int fresh = 4;
    static constexpr int index_mask = 3;

    // What the audio thread reads every block comes first, next to its owner's block fields.
    // The table waiting for the audio thread, with the fresh flag when it is new.
    std::atomic<int> middle{1};
    // The audio thread's table.
    int front = 2;
    const note_table* current = nullptr;
    // The three tables; each made by the builder when its turn first comes.
    std::unique_ptr<note_table> tables[3];
    // Counts reads of the track under its player lock, so that of two builders the one that read
    // later hands its table over last.
    unsigned reads = 0;
    // The builder's own table; under building.
    std::mutex building;
    int back = 0;
    bool published = false;
    unsigned published_read = 0;
};

} // namespace tessaro
