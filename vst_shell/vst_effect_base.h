// The plug-in side of the VST 2 interface: the effect record handed to the host, the dispatcher
// that turns the host's opcodes into calls of the overridable operations, and the host calls the
// plug-in makes. Texts are written into the host's buffers bounded by each buffer's published size.
#pragma once

#include "core/plugins/vst2.h"
#include "vst_shell/vst_editor_base.h"

#include <cstddef>
#include <memory>

namespace tessaro
{

class vst_effect_base
{
  public:
    vst_effect_base(vst2::audioMasterCallback host, int programs, int parameters);
    virtual ~vst_effect_base();
    vst_effect_base(const vst_effect_base&) = delete;
    vst_effect_base& operator=(const vst_effect_base&) = delete;

    vst2::AEffect* get_effect() { return &effect; }
    static vst_effect_base* from(vst2::AEffect* e);

    // Host's requests; the defaults answer as a plug-in without that feature.
    virtual void set_parameter(int, float) {}
    virtual float get_parameter(int) { return 0.0f; }
    virtual void get_parameter_name(int, char* text, std::size_t size) { write_text(text, size, ""); }
    virtual void get_parameter_display(int, char* text, std::size_t size) { write_text(text, size, ""); }
    virtual void get_parameter_label(int, char* text, std::size_t size) { write_text(text, size, ""); }
    virtual void get_program_name(char* text, std::size_t size) { write_text(text, size, ""); }
    virtual bool get_program_name_indexed(int, int, char*, std::size_t) { return false; }
    virtual int get_chunk(void** data, bool is_preset);
    virtual int set_chunk(void*, int, bool) { return 0; }
    virtual void set_sample_rate(float rate) { sample_rate = rate; }
    virtual void set_block_size(int frames) { block_size = frames; }
    virtual void resume() {}
    virtual void suspend() {}
    virtual void process(float** inputs, float** outputs, int frames) = 0;
    virtual void process_replacing(float** inputs, float** outputs, int frames) = 0;
    virtual int process_events(vst2::VstEvents*) { return 0; }
    virtual bool get_input_properties(int, vst2::VstPinProperties*) { return false; }
    virtual bool get_output_properties(int, vst2::VstPinProperties*) { return false; }
    virtual int get_plug_category() { return vst2::kPlugCategUnknown; }
    virtual bool get_effect_name(char*, std::size_t) { return false; }
    virtual bool get_product_string(char*, std::size_t) { return false; }
    virtual bool get_vendor_string(char*, std::size_t) { return false; }
    virtual int get_vendor_version() { return 0; }
    virtual int can_do(const char*) { return 0; }

    // Host calls.
    vst2::VstIntPtr call_host(int opcode, int index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0.0f);
    // The host's time information for the requested fields, or none.
    vst2::VstTimeInfo* get_time_info(int mask);
    void want_events(int on);
    bool size_window(int width, int height);
    bool has_host() const { return host != nullptr; }

    // Copies text into a host buffer of the given size, always terminated.
    static void write_text(char* buffer, std::size_t size, const char* text);

    // Takes the editor, which the effect deletes with itself, and announces it to the host.
    void set_editor(std::unique_ptr<vst_editor_base> e);
    vst_editor_base* get_editor() const { return editor_.get(); }

  protected:
    vst2::AEffect effect{};
    vst2::audioMasterCallback host;
    float sample_rate = 44100.0f;
    int block_size = 1024;

  private:
    std::unique_ptr<vst_editor_base> editor_;

    vst2::VstIntPtr dispatch(int opcode, int index, vst2::VstIntPtr value, void* ptr, float opt);
    static vst2::VstIntPtr dispatcher_proc(vst2::AEffect* e, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                           vst2::VstIntPtr value, void* ptr, float opt);
    static void process_proc(vst2::AEffect* e, float** inputs, float** outputs, vst2::VstInt32 frames);
    static void process_replacing_proc(vst2::AEffect* e, float** inputs, float** outputs,
                                       vst2::VstInt32 frames);
    static void set_parameter_proc(vst2::AEffect* e, vst2::VstInt32 index, float value);
    static float get_parameter_proc(vst2::AEffect* e, vst2::VstInt32 index);
};

} // namespace tessaro
