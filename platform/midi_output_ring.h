#pragma once
// Outgoing short messages of one output device, from the audio thread to the
// device's sender: a fixed ring with one producer and one consumer, so that
// neither side allocates or waits.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaro
{

struct midi_output_message {
    std::int64_t time = 0; // on the device family's clock
    std::uint32_t message = 0;
};

class midi_output_ring
{
  public:
    explicit midi_output_ring(std::size_t capacity = 2048) : slots(capacity) {}
    midi_output_ring(const midi_output_ring&) = delete;
    midi_output_ring& operator=(const midi_output_ring&) = delete;

    // Producer. False (and the message dropped) when the ring is full.
    bool push(const midi_output_message& m)
    {
        const std::size_t w = written.load(std::memory_order_relaxed);
        if (w - read.load(std::memory_order_acquire) >= slots.size())
            return false;
        slots[w % slots.size()] = m;
        written.store(w + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest message, or null.
    const midi_output_message* front() const
    {
        const std::size_t r = read.load(std::memory_order_relaxed);
        if (r == written.load(std::memory_order_acquire))
            return nullptr;
        return &slots[r % slots.size()];
    }
    void pop() { read.store(read.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Consumer: forgets what waits, e.g. messages queued before the device was opened.
    void drop_all() { read.store(written.load(std::memory_order_acquire), std::memory_order_release); }

  private:
    std::vector<midi_output_message> slots;
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> read{0};
};

} // namespace tessaro
