// The plug-in build's devices: the host takes the place of the audio and MIDI drivers. The MIDI
// driver has no devices and queues what the host's event calls post; the audio driver lists the one
// device "Host", is never started, and holds the rate and block size the host gives.
#pragma once

#include "app/instance_platform.h"
#include "core/engine/project_process_handle.h"
#include "platform/lock.h"

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tessaro
{

class audio_driver;
class midi_driver;

class instance_platform_vst : public instance_platform, public engine_midi_input
{
  public:
    // The skin is read from this data folder (the host's program is not ours to search from).
    explicit instance_platform_vst(std::wstring data_folder);
    ~instance_platform_vst() override;

    // The start-up's skin step only notes the skin: scanners and headless hosts never show it, so
    // it is read when the main window is first built (ensure_skin).
    void load_skin(const std::wstring& skin_name, int font_style) override;
    void ensure_skin();

    void create_midi_driver(instance& app) override;
    void create_audio_driver(instance& app) override;
    void delete_audio_driver() override;
    void delete_midi_driver() override;

    double sample_rate() override;
    int block_size() override;
    int audio_buffer(bool input, int channel) override;

    // The host's audio channels: driver channel n is the host's pin n. Set once before the first block.
    void set_channels(int input_channels, int output_channels);
    // Host thread, under the project lock.
    void set_sample_rate(double rate);
    void set_block_size(int frames);

    // The plug-in builds its main window with the plug-in object, so it is always there; it is
    // shown only while the host's editor frame holds it. A song asked for by a program change is
    // loaded by the worker while the window is hidden, by the window's tick while it is shown.
    bool main_window_present() override { return true; }
    bool main_window_visible() override { return window_shown.load(std::memory_order_relaxed); }
    void set_window_shown(bool shown) { window_shown.store(shown, std::memory_order_relaxed); }
    uintptr_t main_window_id() override;
    point main_window_position() override;

    // Host's audio thread: queues one input event at a frame of the next host block. The nodes
    // are made ahead; when all are waiting, the event is dropped and counted.
    void post_event(int frame, const midi_input_event& event);
    // The events of one host call, queued under one hold of the queue (as post_event each).
    class posting
    {
      public:
        explicit posting(instance_platform_vst& owner) : owner(owner), hold(owner.queue_lock) {}
        ~posting() { owner.queued.fetch_add(added, std::memory_order_release); }
        posting(const posting&) = delete;
        posting& operator=(const posting&) = delete;
        void add(int frame, const midi_input_event& event);

      private:
        instance_platform_vst& owner;
        lock_scope hold;
        int added = 0;
    };
    // Events dropped so far for a full queue; the count starts again.
    int take_dropped() { return dropped.exchange(0, std::memory_order_relaxed); }

    // Host's audio thread: the engine block about to run covers frames [start, start + frames) of
    // the host's block. It takes the waiting events of those frames, at their frame within it;
    // the last piece takes every event left (later ones at its last frame), the first piece the
    // earlier ones at its first frame. Outgoing events are kept at their frame in the host block.
    void begin_piece(int start, int frames, bool last);

    int get_time() override { return 0; }
    void take_events(std::multimap<int, midi_input_event>& out) override;
    void give_back(std::multimap<int, midi_input_event>& used) override;
    // Outgoing events for the host: port 0 is the host; system messages go to it from any port.
    void send_event(int frame, std::uint32_t message, int port) override;

    // An outgoing event at its frame in the host's block.
    struct outgoing_event {
        int frame;
        std::uint32_t message;
    };
    // Host's audio thread, after the host's block: the events the pieces sent, in frame order.
    const outgoing_event* outgoing_events() const { return outgoing.data(); }
    int outgoing_count() const { return outgoing_used; }
    void clear_outgoing() { outgoing_used = 0; }
    // Outgoing events beyond the room for one host block are dropped and counted here.
    int take_dropped_outgoing() { return dropped_outgoing.exchange(0, std::memory_order_relaxed); }

    // Room made ahead: host events waiting for the engine, and outgoing events of one host block.
    static constexpr int queue_capacity = 8192;
    static constexpr int outgoing_capacity = 4096;

    midi_driver* midi() const { return midi_.get(); }
    audio_driver* audio() const { return audio_.get(); }

  private:
    instance* app = nullptr;
    std::wstring data_folder;
    std::wstring skin_name;
    int font_style = 0;
    bool skin_ready = false;
    std::atomic<bool> window_shown{false};
    int inputs = 0;
    int outputs = 0;
    std::unique_ptr<midi_driver> midi_;
    std::unique_ptr<audio_driver> audio_;

    // The host's events: waiting ones by frame, and the nodes made ahead for later ones.
    lock queue_lock;
    std::multimap<int, midi_input_event> queue;
    std::multimap<int, midi_input_event> spare;
    // How many wait in the queue: a block that finds none takes no lock. Raised after the nodes are
    // in, lowered by the taker under the lock.
    std::atomic<int> queued{0};
    std::atomic<int> dropped{0};
    // The engine block that runs (audio thread only).
    int piece_start = 0;
    int piece_frames = std::numeric_limits<int>::max();
    bool piece_last = true;
    std::vector<outgoing_event> outgoing = std::vector<outgoing_event>(outgoing_capacity);
    int outgoing_used = 0;
    std::atomic<int> dropped_outgoing{0};
};

} // namespace tessaro
