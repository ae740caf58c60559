// The reference the idle measurement reads the program against: a JACK client that does nothing,
// with 2 inputs and 2 outputs, on the server JACK_DEFAULT_SERVER names. Runs until it is ended.
#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t ending = 0;

int process(jack_nframes_t, void*)
{
    return 0;
}

} // namespace

int main()
{
    std::signal(SIGTERM, [](int) { ending = 1; });
    std::signal(SIGINT, [](int) { ending = 1; });
    jack_client_t* client = jack_client_open("idle_client", JackNoStartServer, nullptr);
    if (!client) {
        std::fprintf(stderr, "idle_jack_client: no JACK server\n");
        return 1;
    }
    jack_set_process_callback(client, process, nullptr);
    for (const char* name : {"in_1", "in_2"})
        jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (const char* name : {"out_1", "out_2"})
        jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return 1;
    }
    while (!ending)
        pause();
    jack_client_close(client);
    return 0;
}
