// The plug-in object the host talks to: the whole application (settings, librarian, registry,
// project and engine) built inside a VST 2 host, answering the host's queries, driving one engine
// block per host block with the host's MIDI and time, and handing MIDI events to the host.
#pragma once

#include "app/main_plugin.h"
#include "vst_shell/vst_effect_base.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class gui_imp;
class instance;
class instance_platform_vst;
class project_imp;

class vst : public vst_effect_base, public main_plugin
{
  public:
    // Starts the application over the data folder; program_stem tells the effect build from the
    // instrument. Throws when the start-up fails.
    // startup_problem, when not empty, is logged and shown in the editor (a missing data folder).
    vst(vst2::audioMasterCallback host, const std::wstring& data_folder, const std::wstring& program_stem,
        const std::wstring& startup_problem = {});
    ~vst() override;

    // The editor that shows the main window in the host's frame.
    class editor;

    std::unique_ptr<instance> application;
    // The main window's binder: root view and main dialog, built without a system window, with the
    // skin, at the first editor call (main_window); the audio path needs neither.
    std::unique_ptr<gui_imp> gui;
    gui_imp& main_window();
    double last_host_position = 0.0;
    int input_channels = 0;
    int output_channels = 0;

    // Queries.
    void set_parameter(int index, float value) override;
    float get_parameter(int index) override;
    void get_parameter_name(int index, char* text, std::size_t size) override;
    void get_parameter_display(int index, char* text, std::size_t size) override;
    void get_program_name(char* text, std::size_t size) override;
    bool get_program_name_indexed(int category, int index, char* text, std::size_t size) override;
    int get_chunk(void** data, bool is_preset) override;
    int set_chunk(void* data, int size, bool is_preset) override;
    void resume() override;
    bool get_input_properties(int index, vst2::VstPinProperties* props) override;
    bool get_output_properties(int index, vst2::VstPinProperties* props) override;
    int get_plug_category() override;
    bool get_effect_name(char* text, std::size_t size) override;
    bool get_product_string(char* text, std::size_t size) override;
    bool get_vendor_string(char* text, std::size_t size) override;
    int get_vendor_version() override;
    int can_do(const char* text) override;

    // The bridge to the engine.
    void set_sample_rate(float rate) override;
    void set_block_size(int frames) override;
    void process(float** inputs, float** outputs, int frames) override;
    void process_replacing(float** inputs, float** outputs, int frames) override;
    int process_events(vst2::VstEvents* events) override;
    // Copies the host's time into the transport record before a block.
    void sync_host_time();
    void send_midi_events(const std::multimap<int, midi_event>& events) override;
    // Worker thread: the newest chunk the host set, read in place of the running project.
    void worker_job() override;
    // Any thread but the audio thread: kept for the editor as tell() keeps it, without the log.
    void notice(const std::wstring& caption, const std::wstring& text) override;

    // Any thread but the audio thread: writes the text to the log and to the standard error, and
    // keeps it for the editor, which shows it in a box once it is open. No box is ever shown from
    // the host's construction, open or audio calls: a scanning host would wait on it.
    void tell(const std::wstring& caption, const std::wstring& text);
    // The texts kept for the editor, oldest first; taken once.
    std::vector<std::pair<std::wstring, std::wstring>> take_notices();
    bool has_notices();

    // The largest chunk a host may give: far beyond any project, and no larger copy is made.
    static constexpr std::size_t max_chunk_bytes = std::size_t(64) << 20;

  private:
    project_imp* project() const;

    // A piece of a longer host block, offset frames into it: under host sync the transport moves
    // to the piece's own position.
    void advance_host_time(int offset, int frames);
    // The MIDI the engine sent during the host's block, to the host in one call.
    void send_block_midi();
    static void fill_midi_event(vst2::VstMidiEvent& m, int frame, std::uint32_t message);
    // Hands the first count prepared events to the host.
    void deliver_midi(int count);
    bool pin_properties(int index, int count, vst2::VstPinProperties* props);
    void run_block(float** inputs, float** outputs, int offset, int frames, bool copy_inputs);
    void reserve_inputs(int frames);

    instance_platform_vst* platform = nullptr;
    // The host's session: the bytes handed out by the last get_chunk, and the newest chunk set
    // and not yet loaded (what a get_chunk meanwhile hands back); both under chunk_lock.
    std::string chunk;
    std::mutex chunk_lock;
    std::shared_ptr<const std::string> newest_chunk;
    // The last chunk set that did not load (a newer version's project, a damaged one), with the
    // rack as it was then (project_imp::rack_copy): get_chunk hands those bytes back for as long as
    // the rack is the same, so that the host's next save keeps the musician's project; once the
    // rack is changed, it hands out the rack. Written by the worker under the worker gate and
    // chunk_lock, dropped by get_chunk under both.
    std::shared_ptr<const std::string> refused_chunk;
    std::string rack_at_refusal;
    // Worker thread, under the worker gate: bytes that did not load stop being pending and, while
    // they are still the newest chunk set, are kept as the session with the rack as it is now.
    // Whether they were kept.
    bool keep_refused(const std::shared_ptr<const std::string>& bytes, project_imp& p);
    // Under the worker gate: the kept session's bytes while the rack is as it was when they were
    // refused; false, with the kept session given up, once the rack was changed (or none is kept).
    bool session_kept(project_imp& p, std::string& bytes);
    std::mutex notice_lock;
    std::vector<std::pair<std::wstring, std::wstring>> notices;
    // A host may pass the same buffers for input and output, which the engine clears before it
    // reads its inputs: the inputs are then copied here first. Other hosts' inputs are read in place.
    std::vector<std::vector<float>> input_copy;
    std::vector<float*> input_pointers;
    std::vector<float*> output_pointers;
    // The host's buffers of the last block and whether inputs met outputs there: hosts hand the same
    // buffers block after block, and comparing every pair costs more than a small block's engine.
    std::vector<float*> met_inputs;
    std::vector<float*> met_outputs;
    int met_frames = -1;
    bool met = false;
    // Audio thread: whether an input buffer shares memory with an output buffer over the block.
    bool inputs_meet_outputs(float** inputs, float** outputs, int frames);
    // Grows under the project lock; blocks read it before they try that lock.
    std::atomic<int> input_capacity{0};
    // The announced block size the engine's buffers hold; written under the project lock.
    std::atomic<int> engine_frames{1024};
    // The host's time of the running block (audio thread).
    vst2::VstTimeInfo host_time{};
    bool host_time_valid = false;
    // MIDI for the host, made ahead: the events and the list that points at them.
    std::vector<vst2::VstMidiEvent> out_events;
    std::vector<unsigned char> out_list;
    std::atomic<int> dropped_sent{0};
};

} // namespace tessaro
