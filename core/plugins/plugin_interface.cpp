/*
 * Default bodies for every virtual of plugin_interface except id, so a plug-in overrides only what
 * it offers. Left as they are, these defaults describe a plug-in with no buses, no parameters, no
 * editor, no MIDI and no chunks, and whose process does nothing.
 */
#include "core/plugins/plugin_interface.h"

namespace tessaro
{

plugin_interface::~plugin_interface() = default;

const wchar_t* plugin_interface::name()
{
    // A wide string literal has static storage, so this stays valid for as long as any caller
    // keeps it, which meets the header's rule for returned strings.
    return L"";
}
bool plugin_interface::is_effect()
{
    return false;
}
void plugin_interface::suspend() {}
void plugin_interface::resume() {}
bool plugin_interface::has_editor()
{
    return false;
}
widget* plugin_interface::create_editor()
{
    return nullptr;
}
bool plugin_interface::receives_midi()
{
    return false;
}
bool plugin_interface::sends_midi()
{
    return false;
}

int plugin_interface::input_count()
{
    return 0;
}
int plugin_interface::input_channels(int)
{
    return 0;
}
const wchar_t* plugin_interface::input_name(int)
{
    return L"";
}
int plugin_interface::output_count()
{
    return 0;
}
int plugin_interface::output_channels(int)
{
    return 0;
}
const wchar_t* plugin_interface::output_name(int)
{
    return L"";
}

void plugin_interface::set_sample_rate(int) {}
void plugin_interface::set_block_size(int) {}

int plugin_interface::parameter_count()
{
    return 0;
}
int plugin_interface::parameter_type(int)
{
    // 1 means continuous, so a plug-in that exposes parameters but does not override this has them
    // read through the float calls.
    return 1;
}
int plugin_interface::parameter_tag(int)
{
    return -1;
}
const wchar_t* plugin_interface::parameter_name(int)
{
    return L"";
}
const wchar_t* plugin_interface::parameter_display(int)
{
    return L"";
}
float plugin_interface::get_parameter(int)
{
    return 0.0f;
}
void plugin_interface::set_parameter(int, float) {}
float plugin_interface::parameter_minimum(int)
{
    return 0.0f;
}
// With parameter_minimum and parameter_default, the float range is 0 to 1 with 0.5 as default.
float plugin_interface::parameter_maximum(int)
{
    return 1.0f;
}
float plugin_interface::parameter_default(int)
{
    return 0.5f;
}
float plugin_interface::parameter_resolution(int)
{
    return 0.0001f;
}
int plugin_interface::get_integer_parameter(int)
{
    return 0;
}
void plugin_interface::set_integer_parameter(int, int) {}
int plugin_interface::integer_minimum(int)
{
    return 0;
}
// With integer_minimum and integer_default, the stepped range is 0 to 127 with 64 as default,
// moving by integer_step of 1.
int plugin_interface::integer_maximum(int)
{
    return 127;
}
int plugin_interface::integer_default(int)
{
    return 64;
}
int plugin_interface::integer_step(int)
{
    return 1;
}

bool plugin_interface::uses_chunks()
{
    return false;
}
// A size of 0 and data left unwritten; callers should check the size before reading data.
int plugin_interface::get_chunk(void**, bool)
{
    return 0;
}
void plugin_interface::set_chunk(void*, int, bool) {}

// The output buffers are not written, so they keep whatever the caller left in them.
void plugin_interface::process(transport_state*, float**, float**, int) {}

} // namespace tessaro
