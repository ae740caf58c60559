#pragma once
// The audio device "JACK": the process callback is the buffer switch, samples
// are 32-bit floats in JACK's own port buffers, and the rate and block size are
// the server's. When the server changes its block size, the host rebuilds its
// buffers from JACK's notification thread; when the server goes away, the
// host hears of it and the device stays dead until it is loaded again. Channel c is our port in_<c+1> /
// out_<c+1>, joined to the server's physical port c when it has one.
#include "platform/audio_backend.h"
#include "platform/audio_jack_client.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tessaro
{

// What each of our audio ports was joined to when the device last gave its buffers up, by port
// name. It outlives the device, which is loaded anew at every start.
struct jack_port_joins {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> ports;
};

class audio_jack : public audio_backend, private audio_jack_client::hook
{
  public:
    // Null when no JACK server answers. With `kept`, a restart of the device joins each port to
    // what it was joined to before, joins made or undone by hand included.
    static std::unique_ptr<audio_jack> create(jack_port_joins* kept = nullptr);
    ~audio_jack() override;

    int init() override;
    int get_channels(int& inputs, int& outputs) override;
    int get_buffer_size(int& minimum, int& maximum, int& preferred, int& granularity) override;
    int can_sample_rate(double rate) override;
    int set_sample_rate(double rate) override;
    int output_ready() override { return audio_not_present; }
    int get_channel_info(int channel, bool is_input, audio_channel_info& info) override;
    int create_buffers(audio_buffer_info* infos, int count, int frames, audio_callbacks* callbacks) override;
    int get_latencies(int& input, int& output) override;
    int start() override;
    int stop() override;
    int dispose_buffers() override;
    int control_panel() override { return audio_not_present; }
    int get_sample_position(std::int64_t& position, std::int64_t& system_time) override;
    void exit() override {}
    bool fixed_sample_rate(double& rate) override;

  private:
    audio_jack(std::shared_ptr<audio_jack_client> client, jack_port_joins* kept)
        : client(std::move(client)), joins(kept)
    {
    }
    void process(jack_nframes_t frames) override;
    void server_lost() override;
    void block_size_changed(jack_nframes_t frames) override;
    // Joins each port to what it was joined to before the last restart, else to its physical port.
    void connect_ports();
    // Notes what each port is joined to, before the ports go.
    void keep_connections();
    bool alive() const { return client->alive(); }

    std::shared_ptr<audio_jack_client> client;
    jack_port_joins* joins;
    std::vector<std::string> physical_inputs, physical_outputs; // capture and playback ports
    audio_buffer_info* infos = nullptr;
    std::vector<jack_port_t*> ports; // one per buffer record
    // The block size the host's buffers are made for; read by the process cycle.
    std::atomic<int> frames{0};
    std::mutex resize_mutex; // JACK's notice and start() may both resize
    audio_callbacks* callbacks = nullptr;
    bool started = false;
    std::atomic<std::int64_t> position{0};
};

} // namespace tessaro
