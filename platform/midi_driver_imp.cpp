#include "platform/midi_driver_imp.h"

#include "platform/audio_driver.h"
#include "platform/utf.h"

#include <algorithm>

namespace tessaro
{

namespace
{

constexpr int port_count = 16;

int port_choice(const std::vector<int>& ports, int i)
{
    return i < static_cast<int>(ports.size()) ? ports[i] : -1;
}

// Choices from the settings file that name no listed device can never open.
void drop_unknown_devices(std::vector<int>& ports, std::size_t devices)
{
    for (int i = 0; i < port_count && i < static_cast<int>(ports.size()); ++i)
        if (ports[i] != -1 && (ports[i] < 0 || ports[i] >= static_cast<int>(devices)))
            ports[i] = -1;
}

} // namespace

midi_driver_imp::midi_driver_imp(midi_driver* owner, std::vector<std::unique_ptr<midi_backend>> backends,
                                 midi_settings_ref settings, const audio_block_format* format)
    : owner(owner), backends(std::move(backends)), settings(settings), format(format)
{
    block_start = std::make_unique<std::atomic<std::int64_t>[]>(this->backends.size());
    for (std::size_t b = 0; b < this->backends.size(); ++b)
        block_start[b] = this->backends[b]->now();
    if (!this->backends.empty())
        origin = block_start[0];
    list_inputs();
    list_outputs();
}

midi_driver_imp::~midi_driver_imp()
{
    for (std::size_t d = 0; d < inputs.size(); ++d)
        close_input(d);
    for (std::size_t d = 0; d < outputs.size(); ++d)
        close_output(d);
}

void midi_driver_imp::list_inputs()
{
    inputs.clear();
    for (std::size_t b = 0; b < backends.size(); ++b) {
        const auto names = backends[b]->input_names();
        for (std::size_t d = 0; d < names.size(); ++d) {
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

void midi_driver_imp::open()
{
    for (std::size_t d = 0; d < inputs.size(); ++d)
        close_input(d);
    drop_unknown_devices(settings.midi_inputs, inputs.size());
    for (std::size_t d = 0; d < inputs.size(); ++d)
        for (int i = 0; i < port_count; ++i)
            if (port_choice(settings.midi_inputs, i) == static_cast<int>(d) && !open_input(d))
                settings.midi_inputs[i] = -1;

    lock_scope hold(output_lock);
    for (std::size_t d = 0; d < outputs.size(); ++d)
        close_output(d);
    drop_unknown_devices(settings.midi_outputs, outputs.size());
    for (std::size_t d = 0; d < outputs.size(); ++d)
        for (int i = 0; i < port_count; ++i)
            if (port_choice(settings.midi_outputs, i) == static_cast<int>(d) && !open_output(d))
                settings.midi_outputs[i] = -1;
}

void midi_driver_imp::close()
{
    for (std::size_t d = 0; d < inputs.size(); ++d)
        close_input(d);
    lock_scope hold(output_lock);
    for (std::size_t d = 0; d < outputs.size(); ++d)
        close_output(d);
}

bool midi_driver_imp::open_input(int d)
{
    if (d < 0 || d >= static_cast<int>(inputs.size()))
        return false;
    input_device& input = *inputs[d];
    close_input(d);
    input.port = -1;
    auto& backend = *backends[input.backend];
    // Until the engine's next block, time stamps count from the moment of opening.
    block_start[input.backend] = backend.now();
    auto* record = &input;
    if (!backend.open_input(input.device, [record](const unsigned char* bytes, int count, std::int64_t time) {
            record->driver->receive(*record, bytes, count, time);
        }))
        return false;
    input.open = true;
    int port = -1;
    for (int i = 0; i < port_count; ++i)
        if (port_choice(settings.midi_inputs, i) == d)
            port = i;
    input.port = port;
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
    output.open = backends[output.backend]->open_output(output.device);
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
    lock_scope hold(input_lock);
    if (spare_nodes.empty()) {
        input_queue.emplace(frame, event);
        return;
    }
    auto node = spare_nodes.extract(spare_nodes.begin());
    node.key() = frame;
    node.mapped() = event;
    input_queue.insert(std::move(node));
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
    spare_nodes.merge(used);
}

int midi_driver_imp::get_time()
{
    if (backends.empty())
        return 0;
    for (std::size_t b = 0; b < backends.size(); ++b)
        block_start[b].store(backends[b]->now(), std::memory_order_relaxed);
    const std::int64_t ticks = block_start[0].load(std::memory_order_relaxed) - origin;
    return static_cast<int>(ticks * 1000 / backends[0]->ticks_per_second());
}

void midi_driver_imp::receive(input_device& input, const unsigned char* bytes, int count, std::int64_t time)
{
    if (count < 1 || count > 3)
        return;
    if (bytes[0] == 0xFE)
        return; // active sensing
    midi_input_event event;
    for (int i = 0; i < count; ++i)
        event.message |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    event.port = input.port.load(std::memory_order_relaxed);

    const std::int64_t d =
        std::max<std::int64_t>(0, time - block_start[input.backend].load(std::memory_order_relaxed));
    const double rate = format ? format->sample_rate.load(std::memory_order_relaxed) : 0.0;
    const int b = format ? format->block_size.load(std::memory_order_relaxed) : 0;
    const double ticks = static_cast<double>(backends[input.backend]->ticks_per_second());
    const double position = static_cast<double>(d) * rate / ticks;
    int frame;
    if (position < b)
        frame = static_cast<int>(position);
    else
        frame = b > 1 ? b - 1 : 0;
    post_event(frame, event);
}

} // namespace tessaro
