#pragma once
// A hosted VST 2 plug-in, seen by its slot as any other plug-in instance. The
// implementation opens the library's effect, turns every operation into effect
// dispatcher calls inside catch-all frames and answers the effect's host callback.
#include "core/plugins/plugin_interface.h"

#include <memory>
#include <optional>
#include <string>

namespace tessaro
{

class instance;
class lock;
class plugin_vst_imp;
struct write_result;

class plugin_vst : public plugin_interface
{
  public:
    plugin_vst(host_interface* host, instance* application);
    // Closes the effect; a block never overlaps the closing.
    ~plugin_vst() override;

    const wchar_t* id() override;
    bool is_effect() override;
    bool has_editor() override;
    // The in-app page the editing pages install (vst_page_maker), or null before they do.
    widget* create_editor() override;
    bool receives_midi() override;
    bool sends_midi() override;

    int input_count() override;
    int input_channels(int bus) override;
    const wchar_t* input_name(int bus) override;
    int output_count() override;
    int output_channels(int bus) override;
    const wchar_t* output_name(int bus) override;

    // GUI thread: both stop and restart the effect's processing around the change.
    void set_sample_rate(int rate) override;
    void set_block_size(int frames) override;

    int parameter_count() override;
    const wchar_t* parameter_name(int n) override;
    const wchar_t* parameter_display(int n) override;
    float get_parameter(int n) override;
    void set_parameter(int n, float value) override;

    bool uses_chunks() override;
    int get_chunk(void** data, bool preset) override;
    // A bank chunk replaces the effect's programs, with its slot held out of its blocks (see
    // plugin_vst_imp::effect_hold); their names are read when next asked for, by an instance given
    // the same banks. A program chunk renames the current program.
    void set_chunk(void* data, int size, bool preset) override;

    // Audio thread, under the adapter's lock; the transport is not read.
    void process(transport_state* transport, float** inputs, float** outputs, int frames) override;

    // Bracket a routing change: stop and restart the effect's processing.
    virtual void mains_off();
    virtual void mains_on();

    // GUI thread: the idle call, while the effect asks for idle calls.
    void idle();
    // GUI thread: the idle pass left the effect out (its slot is off); one that still wants idle
    // calls asks for the next pass.
    void idle_later();

    // The lock a block of the effect's slot holds while it reaches the effect: its events and
    // recalls (the slot's part) and its processing (the adapter's). Held elsewhere, the slot sits
    // its blocks out.
    lock& block_lock();
    // The slot that hosts the effect.
    host_interface* host() const;
    // numPrograms of the effect, and effGetProgram.
    int program_count() const;
    int current_program();
    // Switches the effect's program and tells the host.
    void set_program(int n);
    // GUI thread, without switching the effect: the name it gives by index, else the current
    // program's name as it stands, else the kept name (read when first asked for by another
    // instance of the library, see vst_program_names); empty when there is none.
    std::wstring program_name(int n);
    // The name of program n as the effect gives it by index; none when it does not.
    std::optional<std::wstring> indexed_program_name(int n);
    // Renames the current program (cut to what a VST program name holds).
    void set_program_name(const std::wstring& name);

    // GUI thread: preset (.fxp) and bank (.fxb) files of the effect; a load is false when the file
    // cannot be read, a save gives the system's reason when it was not written.
    bool load_preset_file(const std::wstring& path);
    write_result save_preset_file(const std::wstring& path);
    bool load_bank_file(const std::wstring& path);
    write_result save_bank_file(const std::wstring& path);

    std::unique_ptr<plugin_vst_imp> imp;
};

} // namespace tessaro
