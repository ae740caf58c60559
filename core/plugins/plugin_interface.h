#pragma once
// What every plug-in offers to its slot: hosted VST 2 effects, the built-in
// components and own-format libraries alike.
//
// Strings cross this interface as zero-terminated wchar_t text, the program's wide
// character type (32-bit UTF-32 code points on Linux). A string returned by an
// instance stays valid until the next call that returns a string on that instance.
//
// This file and plugin_interface.cpp are all an own-format plug-in library needs:
// it exports tessaro_main (C linkage) and builds these two files into itself.

namespace tessaro
{

class host_interface;
class widget;
struct transport_state;

class plugin_interface
{
  public:
    virtual ~plugin_interface();

    virtual const wchar_t* id() = 0;
    virtual const wchar_t* name();
    virtual bool is_effect();
    virtual void suspend();
    virtual void resume();
    virtual bool has_editor();
    // A new in-app editor page for the slot, or null.
    virtual widget* create_editor();
    virtual bool receives_midi();
    virtual bool sends_midi();

    virtual int input_count();
    virtual int input_channels(int bus);
    virtual const wchar_t* input_name(int bus);
    virtual int output_count();
    virtual int output_channels(int bus);
    virtual const wchar_t* output_name(int bus);

    virtual void set_sample_rate(int rate);
    virtual void set_block_size(int frames);

    virtual int parameter_count();
    // 1 continuous (float), 2 stepped (integer).
    virtual int parameter_type(int n);
    virtual int parameter_tag(int n);
    virtual const wchar_t* parameter_name(int n);
    virtual const wchar_t* parameter_display(int n);
    virtual float get_parameter(int n);
    virtual void set_parameter(int n, float value);
    virtual float parameter_minimum(int n);
    virtual float parameter_maximum(int n);
    virtual float parameter_default(int n);
    virtual float parameter_resolution(int n);
    virtual int get_integer_parameter(int n);
    virtual void set_integer_parameter(int n, int value);
    virtual int integer_minimum(int n);
    virtual int integer_maximum(int n);
    virtual int integer_default(int n);
    virtual int integer_step(int n);

    // preset: the current program (true) or the whole bank (false). The chunk
    // stays owned by the instance.
    virtual bool uses_chunks();
    virtual int get_chunk(void** data, bool preset);
    virtual void set_chunk(void* data, int size, bool preset);

    // Audio thread. inputs and outputs hold at least two channel buffers of frames
    // samples each; MIDI is pulled from and pushed to the host during the call.
    virtual void process(transport_state* transport, float** inputs, float** outputs, int frames);
};

} // namespace tessaro

// The entry of an own-format plug-in library: a new instance for the slot, or null.
extern "C" {
typedef tessaro::plugin_interface* (*tessaro_main_function)(tessaro::host_interface* host);
}
#define TESSARO_MAIN_NAME "tessaro_main"
