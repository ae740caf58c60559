/*
 * Carries values from the audio thread to the GUI through atomics alone. Peak holds are raised by
 * a compare-exchange loop and read back by swapping them to zero; meter pointers sit beside them
 * and are touched only by the GUI. The engine load is an exponential average written only by the
 * audio thread. A song request goes into one of two pending slots, chosen by window visibility,
 * and each consumer swaps its slot to -1 before loading.
 */
#include "app/engine_feedback.h"

#include <cmath>

namespace tessaro
{

namespace
{

// A compare-exchange rather than a plain store, so that a reset by the GUI between the load and the
// store is not overwritten by the older, larger level.
void hold_peak(std::atomic<float>& held, float value)
{
    float magnitude = std::fabs(value);
    float current = held.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads current, so the loop ends once the stored level is
    // at least the magnitude. If the GUI zeroed it meanwhile, the new value is retried against 0
    // and stored.
    while (magnitude > current) {
        if (held.compare_exchange_weak(current, magnitude, std::memory_order_relaxed))
            break;
    }
}

peak_levels take(std::atomic<float>& left, std::atomic<float>& right)
{
    // Reading and zeroing in one exchange keeps a peak held in between from being lost.
    return {left.exchange(0.0f, std::memory_order_relaxed), right.exchange(0.0f, std::memory_order_relaxed)};
}

bool valid_output(int slot, int output)
{
    return slot >= 0 && slot < engine_feedback::slot_count && output >= 0 &&
           output < engine_feedback::outputs_per_slot;
}

int output_index(int slot, int output)
{
    // Slot 2, output 1 gives 2 * 3 + 1 = 7; the last valid pair, 7 and 2, gives 23.
    return slot * engine_feedback::outputs_per_slot + output;
}

// Takes the number before loading: a request that arrives during the load stays pending for the
// next run instead of being cleared with the one just loaded.
void load_song(std::atomic<int>& pending, const engine_feedback::song_entry& entry,
               const engine_feedback::song_loader& load)
{
    int n = pending.exchange(-1, std::memory_order_relaxed);
    if (n < 0)
        return;
    // An empty path or no loader drops the request, which is already cleared.
    std::wstring path = entry ? entry(n) : std::wstring();
    if (!path.empty() && load)
        load(path);
}

} // namespace

void engine_feedback::hold_master_peak(float left, float right)
{
    hold_peak(master_peak.left, left);
    hold_peak(master_peak.right, right);
}

void engine_feedback::hold_track_peak(int strip, float left, float right)
{
    if (strip < 0 || strip >= strip_count)
        return;
    hold_peak(strip_peaks[strip].levels.left, left);
    hold_peak(strip_peaks[strip].levels.right, right);
}

void engine_feedback::hold_output_peak(int slot, int output, float left, float right)
{
    if (!valid_output(slot, output))
        return;
    peak_hold& h = output_peaks[output_index(slot, output)].levels;
    hold_peak(h.left, left);
    hold_peak(h.right, right);
}

peak_levels engine_feedback::take_master_peak()
{
    return take(master_peak.left, master_peak.right);
}

peak_levels engine_feedback::take_track_peak(int strip)
{
    if (strip < 0 || strip >= strip_count)
        return {};
    return take(strip_peaks[strip].levels.left, strip_peaks[strip].levels.right);
}

peak_levels engine_feedback::take_output_peak(int slot, int output)
{
    if (!valid_output(slot, output))
        return {};
    peak_hold& h = output_peaks[output_index(slot, output)].levels;
    return take(h.left, h.right);
}

void engine_feedback::set_strip_meter(int strip, meter* m)
{
    if (strip >= 0 && strip < strip_count)
        strip_peaks[strip].view = m;
}

meter* engine_feedback::strip_meter(int strip) const
{
    return strip >= 0 && strip < strip_count ? strip_peaks[strip].view : nullptr;
}

void engine_feedback::set_output_meter(int slot, int output, meter* m)
{
    if (valid_output(slot, output))
        output_peaks[output_index(slot, output)].view = m;
}

meter* engine_feedback::output_meter(int slot, int output) const
{
    return valid_output(slot, output) ? output_peaks[output_index(slot, output)].view : nullptr;
}

void engine_feedback::add_cpu_load(float x)
{
    // Only the audio thread writes, so a load and a store suffice.
    smoothed_load.store(0.9f * smoothed_load.load(std::memory_order_relaxed) + 0.1f * x,
                        std::memory_order_relaxed);
}

void engine_feedback::request_song(unsigned n, bool busy, bool window_visible,
                                   const std::function<void()>& wake_worker)
{
    // A dropped request leaves any earlier pending one in place.
    if (n >= max_songs || busy)
        return;
    int song = static_cast<int>(n);
    // The other slot is cleared before this one is set, so after the call at most one consumer
    // finds the song.
    if (window_visible) {
        pending_song_worker.store(-1, std::memory_order_relaxed);
        pending_song_gui.store(song, std::memory_order_relaxed);
    } else {
        pending_song_gui.store(-1, std::memory_order_relaxed);
        pending_song_worker.store(song, std::memory_order_relaxed);
        if (wake_worker)
            wake_worker();
    }
}

void engine_feedback::load_pending_song(bool window_hidden, const song_entry& entry, const song_loader& load)
{
    // A request left for one consumer waits while the window is in the other state.
    if (window_hidden)
        load_song(pending_song_worker, entry, load);
}

void engine_feedback::load_gui_song(bool window_visible, const song_entry& entry, const song_loader& load)
{
    if (window_visible)
        load_song(pending_song_gui, entry, load);
}

} // namespace tessaro
