#pragma once
// The process's one connection to a JACK server, shared by the audio device
// and the JACK MIDI ports so that both run in the same process cycle: first
// the audio block, then the MIDI of that cycle, which the MIDI driver thus
// stamps against the block that just started.
//
// Once the server has shut the client down, nothing touches its handle again,
// jack_client_close included: callers hold hold() around their JACK calls and
// check alive() under it, and the clock is kept by the process cycle itself.
// libjack (JACK2 1.9.21) frees a dead client by itself at the process's next
// jack_client_open, whichever client opens; closing the handle after that
// frees it twice or, as the new client often takes its address, closes the
// new client instead. So a dead client is never closed but left to libjack,
// and the backends take a fresh one from acquire() once a server runs again.
// libjack's notice of the loss may come after the server went, even after the
// client did: a client is closed only while its server still takes
// connections, and what the notices work on is left with the client.
#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class audio_jack_client
{
  public:
    // Work done for the client. process runs in the process callback (JACK's
    // thread); the notices run on JACK's notification thread, never during a
    // process call of the same hook.
    class hook
    {
      public:
        virtual ~hook() = default;
        virtual void process(jack_nframes_t frames) = 0;
        // The server shut the client down; the hook stays set.
        virtual void server_lost() {}
        // The server's block size is about to change.
        virtual void block_size_changed(jack_nframes_t) {}
    };

    // The live connection, opened on first use (the server named by
    // JACK_DEFAULT_SERVER, never started here); null when no server answers.
    static std::shared_ptr<audio_jack_client> acquire();
    // Why the last acquire() gave null ("no server is running"); empty after one that succeeded.
    static std::string last_open_error();
    ~audio_jack_client();
    audio_jack_client(const audio_jack_client&) = delete;
    audio_jack_client& operator=(const audio_jack_client&) = delete;

    // Held around every JACK call outside the process cycle and the notices.
    std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(calls_mutex); }
    // Only under hold(), while alive().
    jack_client_t* handle() const { return client; }
    bool alive() const { return notices->running.load(); }
    // The server's rate, read when the client opened.
    double rate() const { return sample_rate; }
    // Setting null returns only once no process cycle or notice uses the old hook.
    void set_audio(hook* h);
    void set_midi(hook* h);
    // Frame time (64 bits) of the current cycle on JACK's thread, else the
    // estimate of now from the last cycle; touches no JACK call.
    std::int64_t frame_time() const;
    // On JACK's thread during a process call: the frame time of its start.
    static std::int64_t cycle_frame_time();
    // Returns once the process cycle in progress, if any, has ended.
    void wait_for_cycle() const;
    // The full names of the ports joined to one of ours; only under hold(), while alive().
    std::vector<std::string> joins_of(jack_port_t* port) const;

    // The full names of the ports of a type with all the flags; only under hold().
    std::vector<std::string> list_ports(const char* type, unsigned long flags) const;
    // Two lists of ports (JACK's outputs, then its inputs).
    using port_lists = std::pair<std::vector<std::string>, std::vector<std::string>>;
    // The physical audio ports, and every MIDI port; only under hold().
    port_lists audio_port_lists() const;
    port_lists midi_port_lists() const;
    // The ports the server had as the client opened, listed on a thread of its own meanwhile: the
    // first listing of a server's port table costs a start-up more than anything around it. Each
    // kind is handed out once and only in the first seconds (waiting for the listing if need be);
    // later askers list for themselves. Never under hold(). The physical audio ports, and every
    // MIDI port.
    std::optional<port_lists> first_audio_ports();
    std::optional<port_lists> first_midi_ports();

  private:
    // What the process cycle and libjack's notices work on; the notices are given this alone.
    struct notice_state {
        std::atomic<hook*> audio{nullptr};
        std::atomic<hook*> midi{nullptr};
        std::atomic<bool> running{true};
        // Held by hook changes and by the notices, never by the process cycle.
        std::mutex mutex;
    };
    // The server's socket as the client opened: the same file, refusing connections or gone,
    // tells a server gone.
    struct server_socket {
        std::string path; // empty: not watched
        std::uint64_t device = 0, inode = 0;
    };

    audio_jack_client(jack_client_t* client, double rate) : client(client), sample_rate(rate) {}
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* state);
    static int buffer_size(jack_nframes_t frames, void* state);
    void set_hook(std::atomic<hook*>& slot, hook* h);
    static server_socket watch_server();
    // False once the server the client opened on no longer takes connections; true when that
    // cannot be told.
    bool server_listens() const;

    jack_client_t* client;
    double sample_rate;
    // Owned, or left with a client left to libjack (kept for the process's life).
    notice_state* notices = new notice_state;
    server_socket server;
    std::atomic<bool> busy{false};
    mutable std::recursive_mutex calls_mutex;
    // The clock: the 64-bit frame time of the last cycle's start, and the
    // steady clock's nanoseconds at frame time 0 (for estimates off the cycle).
    std::atomic<std::int64_t> cycle_start{0};
    std::atomic<std::int64_t> clock_origin{0};
    std::uint32_t last_frames = 0; // JACK's thread
    std::int64_t wraps = 0;        // JACK's thread
    // The first listing: physical audio, then MIDI; none when the client died first.
    using survey_lists = std::pair<port_lists, port_lists>;
    // One kind of the first listing, handed out once.
    std::optional<port_lists> first_ports(bool& handed_out, port_lists survey_lists::*kind);
    std::shared_future<std::optional<survey_lists>> survey;
    std::mutex survey_mutex;
    std::int64_t opened_ns = 0;
    bool audio_surveyed = false; // handed out; under survey_mutex
    bool midi_surveyed = false;  // handed out; under survey_mutex
};

} // namespace tessaro
