/*
 * midi_driver is a thin front: each call forwards to midi_driver_imp, which holds the device lists
 * and events. The first constructor hands over backends already built; the second hands over a
 * function that makes them, leaving their creation to the imp. The name lists call settle_lists
 * before reading the imp's inputs and outputs.
 */
#include "platform/midi_driver.h"

#include "platform/midi_driver_imp.h"

namespace tessaro
{

midi_driver::midi_driver(backend_list backends, midi_settings_ref settings, const audio_block_format* format)
    : pimpl(std::make_unique<midi_driver_imp>(this, nullptr, settings, format))
{
    pimpl->take_backends(std::move(backends));
}

midi_driver::midi_driver(std::function<backend_list()> make_backends, midi_settings_ref settings,
                         const audio_block_format* format)
    : pimpl(std::make_unique<midi_driver_imp>(this, std::move(make_backends), settings, format))
{
}

// Defaulted here, where midi_driver_imp is a complete type, so the unique_ptr can delete it.
midi_driver::~midi_driver() = default;

std::vector<std::wstring> midi_driver::get_input_names() const
{
    pimpl->settle_lists();
    std::vector<std::wstring> names;
    for (const auto& input : pimpl->inputs)
        names.push_back(input->name);
    return names;
}

std::vector<std::wstring> midi_driver::get_output_names() const
{
    pimpl->settle_lists();
    std::vector<std::wstring> names;
    for (const auto& output : pimpl->outputs)
        names.push_back(output.name);
    return names;
}

void midi_driver::open()
{
    pimpl->open();
}
void midi_driver::close()
{
    pimpl->close();
}
void midi_driver::post_event(int frame, const midi_input_event& event)
{
    pimpl->post_event(frame, event);
}
void midi_driver::send_event(int frame, std::uint32_t message, int port)
{
    pimpl->send_event(frame, message, port);
}
void midi_driver::take_events(std::multimap<int, midi_input_event>& out)
{
    pimpl->take_events(out);
}
void midi_driver::give_back(std::multimap<int, midi_input_event>& used)
{
    pimpl->give_back(used);
}
int midi_driver::get_time()
{
    return pimpl->get_time();
}

} // namespace tessaro
