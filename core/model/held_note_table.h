#pragma once
#include <cstddef>
#include <vector>

namespace tessaro
{

// The notes a recording holds, keyed channel x 256 + key: (start tick, velocity). The
// recorder runs on the audio thread, so the table only grows when prepared for it.
class held_note_table
{
  public:
    struct entry {
        int key;
        int start;
        int velocity;
    };
    static constexpr std::size_t prepared_size = 256;

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    void clear() { entries.clear(); }
    // Room for more notes than can be held at once; not on the audio thread.
    void prepare() { entries.reserve(prepared_size); }
    bool prepared() const { return entries.capacity() >= prepared_size; }
    // A key already held keeps its first entry.
    void hold(int key, int start, int velocity);
    const entry* find(int key) const;
    // The first note held; the table must not be empty.
    const entry& first() const { return entries.front(); }
    void release(int key);

  private:
    std::vector<entry> entries;
};

} // namespace tessaro
