/*
 * Keeps the held notes in a vector searched linearly by key; each key appears at most once, since
 * hold skips a key already held.
 */
#include "core/model/held_note_table.h"

#include <algorithm>

namespace tessaro
{

void held_note_table::hold(int key, int start, int velocity)
{
    if (find(key))
        return;
    // Allocates only once the capacity reserved by prepare is used up.
    entries.push_back({key, start, velocity});
}

const held_note_table::entry* held_note_table::find(int key) const
{
    const auto it =
        std::find_if(entries.begin(), entries.end(), [key](const entry& e) { return e.key == key; });
    return it == entries.end() ? nullptr : &*it;
}

void held_note_table::release(int key)
{
    const auto it =
        std::find_if(entries.begin(), entries.end(), [key](const entry& e) { return e.key == key; });
    if (it != entries.end())
        entries.erase(it);
}

} // namespace tessaro
