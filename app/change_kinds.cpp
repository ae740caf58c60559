/*
 * Posting ORs a kind and the kinds it implies into four atomic 64-bit words with release order.
 * Taking swaps each word to zero with acquire order and returns the snapshot.
 */
#include "app/change_kinds.h"

namespace tessaro
{

void change_set::post(int kind)
{
    if (kind < 0 || kind >= change_kind_count)
        return;
    change_flags group;
    group.set(kind);
    if (kind == change_project || kind == change_track) {
        for (int k : {change_track, change_slot, change_program, change_clip, change_clip_editor,
                      change_playlist, change_states})
            group.set(k);
    } else if (kind == change_slot) {
        group.set(change_program);
    }
    // Empty words skip the atomic write; change_slot, for one, touches only word 0.
    for (int i = 0; i < 4; ++i)
        if (group.bits[i] != 0)
            pending[i].fetch_or(group.bits[i], std::memory_order_release);
}

change_flags change_set::take()
{
    change_flags flags;
    for (int i = 0; i < 4; ++i)
        flags.bits[i] = pending[i].exchange(0, std::memory_order_acquire);
    return flags;
}

} // namespace tessaro
