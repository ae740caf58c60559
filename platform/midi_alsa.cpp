/*
 * Lists the ALSA sequencer's ports once at construction, readable and subscribable ones as sources
 * and writable and subscribable ones as targets, and opens them by index. Each open input gets its
 * own non-blocking sequencer connection with a port subscribed from the source, plus a thread that
 * decodes events to raw bytes and passes short messages with a steady-clock nanosecond stamp to
 * the callback. Outputs share the listing handle: each gets its own port connected to the target
 * and an encoder. One sender thread, started by the first open_output, scans every open writer's
 * ring under writers_mutex each millisecond and sends what is due.
 */
#include "platform/midi_alsa.h"

#include <poll.h>

#include <chrono>
#include <thread>

namespace tessaro
{

midi_alsa::midi_alsa()
{
    // Without a sequencer seq stays null and both lists stay empty, so every open fails its range
    // or null check.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
        seq = nullptr;
        return;
    }
    snd_seq_set_client_name(seq, "Tessaro");
    const int own = snd_seq_client_id(seq);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    // Starting from client -1 walks all clients; our own and the system client are skipped.
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == own || id == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                continue;
            const address a{std::string(snd_seq_client_info_get_name(client)) + ":" +
                                snd_seq_port_info_get_name(port),
                            id, snd_seq_port_info_get_port(port)};
            const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            // A port that can be both read and written is listed as an input and an output.
            if ((caps & readable) == readable)
                sources.push_back(a);
            if ((caps & writable) == writable)
                targets.push_back(a);
        }
    }
    // Slots share the lists' indices; a null reader or a writer with port -1 means closed.
    readers.resize(sources.size());
    writers.resize(targets.size());
}

midi_alsa::~midi_alsa()
{
    // exchange both stops the loop and tells whether a sender was started; it is joined before
    // outputs are closed because it uses writers and seq.
    if (sending.exchange(false) && sender.joinable())
        sender.join();
    for (std::size_t d = 0; d < readers.size(); ++d)
        close_input(d);
    for (std::size_t d = 0; d < writers.size(); ++d)
        close_output(d);
    if (seq)
        snd_seq_close(seq);
}

std::vector<std::string> midi_alsa::input_names()
{
    std::vector<std::string> names;
    for (const auto& a : sources)
        names.push_back(a.name);
    return names;
}

std::vector<std::string> midi_alsa::output_names()
{
    std::vector<std::string> names;
    for (const auto& a : targets)
        names.push_back(a.name);
    return names;
}

std::int64_t midi_alsa::now()
{
    // Nanoseconds on steady_clock, matching ticks_per_second and the input stamps.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool midi_alsa::open_input(int d, input_callback callback)
{
    if (d < 0 || d >= static_cast<int>(sources.size()))
        return false;
    // Reopening an open device first stops and joins its thread.
    close_input(d);
    auto r = std::make_unique<reader>();
    if (snd_seq_open(&r->seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_set_client_name(r->seq, "Tessaro input");
    const int port =
        snd_seq_create_simple_port(r->seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_connect_from(r->seq, port, sources[d].client, sources[d].port) < 0 ||
        snd_midi_event_new(16, &r->decoder) < 0) {
        snd_seq_close(r->seq);
        return false;
    }
    snd_midi_event_no_status(r->decoder, 1); // every message with its status byte
    r->callback = std::move(callback);
    // The thread gets a raw pointer; readers[d] owns the reader until close_input has joined the
    // thread.
    r->thread = std::thread(&midi_alsa::read_loop, r.get());
    readers[d] = std::move(r);
    return true;
}

void midi_alsa::read_loop(reader* r)
{
    const int count = snd_seq_poll_descriptors_count(r->seq, POLLIN);
    std::vector<pollfd> fds(count);
    snd_seq_poll_descriptors(r->seq, fds.data(), count, POLLIN);
    while (r->running.load()) {
        // The 50 ms timeout bounds how long close_input waits for the loop to notice running is
        // false.
        if (poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        snd_seq_event_t* event = nullptr;
        // Drains everything pending after each wakeup; the non-blocking handle returns a negative
        // value once empty.
        while (snd_seq_event_input(r->seq, &event) >= 0 && event) {
            const std::int64_t time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
            unsigned char bytes[16];
            const long n = snd_midi_event_decode(r->decoder, bytes, sizeof bytes, event);
            // Short messages only: system exclusive data is not passed on.
            if (n >= 1 && n <= 3)
                r->callback(bytes, static_cast<int>(n), time);
            event = nullptr;
        }
    }
}

void midi_alsa::close_input(int d)
{
    if (d < 0 || d >= static_cast<int>(readers.size()) || !readers[d])
        return;
    reader& r = *readers[d];
    // Stop and join before freeing decoder and handle, which keeps the promise that the callback
    // never runs after close_input returns.
    r.running = false;
    if (r.thread.joinable())
        r.thread.join();
    snd_midi_event_free(r.decoder);
    snd_seq_close(r.seq);
    readers[d].reset();
}

bool midi_alsa::open_output(int d, midi_output_ring* ring)
{
    if (!seq || !ring || d < 0 || d >= static_cast<int>(targets.size()))
        return false;
    {
        // The sender thread uses the same sequencer handle.
        std::lock_guard<std::mutex> hold(writers_mutex);
        close_output_locked(d);
        writer w;
        // Device 0 gets a port named "out 1".
        w.port = snd_seq_create_simple_port(seq, ("out " + std::to_string(d + 1)).c_str(),
                                            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (w.port < 0)
            return false;
        if (snd_seq_connect_to(seq, w.port, targets[d].client, targets[d].port) < 0 ||
            snd_midi_event_new(16, &w.encoder) < 0) {
            snd_seq_delete_simple_port(seq, w.port);
            return false;
        }
        // Empties the ring so nothing queued before opening goes out.
        ring->drop_all();
        w.ring = ring;
        writers[d] = w;
    }
    // Only the first open starts the sender; later opens find sending already true.
    if (!sending.exchange(true))
        sender = std::thread(&midi_alsa::send_loop, this);
    return true;
}

void midi_alsa::close_output(int d)
{
    std::lock_guard<std::mutex> hold(writers_mutex);
    close_output_locked(d);
}

void midi_alsa::close_output_locked(int d)
{
    // Port -1 marks a closed slot, so closing twice or closing a never-opened device does nothing.
    if (d < 0 || d >= static_cast<int>(writers.size()) || writers[d].port < 0)
        return;
    snd_seq_delete_simple_port(seq, writers[d].port);
    snd_midi_event_free(writers[d].encoder);
    writers[d] = writer{};
}

void midi_alsa::send_loop()
{
    // Every millisecond: what is due goes out, in ring order.
    while (sending.load()) {
        {
            std::lock_guard<std::mutex> hold(writers_mutex);
            const std::int64_t t = now();
            for (const writer& w : writers) {
                if (w.port < 0)
                    continue;
                while (const midi_output_message* m = w.ring->front()) {
                    // Stops at the first message not yet due, keeping ring order; messages whose
                    // time has passed go at once.
                    if (m->time > t)
                        break;
                    send(w, m->message);
                    w.ring->pop();
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void midi_alsa::send(const writer& w, std::uint32_t message)
{
    // Status in the low byte, data bytes above it: 0x403C90 gives 0x90, 0x3C, 0x40.
    const unsigned char bytes[3] = {static_cast<unsigned char>(message),
                                    static_cast<unsigned char>(message >> 8),
                                    static_cast<unsigned char>(message >> 16)};
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Reset so running status from the previous message does not carry over.
    snd_midi_event_reset_encode(w.encoder);
    long used = 0;
    // Feeds bytes until the encoder reports a complete event; a one- or two-byte message completes
    // early and the rest are not fed.
    for (int i = 0; i < 3 && used == 0; ++i)
        used = snd_midi_event_encode_byte(w.encoder, bytes[i], &event);
    if (used <= 0)
        return;
    snd_seq_ev_set_source(&event, w.port);
    snd_seq_ev_set_subs(&event);
    // Delivered at once to every subscriber instead of through a sequencer queue; timing comes
    // from send_loop.
    snd_seq_ev_set_direct(&event);
    snd_seq_event_output_direct(seq, &event);
}

} // namespace tessaro
