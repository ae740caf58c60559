/*
 * Keeps the standalone program's MIDI device lists across all backends, opens the devices the
 * settings' port choices name, and carries messages between device threads and the audio thread.
 * Input threads call receive, which turns a backend time stamp into a frame of the coming block
 * and posts the event into input_queue under input_lock. The audio thread takes the whole queue
 * and gives the nodes back to spare_nodes, so later posts mostly reuse nodes. Outgoing messages go
 * through port_output to each output's ring, stamped on the backend's clock from block_start,
 * which get_time refreshes at each block start. Backends and lists are made lazily by
 * settle_lists, before open touches any device.
 */
#include "platform/midi_driver_imp.h"

#include "platform/audio_driver.h"
#include "platform/utf.h"

#include <algorithm>

namespace tessaro
{

namespace
{

constexpr int port_count = 16;
// Input nodes kept ready per open input: the input threads (JACK's among them)
// then find a node for every event of a busy block without allocating.
constexpr std::size_t nodes_per_input = 512;

// Settings vectors may hold fewer than port_count entries; a missing entry reads as no choice.
int port_choice(const std::vector<int>& ports, int i)
{
    return i < static_cast<int>(ports.size()) ? ports[i] : -1;
}

// The last port that chose device d, or -1.
int chosen_port(const std::vector<int>& ports, int d)
{
    // Scans all ports instead of stopping at the first match, so the higher port wins: ports {3,
    // -1, 3} with d = 3 give 2.
    int port = -1;
    for (int i = 0; i < port_count; ++i)
        if (port_choice(ports, i) == d)
            port = i;
    return port;
}

// Choices from the settings file that name no listed device can never open.
void drop_unknown_devices(std::vector<int>& ports, std::size_t devices)
{
    // Only the first port_count entries are checked. -1 stays, and any other value outside 0 to
    // devices-1 becomes -1: with 4 devices, {2, 7, -3} becomes {2, -1, -1}.
    for (int i = 0; i < port_count && i < static_cast<int>(ports.size()); ++i)
        if (ports[i] != -1 && (ports[i] < 0 || ports[i] >= static_cast<int>(devices)))
            ports[i] = -1;
}

} // namespace

midi_driver_imp::midi_driver_imp(midi_driver* owner, std::function<midi_driver::backend_list()> make_backends,
                                 midi_settings_ref settings, const audio_block_format* format)
    : owner(owner), make_backends(std::move(make_backends)), settings(settings), format(format)
{
    // Every port starts with no device, so send_event drops everything until open maps the ports.
    for (auto& p : port_output)
        p = -1;
}

void midi_driver_imp::take_backends(midi_driver::backend_list made)
{
    // Runs once: after the backends are in place, later calls do nothing and the list passed in is
    // discarded.
    if (backends_made.load(std::memory_order_relaxed))
        return;
    // A factory given at construction takes the place of made, and is cleared after it runs.
    if (make_backends) {
        made = make_backends();
        make_backends = nullptr;
    }
    backends = std::move(made);
    // One atomic block start per backend, each on its own clock, seeded with now() so that input
    // stamps before the first get_time count from here.
    block_start = std::make_unique<std::atomic<std::int64_t>[]>(backends.size());
    for (std::size_t b = 0; b < backends.size(); ++b)
        block_start[b] = backends[b]->now();
    if (!backends.empty())
        origin = block_start[0];
    // Release pairs with get_time's acquire load: the audio thread reads backends and block_start
    // only after they are fully built.
    backends_made.store(true, std::memory_order_release);
}

void midi_driver_imp::settle_lists()
{
    // Lists once for the driver's life; later calls return without asking the backends again.
    if (listed)
        return;
    take_backends({});
    listed = true;
    list_inputs();
    list_outputs();
}

midi_driver_imp::~midi_driver_imp()
{
    // The backends are members, so they still exist here and are destroyed only after this body.
    for (std::size_t d = 0; d < inputs.size(); ++d)
        close_input(d);
    for (std::size_t d = 0; d < outputs.size(); ++d)
        close_output(d);
}

void midi_driver_imp::list_inputs()
{
    // Device indexes run across backends in backend order: with backends of 2 and 3 inputs,
    // backend 1's device 0 is index 2. Settings choices hold these indexes.
    inputs.clear();
    for (std::size_t b = 0; b < backends.size(); ++b) {
        const auto names = backends[b]->input_names();
        for (std::size_t d = 0; d < names.size(); ++d) {
            // Each input gets its own heap record so its address stays fixed while the vector
            // grows; open_input's callback captures that address.
            auto input = std::make_unique<input_device>();
            input->backend = b;
            input->device = d;
            input->name = from_utf8(names[d]);
            input->driver = this;
            inputs.push_back(std::move(input));
        }
    }
}

void midi_driver_imp::list_outputs()
{
    outputs.clear();
    for (std::size_t b = 0; b < backends.size(); ++b) {
        const auto names = backends[b]->output_names();
        for (std::size_t d = 0; d < names.size(); ++d)
            outputs.push_back({static_cast<int>(b), static_cast<int>(d), from_utf8(names[d]), false});
    }
}

// Every device is closed and the chosen ones opened again, except that a device which stays chosen
// is kept as it is where its backend allows: closing and opening a JACK port again would only
// disturb the server's graph, and libjack can read freed memory when a port is unregistered while
// its client handles a latency notice. A device that fails to open keeps its port, so that it
// opens again once it is back.
void midi_driver_imp::open()
{
    // Lists first, so the index checks and drop_unknown_devices below see the full lists.
    settle_lists();
    std::vector<bool> kept_inputs(inputs.size()), kept_outputs(outputs.size());
    for (std::size_t d = 0; d < inputs.size(); ++d) {
        const input_device& input = *inputs[d];
        // An input is kept only if it is open, some port still chooses it, and its backend lets it
        // stay. Every other input is closed now, including ones reopened below.
        kept_inputs[d] = input.open && chosen_port(settings.midi_inputs, static_cast<int>(d)) >= 0 &&
                         backends[input.backend]->keeps_input(input.device);
        if (!kept_inputs[d])
            close_input(d);
    }
    // Filled after closing and before opening, so new inputs find spare nodes from their first
    // message.
    fill_pool();
    drop_unknown_devices(settings.midi_inputs, inputs.size());
    for (std::size_t d = 0; d < inputs.size(); ++d) {
        if (kept_inputs[d]) {
            // A kept input only has its port updated; its callback and backend port stay as they
            // are.
            inputs[d]->port = chosen_port(settings.midi_inputs, static_cast<int>(d));
            continue;
        }
        // open_input closes and reopens on every matching port, so a device chosen by several
        // ports ends open under the last one.
        for (int i = 0; i < port_count; ++i)
            if (port_choice(settings.midi_inputs, i) == static_cast<int>(d))
                open_input(d);
    }

    lock_scope hold(output_lock);
    // Routing is emptied before any output closes; each ring outlives its device's close.
    for (auto& p : port_output)
        p = -1;
    for (std::size_t d = 0; d < outputs.size(); ++d) {
        const output_device& output = outputs[d];
        kept_outputs[d] = output.open && chosen_port(settings.midi_outputs, static_cast<int>(d)) >= 0 &&
                          backends[output.backend]->keeps_output(output.device);
        if (!kept_outputs[d])
            close_output(d);
    }
    drop_unknown_devices(settings.midi_outputs, outputs.size());
    for (std::size_t d = 0; d < outputs.size(); ++d)
        for (int i = 0; i < port_count && !kept_outputs[d]; ++i)
            if (port_choice(settings.midi_outputs, i) == static_cast<int>(d))
                open_output(d);
    // A port maps to its device only if that device ended up open, so a failed open leaves the
    // choice in the settings but routes nothing. Choices {1, -1, 1} with device 1 open give
    // port_output {1, -1, 1, -1, ...}.
    for (int i = 0; i < port_count; ++i) {
        const int d = port_choice(settings.midi_outputs, i);
        port_output[i] = d >= 0 && outputs[d].open ? d : -1;
    }
}

void midi_driver_imp::close()
{
    // Devices never listed were never opened.
    for (std::size_t d = 0; d < inputs.size(); ++d)
        close_input(d);
    lock_scope hold(output_lock);
    for (auto& p : port_output)
        p = -1;
    for (std::size_t d = 0; d < outputs.size(); ++d)
        close_output(d);
}

void midi_driver_imp::fill_pool()
{
    // Counts chosen devices once each however many ports name them, whether or not they will open.
    std::size_t chosen = 0;
    for (std::size_t d = 0; d < inputs.size(); ++d)
        for (int i = 0; i < port_count; ++i)
            if (port_choice(settings.midi_inputs, i) == static_cast<int>(d)) {
                ++chosen;
                break;
            }
    // Two chosen inputs want 1024 nodes. Queued events count as held, since they return to
    // spare_nodes after the block.
    const std::size_t want = chosen * nodes_per_input;
    std::size_t have = 0;
    {
        lock_scope hold(input_lock);
        have = spare_nodes.size() + input_queue.size();
    }
    // The pool only grows; closing inputs never shrinks it.
    if (have >= want)
        return;
    // Nodes are allocated into a local map without the lock, then spliced in by merge, so
    // take_events and give_back never wait on allocation.
    std::multimap<int, midi_input_event> made;
    for (std::size_t i = have; i < want; ++i)
        made.emplace_hint(made.end(), 0, midi_input_event{});
    lock_scope hold(input_lock);
    spare_nodes.merge(made);
}

bool midi_driver_imp::open_input(int d)
{
    if (d < 0 || d >= static_cast<int>(inputs.size()))
        return false;
    input_device& input = *inputs[d];
    // Closed and unported first, so a failed open leaves the device closed with port -1.
    close_input(d);
    input.port = -1;
    auto& backend = *backends[input.backend];
    // Until the engine's next block, time stamps count from the moment of opening.
    block_start[input.backend] = backend.now();
    auto* record = &input;
    // The record must outlive the backend's input, since the callback reaches the driver through
    // it.
    if (!backend.open_input(input.device, [record](const unsigned char* bytes, int count, std::int64_t time) {
            record->driver->receive(*record, bytes, count, time);
        }))
        return false;
    input.open = true;
    // Set only after the open succeeds; events arriving in between carry port -1.
    input.port = chosen_port(settings.midi_inputs, d);
    return true;
}

void midi_driver_imp::close_input(int d)
{
    if (d < 0 || d >= static_cast<int>(inputs.size()) || !inputs[d]->open)
        return;
    backends[inputs[d]->backend]->close_input(inputs[d]->device);
    inputs[d]->open = false;
}

bool midi_driver_imp::open_output(int d)
{
    if (d < 0 || d >= static_cast<int>(outputs.size()))
        return false;
    close_output(d);
    auto& output = outputs[d];
    // The backend reads outgoing messages from this ring.
    output.open = backends[output.backend]->open_output(output.device, output.ring.get());
    return output.open;
}

void midi_driver_imp::close_output(int d)
{
    if (d < 0 || d >= static_cast<int>(outputs.size()) || !outputs[d].open)
        return;
    backends[outputs[d].backend]->close_output(outputs[d].device);
    outputs[d].open = false;
}

void midi_driver_imp::post_event(int frame, const midi_input_event& event)
{
    {
        lock_scope hold(input_lock);
        if (!spare_nodes.empty()) {
            // A spare node is extracted and rewritten in place, so nothing allocates under the
            // lock.
            auto node = spare_nodes.extract(spare_nodes.begin());
            node.key() = frame;
            node.mapped() = event;
            input_queue.insert(std::move(node));
            return;
        }
    }
    // No spare node: one is made outside the lock the audio thread takes.
    std::multimap<int, midi_input_event> made;
    made.emplace(frame, event);
    lock_scope hold(input_lock);
    input_queue.merge(made);
}

void midi_driver_imp::send_event(int frame, std::uint32_t message, int port)
{
    // Without a format or a positive rate, frames cannot become ticks, so the message is dropped,
    // as are negative frames.
    const double rate = format ? format->sample_rate.load(std::memory_order_relaxed) : 0.0;
    if (!(rate > 0) || frame < 0)
        return;
    // Statuses 0xF0 and up go by device and ignore port.
    if ((message & 0xFF) >= 0xF0) {
        // Clock, start, stop and song position: to every output in use, once each.
        int done[port_count];
        int n = 0;
        for (int i = 0; i < port_count; ++i) {
            const int d = port_output[i].load(std::memory_order_relaxed);
            if (d < 0 || std::find(done, done + n, d) != done + n)
                continue;
            done[n++] = d;
            queue_output(d, frame, message, rate);
        }
    } else if (port >= 0 && port < port_count) {
        // A port out of range or without an open device drops the message.
        const int d = port_output[port].load(std::memory_order_relaxed);
        if (d >= 0)
            queue_output(d, frame, message, rate);
    }
}

void midi_driver_imp::queue_output(int d, int frame, std::uint32_t message, double rate)
{
    output_device& out = outputs[d];
    const double ticks = static_cast<double>(backends[out.backend]->ticks_per_second());
    // Frame to ticks, rounded: frame 480 at 48000 Hz on a 1000-tick clock adds 10 ticks; frame 100
    // gives 2.083 + 0.5, so 2.
    const std::int64_t time = block_start[out.backend].load(std::memory_order_relaxed) +
                              static_cast<std::int64_t>(frame * ticks / rate + 0.5);
    out.ring->push({time, message}); // a full ring drops the message
}

void midi_driver_imp::take_events(std::multimap<int, midi_input_event>& out)
{
    lock_scope hold(input_lock);
    // merge moves the nodes: nothing is allocated on the audio thread.
    out.merge(input_queue);
}

void midi_driver_imp::give_back(std::multimap<int, midi_input_event>& used)
{
    lock_scope hold(input_lock);
    // used ends empty; stale keys on the nodes do not matter, since post_event rewrites them.
    spare_nodes.merge(used);
}

bool midi_driver_imp::ports_lost() const
{
    return std::any_of(backends.begin(), backends.end(), [](const auto& b) { return b->lost(); });
}

int midi_driver_imp::get_time()
{
    // Before the backends are made, or with none, the time is 0 and no block start moves.
    if (!backends_made.load(std::memory_order_acquire) || backends.empty())
        return 0;
    // Each backend's block start moves to its own now(), so input stamps and output times of the
    // coming block count from here.
    for (std::size_t b = 0; b < backends.size(); ++b)
        block_start[b].store(backends[b]->now(), std::memory_order_relaxed);
    const std::int64_t ticks = block_start[0].load(std::memory_order_relaxed) - origin;
    // Only backend 0 gives the time: 2500 ticks since origin at 1000 ticks per second is 2500 ms.
    return static_cast<int>(ticks * 1000 / backends[0]->ticks_per_second());
}

void midi_driver_imp::receive(input_device& input, const unsigned char* bytes, int count, std::int64_t time)
{
    // Only one- to three-byte messages are queued.
    if (count < 1 || count > 3)
        return;
    if (bytes[0] == 0xFE)
        return; // active sensing
    midi_input_event event;
    // Bytes pack low byte first: bytes 90 3C 64 become 0x643C90.
    for (int i = 0; i < count; ++i)
        event.message |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    // Read at arrival, so an event carries whatever port open last set, -1 while reopening.
    event.port = input.port.load(std::memory_order_relaxed);

    // Stamps before the block start clamp to frame 0.
    const std::int64_t d =
        std::max<std::int64_t>(0, time - block_start[input.backend].load(std::memory_order_relaxed));
    const double rate = format ? format->sample_rate.load(std::memory_order_relaxed) : 0.0;
    const int b = format ? format->block_size.load(std::memory_order_relaxed) : 0;
    const double ticks = static_cast<double>(backends[input.backend]->ticks_per_second());
    const double position = static_cast<double>(d) * rate / ticks;
    // 10 ticks at 1000 per second and 48000 Hz give position 480: frame 480 in a 512-frame block,
    // clamped to 255 in a 256-frame block. No format gives rate 0 and block 0, so frame 0.
    int frame;
    if (position < b)
        frame = static_cast<int>(position);
    else
        frame = b > 1 ? b - 1 : 0;
    post_event(frame, event);
}

} // namespace tessaro
