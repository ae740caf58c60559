/*
 * Keeps the test backend's open state in maps keyed by device number: open_input stores the
 * callback that inject calls later, and open_output stores the ring that drain empties, so a test
 * plays both the device's input thread and its sender.
 */
#include "platform/midi_fake.h"

namespace tessaro
{

bool midi_fake::open_input(int device, input_callback callback)
{
    if (device < 0 || device >= static_cast<int>(inputs.size()) || failing_inputs.count(device))
        return false;
    // Only successful opens count, so a test can tell a reopened device from a kept one.
    ++input_opens;
    callbacks[device] = std::move(callback);
    return true;
}

void midi_fake::close_input(int device)
{
    callbacks.erase(device);
}

bool midi_fake::open_output(int device, midi_output_ring* ring)
{
    if (device < 0 || device >= static_cast<int>(outputs.size()) || failing_outputs.count(device) || !ring)
        return false;
    ring->drop_all();
    open_outputs[device] = ring;
    return true;
}

void midi_fake::close_output(int device)
{
    open_outputs.erase(device);
}

std::vector<midi_output_message> midi_fake::drain(int device)
{
    std::vector<midi_output_message> got;
    auto it = open_outputs.find(device);
    if (it == open_outputs.end())
        return got;
    while (const midi_output_message* m = it->second->front()) {
        got.push_back(*m);
        it->second->pop();
    }
    return got;
}

bool midi_fake::inject(int device, std::vector<unsigned char> bytes, std::int64_t time)
{
    auto it = callbacks.find(device);
    if (it == callbacks.end())
        return false;
    it->second(bytes.data(), static_cast<int>(bytes.size()), time);
    return true;
}

} // namespace tessaro
