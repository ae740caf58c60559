// What the audio thread hands to the user interface: peak holds, the engine load and song requests.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace tessaro
{

class meter;

// Levels read from a hold.
struct peak_levels {
    float left = 0.0f;
    float right = 0.0f;
};

class engine_feedback
{
  public:
    static constexpr int strip_count = 8;
    static constexpr int slot_count = 8;
    static constexpr int outputs_per_slot = 3;
    static constexpr int output_count = slot_count * outputs_per_slot;
    static constexpr int max_songs = 128;

    // Songlist entry n ("" when empty), and loading a path as the project.
    using song_entry = std::function<std::wstring(int n)>;
    using song_loader = std::function<void(const std::wstring& path)>;

    // Audio thread, per sample: keep the largest magnitude per channel. Out-of-range indexes are ignored.
    void hold_master_peak(float left, float right);
    void hold_track_peak(int strip, float left, float right);
    void hold_output_peak(int slot, int output, float left, float right);

    // GUI thread: the held levels, which are zeroed.
    peak_levels take_master_peak();
    peak_levels take_track_peak(int strip);
    peak_levels take_output_peak(int slot, int output);

    // GUI thread: the meters that show the holds, or null.
    void set_strip_meter(int strip, meter* m);
    meter* strip_meter(int strip) const;
    void set_output_meter(int slot, int output, meter* m);
    meter* output_meter(int slot, int output) const;

    // GUI thread: whether the slot mixer page is on show; the audio thread then feeds the selected
    // track's slot meters.
    void show_slot_meters(bool shown) { slot_meters.store(shown, std::memory_order_relaxed); }
    bool slot_meters_shown() const { return slot_meters.load(std::memory_order_relaxed); }

    // Audio thread, once per block: x = block processing time / block length.
    void add_cpu_load(float x);
    float cpu_load() const { return smoothed_load.load(std::memory_order_relaxed); }

    // Audio thread: a program change or song select asks for songlist entry n. busy is set while
    // rendering or indexing. With the main window visible the next tick loads it; otherwise the
    // worker does, woken through wake_worker, which runs on the audio thread and must not block.
    void request_song(unsigned n, bool busy, bool window_visible, const std::function<void()>& wake_worker);

    // Worker thread's job: loads the pending entry while the main window exists and is hidden.
    void load_pending_song(bool window_hidden, const song_entry& entry, const song_loader& load);
    // GUI tick: loads the entry left for the GUI while the main window is visible.
    void load_gui_song(bool window_visible, const song_entry& entry, const song_loader& load);

    // -1 when none.
    int pending_worker_song() const { return pending_song_worker.load(std::memory_order_relaxed); }
    int pending_gui_song() const { return pending_song_gui.load(std::memory_order_relaxed); }

  private:
    // Written by the audio thread, zeroed by the GUI.
    struct peak_hold {
        std::atomic<float> left{0.0f};
        std::atomic<float> right{0.0f};
    };
    struct metered_hold {
        meter* view = nullptr; // GUI thread only
        peak_hold levels;
    };

    static_assert(std::atomic<float>::is_always_lock_free);

    peak_hold master_peak;
    metered_hold strip_peaks[strip_count];
    metered_hold output_peaks[output_count];
    std::atomic<float> smoothed_load{0.0f};
    std::atomic<bool> slot_meters{false};
    std::atomic<int> pending_song_worker{-1};
    std::atomic<int> pending_song_gui{-1};
};

} // namespace tessaro
