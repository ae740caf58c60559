#pragma once
// The process's one connection to a JACK server, shared by the audio device
// and the JACK MIDI ports so that both run in the same process cycle: first
// the audio block, then the MIDI input of that cycle, which the MIDI driver
// thus stamps against the block that just started.
#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaro
{

class audio_jack_client
{
  public:
    // Work done in the process callback (JACK's thread).
    class hook
    {
      public:
        virtual ~hook() = default;
        virtual void process(jack_nframes_t frames) = 0;
    };

    // Opens the connection on first use (the server named by JACK_DEFAULT_SERVER,
    // never started here); null when no server answers.
    static std::shared_ptr<audio_jack_client> acquire();
    ~audio_jack_client();
    audio_jack_client(const audio_jack_client&) = delete;
    audio_jack_client& operator=(const audio_jack_client&) = delete;

    jack_client_t* handle() const { return client; }
    bool alive() const { return running.load(); }
    // Setting null returns only once no process cycle uses the old hook.
    void set_audio(hook* h);
    void set_midi(hook* h);
    // Frame time of the current cycle on JACK's thread, else the estimate of now.
    std::int64_t frame_time() const;
    // Returns once the process cycle in progress, if any, has ended.
    void wait_for_cycle() const;

  private:
    explicit audio_jack_client(jack_client_t* client) : client(client) {}
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(void* self);

    jack_client_t* client;
    std::atomic<hook*> audio{nullptr};
    std::atomic<hook*> midi{nullptr};
    std::atomic<bool> busy{false};
    std::atomic<bool> running{true};
};

} // namespace tessaro
