#pragma once
#include "platform/audio_driver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro
{

class audio_driver_imp : public audio_callbacks
{
  public:
    struct channel {
        int number = 0; // the device's channel number; differs from the index after a failed info
        bool active = false;
        int group = 0;
        int sample_type = 0;
        std::wstring name;
    };

    audio_driver_imp(audio_driver* owner, std::unique_ptr<audio_driver_list> list,
                     audio_settings_ref settings, log_sink log, audio_engine* engine);
    ~audio_driver_imp() override;

    // GUI thread. run loads, initialises and starts the chosen device; stop
    // must come first when a device is running.
    void run();
    bool init();
    bool start();
    void stop();
    void exit();
    void remove();
    void open_control_panel();
    void get_samplerates(std::vector<double>& rates);
    void get_buffersizes(std::vector<int>& sizes);

    // Only while stopped.
    void set_engine(audio_engine* e) { engine = e; }

    // Device thread.
    void buffer_switch(int index, bool direct) override;
    audio_time_info* buffer_switch_time_info(audio_time_info& time, int index, bool direct);
    void sample_rate_did_change(double) override {}
    int message(int selector, int value) override;
    // Device threads, outside buffer switches.
    void device_lost() override;
    void block_size_changed(int frames) override;

    int block_size() const { return format.block_size.load(std::memory_order_relaxed); }
    double sample_rate() const { return format.sample_rate.load(std::memory_order_relaxed); }
    bool running() const { return format.running.load(std::memory_order_relaxed); }
    // The running device went away; cleared by the next run.
    bool lost() const { return device_gone.load(std::memory_order_relaxed); }

    audio_driver* owner;
    audio_block_format format;
    std::vector<std::wstring> driver_names;
    int minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    bool post_output = false;
    int input_latency = 0, output_latency = 0;
    std::vector<channel> input_channels, output_channels;
    std::uint32_t input_mask = 0, output_mask = 0;
    std::vector<std::vector<float>> input_buffers, output_buffers;
    std::vector<audio_buffer_info> buffer_infos;
    // GUI thread: why the last run left the device stopped ("JACK: no server is running."), empty
    // when it runs.
    std::string failure;

  private:
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void release();
    // The chosen driver's name, as the log and the failure name it.
    std::string label() const;
    // Logs the failed step's end and keeps its reason.
    void fail(const char* reason);
    bool settings_names_listed_driver() const;
    void free_buffers();
    void make_buffers(int frames);

    std::unique_ptr<audio_driver_list> list;
    audio_settings_ref settings;
    log_sink log;
    audio_engine* engine;
    audio_backend* backend = nullptr;
    // Pointer tables handed to the engine, made with the buffers.
    std::vector<float*> input_pointers, output_pointers;
    std::vector<int> buffer_types; // sample type of each buffer record
    std::atomic<bool> device_gone{false};
    bool stopped = false; // GUI thread: stopped since the last run
};

} // namespace tessaro
