#include "platform/midi_fake.h"

namespace tessaro
{

bool midi_fake::open_input(int device, input_callback callback)
{
    if (device < 0 || device >= static_cast<int>(inputs.size()) || failing_inputs.count(device))
        return false;
    ++input_opens;
    callbacks[device] = std::move(callback);
    return true;
}

void midi_fake::close_input(int device)
{
    callbacks.erase(device);
}

bool midi_fake::open_output(int device)
{
    if (device < 0 || device >= static_cast<int>(outputs.size()) || failing_outputs.count(device))
        return false;
    open_outputs.insert(device);
    return true;
}

void midi_fake::close_output(int device)
{
    open_outputs.erase(device);
}

bool midi_fake::send(int device, std::uint32_t message)
{
    if (!open_outputs.count(device))
        return false;
    sent.emplace_back(device, message);
    return true;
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
