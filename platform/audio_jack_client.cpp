#include "platform/audio_jack_client.h"

#include <mutex>
#include <pthread.h>
#include <thread>

namespace tessaro
{

namespace
{
std::mutex shared_mutex;
std::weak_ptr<audio_jack_client> shared_client;
} // namespace

std::shared_ptr<audio_jack_client> audio_jack_client::acquire()
{
    std::lock_guard<std::mutex> hold(shared_mutex);
    if (auto existing = shared_client.lock(); existing && existing->alive())
        return existing;
    jack_status_t status;
    jack_client_t* c = jack_client_open("Tessaro", JackNoStartServer, &status);
    if (!c)
        return nullptr;
    std::shared_ptr<audio_jack_client> made(new audio_jack_client(c));
    jack_set_process_callback(c, &audio_jack_client::process, made.get());
    jack_on_shutdown(c, &audio_jack_client::shutdown, made.get());
    if (jack_activate(c) != 0)
        return nullptr; // the destructor closes the client
    shared_client = made;
    return made;
}

audio_jack_client::~audio_jack_client()
{
    if (running)
        jack_deactivate(client);
    jack_client_close(client);
}

int audio_jack_client::process(jack_nframes_t frames, void* self)
{
    auto* me = static_cast<audio_jack_client*>(self);
    me->busy.store(true);
    if (hook* h = me->audio.load())
        h->process(frames);
    if (hook* h = me->midi.load())
        h->process(frames);
    me->busy.store(false);
    return 0;
}

void audio_jack_client::shutdown(void* self)
{
    static_cast<audio_jack_client*>(self)->running = false;
}

void audio_jack_client::wait_for_cycle() const
{
    // The hook pointer was cleared before busy is read (both sequentially
    // consistent), so a cycle that still saw it is the one running now.
    if (pthread_equal(pthread_self(), jack_client_thread_id(client)))
        return;
    while (busy.load() && running.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void audio_jack_client::set_audio(hook* h)
{
    audio.store(h);
    if (!h)
        wait_for_cycle();
}

void audio_jack_client::set_midi(hook* h)
{
    midi.store(h);
    if (!h)
        wait_for_cycle();
}

std::int64_t audio_jack_client::frame_time() const
{
    if (pthread_equal(pthread_self(), jack_client_thread_id(client)))
        return jack_last_frame_time(client);
    return jack_frame_time(client);
}

} // namespace tessaro
