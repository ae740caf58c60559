#pragma once
// What hosted VST 2 effects reach beyond their own slot: the transport (for the
// effect's time queries) and the editor windows of the project (for idle time and
// window sizes). The application provides one environment for all its adapters.
#include "core/model/transport_state.h"
#include "core/plugins/vst2.h"

#include <atomic>

namespace tessaro
{

class host_interface;
class instance;

// The time info of the transport record. The bar start is that of the 4/4 bar holding the position.
void fill_time_info(vst2::VstTimeInfo& info, const transport_state& t);

class plugin_vst_environment
{
  public:
    virtual ~plugin_vst_environment() = default;

    // The environment of an application's adapters; without an application, one shared by
    // the process that reads its own transport record.
    static plugin_vst_environment& of(instance* application);

    // Audio thread, or whichever thread the effect asks from.
    virtual void fill_time_info(vst2::VstTimeInfo& info);
    virtual double tempo();

    // Any thread: some effect asked for editor idle time. Only the GUI thread may
    // call into editors, so this only raises a flag that the GUI tick serves.
    void request_editor_idle() { editor_idle.store(true, std::memory_order_relaxed); }
    // GUI thread: whether idle was asked for since the last call.
    bool take_editor_idle_request() { return editor_idle.exchange(false, std::memory_order_relaxed); }

    // Any thread, the audio thread included: some effect wants the GUI tick's idle pass (it asked
    // for idle calls, or its event room is to grow or be freed). The tick walks the slots only then.
    void request_idle() { idle.store(true, std::memory_order_release); }
    // GUI thread: whether the idle pass was asked for since the last call.
    bool take_idle_request()
    {
        return idle.load(std::memory_order_relaxed) && idle.exchange(false, std::memory_order_acq_rel);
    }

    // The slot's editor window wants a client area of this size (0 or more each).
    virtual void size_editor(host_interface* host, int width, int height);

    // The transport the time answers read: the application's record, written by the engine.
    const transport_state* transport = &own_transport;
    transport_state own_transport;

  private:
    std::atomic<bool> editor_idle{false};
    std::atomic<bool> idle{false};
};

} // namespace tessaro
