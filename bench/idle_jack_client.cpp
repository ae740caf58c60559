// The references the idle measurement reads the program against: a JACK client that does nothing,
// with 2 inputs and 2 outputs, on the server JACK_DEFAULT_SERVER names. Runs until it is ended.
// With --tick=MS it also holds a connection to the X display and wakes every MS milliseconds to
// read it, as a window's timer does, and does nothing else: what such a tick costs on this machine.
#include <X11/Xlib.h>
#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t ending = 0;

int process(jack_nframes_t, void*)
{
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int tick_ms = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tick=", 7) == 0 && std::atoi(argv[i] + 7) > 0) {
            tick_ms = std::atoi(argv[i] + 7);
        } else {
            std::fprintf(stderr, "usage: idle_jack_client [--tick=MS]\n");
            return 2;
        }
    }
    std::signal(SIGTERM, [](int) { ending = 1; });
    std::signal(SIGINT, [](int) { ending = 1; });
    Display* display = nullptr;
    if (tick_ms > 0 && !(display = XOpenDisplay(nullptr))) {
        std::fprintf(stderr, "idle_jack_client: no X display\n");
        return 1;
    }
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
    while (!ending) {
        if (!display) {
            pause();
            continue;
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, tick_ms);
    }
    jack_client_close(client);
    if (display)
        XCloseDisplay(display);
    return 0;
}
