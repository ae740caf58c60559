#pragma once
// A MIDI device family for tests: named devices that can be made to fail, a
// clock the test sets, and input the test injects.
#include "platform/midi_backend.h"

#include <map>
#include <set>

namespace tessaro
{

class midi_fake : public midi_backend
{
  public:
    midi_fake(std::vector<std::string> inputs, std::vector<std::string> outputs,
              std::int64_t ticks_per_second = 1000)
        : inputs(std::move(inputs)), outputs(std::move(outputs)), ticks(ticks_per_second)
    {
    }

    std::vector<std::string> input_names() override { return inputs; }
    std::vector<std::string> output_names() override { return outputs; }
    bool open_input(int device, input_callback callback) override;
    void close_input(int device) override;
    bool open_output(int device, midi_output_ring* ring) override;
    void close_output(int device) override;
    std::int64_t now() override { return clock; }
    std::int64_t ticks_per_second() override { return ticks; }

    // Delivers a message as the device's input thread would; false when closed.
    bool inject(int device, std::vector<unsigned char> bytes, std::int64_t time);
    bool input_open(int device) const { return callbacks.count(device) != 0; }
    bool keeps_input(int device) const override { return keeps_devices && input_open(device); }
    bool keeps_output(int device) const override { return keeps_devices && open_outputs.count(device) != 0; }
    // Takes what waits for an open output, as its sender would.
    std::vector<midi_output_message> drain(int device);

    std::vector<std::string> inputs, outputs;
    std::int64_t ticks;
    std::int64_t clock = 0;
    std::set<int> failing_inputs, failing_outputs;
    std::map<int, midi_output_ring*> open_outputs;
    int input_opens = 0;
    // Open devices stay as they are when the driver opens again, as JACK ports do.
    bool keeps_devices = false;

  private:
    std::map<int, input_callback> callbacks;
};

} // namespace tessaro
