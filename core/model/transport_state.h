// The transport record: written by the engine (and the plug-in's time bridge), read by the pages.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessaro
{

// A value that one thread writes and another reads without a lock. Loads and stores are relaxed
// atomics with the syntax of a plain field; a value that must be seen before a flag is published
// by the release of that flag.
template <class T> class relaxed
{
  public:
    relaxed(T v = T{}) : value(v) {}
    relaxed(const relaxed& other) : value(other.load()) {}
    relaxed& operator=(const relaxed& other)
    {
        store(other.load());
        return *this;
    }
    relaxed& operator=(T v)
    {
        store(v);
        return *this;
    }
    operator T() const { return load(); }

    T load() const { return value.load(std::memory_order_relaxed); }
    void store(T v) { value.store(v, std::memory_order_relaxed); }
    // A store that publishes what this thread wrote before it to the thread that reads it
    // with load_acquire.
    void store_release(T v) { value.store(v, std::memory_order_release); }
    T load_acquire() const { return value.load(std::memory_order_acquire); }
    T exchange(T v) { return value.exchange(v, std::memory_order_acq_rel); }
    // Replaces the value only while it still equals expected; true when it did.
    bool replace(T expected, T v)
    {
        return value.compare_exchange_strong(expected, v, std::memory_order_acq_rel);
    }

  private:
    static_assert(std::atomic<T>::is_always_lock_free);
    std::atomic<T> value;
};

struct transport_state {
    relaxed<std::int32_t> block_frames{0};
    // 64 bits: the MIDI clock compares against it, and 32 bits wrap after about 12 hours at 48 kHz.
    relaxed<std::int64_t> sample_counter{0};
    relaxed<double> sample_rate{0.0};
    relaxed<double> tempo{0.0};
    relaxed<double> song_position{0.0};
    // Free-running position while stopped; live-triggered clips follow it.
    relaxed<double> clip_position{0.0};
    relaxed<double> loop_start{0.0};
    relaxed<double> loop_length{4.0};
    // Some transport value changed during this block; cleared at the end of every block.
    relaxed<bool> changed{false};
    relaxed<bool> playing{false};
    relaxed<bool> host_recording{false};
    relaxed<bool> loop_on{false};
    // The next block crosses a whole quarter note, or a quarter note that starts a bar.
    relaxed<bool> beat_ahead{false};
    relaxed<bool> bar_ahead{false};

    // Sets the look-ahead flags for a block that advances by d quarter notes from position.
    void set_look_ahead(double position, double d);
    // Moves the song position; a forward jump sets the look-ahead from its size, any other clears it.
    void jump_to(double position);
};

} // namespace tessaro
