/*
 * Builds sets of clip and playlist-part copies for the audio thread: mark records which clips or
 * parts changed, and publish makes a new published_clips that shares each unchanged copy with the
 * previous set and copies the rest into event storage reused through room_for and give_back. The
 * newest set goes into current, and acquire records the set it takes in reading, so publish keeps
 * that set alive while erasing older ones. acquire yields nothing while a recorded take was left
 * out or when the switch writes differ.
 */
#include "core/model/published_clips.h"

#include "core/model/pattern_imp.h"
#include "core/model/pattern_imp_track.h"

#include <algorithm>

namespace tessaro
{

clip_copy::clip_copy(const pattern_imp& clip, flat_events::storage room)
    : clip_settings(clip), events(clip.events, std::move(room))
{
}

clip_publisher::clip_publisher()
{
    // Every clip starts marked stale.
    stale.set();
}

clip_publisher::~clip_publisher() = default;

std::shared_ptr<const clip_copy> clip_publisher::make_copy(const pattern_imp& clip)
{
    // The recycler is tied to this publisher, and the events go into storage chosen by room_for.
    return std::allocate_shared<clip_copy>(recycler<clip_copy>(this), clip, room_for(clip.events.size()));
}

flat_events::storage clip_publisher::room_for(std::size_t n)
{
    if (n == 0)
        return {};
    // Best fit: the smallest spare room that holds n, e.g. spares of 10, 40 and 100 with n = 30
    // give the 40.
    auto best = spare_rooms.end();
    for (auto it = spare_rooms.begin(); it != spare_rooms.end(); ++it)
        if (it->capacity() >= n && (best == spare_rooms.end() || it->capacity() < best->capacity()))
            best = it;
    if (best != spare_rooms.end()) {
        flat_events::storage room = std::move(*best);
        spare_rooms.erase(best);
        return room;
    }
    flat_events::storage room;
    // A new room gets a quarter more than asked: n = 40 reserves 50, so the clip can grow a little
    // and still reuse it.
    room.reserve(n + n / 4);
    return room;
}

void clip_publisher::give_back(flat_events::storage room)
{
    // A room that never held storage is not kept as a spare.
    if (room.capacity() == 0)
        return;
    room.clear();
    if (spare_rooms.size() < max_spare_rooms) {
        spare_rooms.push_back(std::move(room));
        return;
    }
    // The largest rooms stay: a small copy costs the heap little.
    auto smallest =
        std::min_element(spare_rooms.begin(), spare_rooms.end(),
                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() < room.capacity())
        *smallest = std::move(room);
}

void clip_publisher::mark(const void* what, const std::vector<std::unique_ptr<pattern_imp>>& clips,
                          const playlist_imp& list)
{
    if (!what)
        return;
    if (what == &list) {
        parts_stale = true;
        return;
    }
    // Only the first clip_count clips can be published; a pointer matching none of them marks
    // every clip and the parts stale.
    const int n = std::min(int(clips.size()), published_clips::clip_count);
    for (int i = 0; i < n; ++i)
        if (clips[std::size_t(i)].get() == what) {
            stale.set(std::size_t(i));
            return;
        }
    stale.set();
    parts_stale = true;
}

void clip_publisher::publish(const std::vector<std::unique_ptr<pattern_imp>>& clips, const playlist_imp& list,
                             unsigned switch_writes, bool recording)
{
    const published_clips* last = kept.empty() ? nullptr : kept.back().get();
    auto next = std::make_unique<published_clips>();
    const int n = std::min(int(clips.size()), published_clips::clip_count);
    // A take left out keeps the copy behind.
    bool take_left_out = false;
    for (int i = 0; i < published_clips::clip_count; ++i) {
        const std::size_t k = std::size_t(i);
        const pattern_imp* clip = i < n ? clips[k].get() : nullptr;
        if (!clip) {
            next->clips[k] = std::make_shared<const clip_copy>();
            continue;
        }
        const unsigned writes = clip->recorder_write_count();
        const clip_copy* before = last ? last->clips[k].get() : nullptr;
        // While recording, a clip whose recorder writes changed since its last copy keeps the old
        // copy rather than being copied mid-take.
        if (recording && before && writes != copied_writes[k]) {
            next->clips[k] = last->clips[k];
            take_left_out = true;
        } else if (!before || writes != copied_writes[k] || !clip->same_settings(*before) ||
                   (stale.test(k) && !(clip->events.empty() && before->events.empty()))) {
            // A page may set a remote setting without the lock: a copy whose settings differ is
            // made again. A clip edited but left empty, as a reset leaves a new one, keeps its
            // empty copy.
            next->clips[k] = make_copy(*clip);
            copied_writes[k] = writes;
        } else {
            next->clips[k] = last->clips[k];
        }
        next->switched[k] = clip->switched_on;
    }
    next->parts =
        !last || parts_stale ? std::make_shared<const playlist_imp::part_map>(list.parts) : last->parts;
    next->switch_writes = switch_writes;
    // serial grows by one on each publish.
    next->serial = ++serial;
    // A take left out differs from its copy in recorder writes: the next publish after recording
    // copies it.
    stale.reset();
    parts_stale = false;
    behind.store(take_left_out, std::memory_order_release);

    const published_clips* made = next.get();
    kept.push_back(std::move(next));
    current.store(made, std::memory_order_seq_cst);
    // What the audio thread holds now stays; it takes only the new copy from here on.
    const published_clips* held = reading.load(std::memory_order_seq_cst);
    std::erase_if(kept, [&](const auto& p) { return p.get() != made && p.get() != held; });
}

const published_clips* clip_publisher::acquire(unsigned switch_writes_now)
{
    // While a take is left out, the audio thread gets no set at all.
    if (behind.load(std::memory_order_acquire))
        return nullptr;
    const published_clips* p = current.load(std::memory_order_seq_cst);
    for (;;) {
        if (!p)
            return nullptr;
        // Storing reading and then loading current again catches a publish that ran in between:
        // the loop retries with the newer set, so reading names a set publish kept.
        reading.store(p, std::memory_order_seq_cst);
        const published_clips* again = current.load(std::memory_order_seq_cst);
        if (again == p)
            break;
        p = again;
    }
    // A set made for other switch writes is let go and nothing is returned.
    if (p->switch_writes != switch_writes_now) {
        release();
        return nullptr;
    }
    return p;
}

} // namespace tessaro
