#pragma once
// What hosted VST 2 effects reach beyond their own slot: the transport (for the
// effect's time queries) and the editor windows of the project (for idle time and
// window sizes). The application provides one environment for all its adapters.
#include "core/plugins/vst2.h"

#include <atomic>
#include <cmath>

namespace tessaro
{

class host_interface;
class instance;

// The fields of the transport record that the time info reads.
struct vst_transport {
    int sample_counter = 0;
    double sample_rate = 0.0;
    double tempo = 120.0;
    double song_position = 0.0;
    double loop_start = 0.0;
    double loop_length = 4.0;
    bool changed = false;
    bool playing = false;
    bool host_recording = false;
    bool loop_on = false;
};

// The time info of a transport record (any record with the fields above). The bar
// start is that of the 4/4 bar holding the position.
template <class Transport> void fill_time_info(vst2::VstTimeInfo& info, const Transport& t)
{
    info = vst2::VstTimeInfo{};
    info.samplePos = t.sample_counter;
    info.sampleRate = t.sample_rate;
    info.ppqPos = t.song_position;
    info.tempo = t.tempo;
    info.barStartPos = std::floor(t.song_position / 4.0) * 4.0;
    info.cycleStartPos = t.loop_start;
    info.cycleEndPos = t.loop_start + t.loop_length;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.flags = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid |
                 vst2::kVstCyclePosValid | vst2::kVstTimeSigValid;
    if (t.changed)
        info.flags |= vst2::kVstTransportChanged;
    if (t.playing)
        info.flags |= vst2::kVstTransportPlaying;
    if (t.loop_on)
        info.flags |= vst2::kVstTransportCycleActive;
    if (t.host_recording)
        info.flags |= vst2::kVstTransportRecording;
}

class plugin_vst_environment
{
  public:
    virtual ~plugin_vst_environment() = default;

    // The environment of an application's adapters.
    static plugin_vst_environment& of(instance* application);

    // Audio thread, or whichever thread the effect asks from.
    virtual void fill_time_info(vst2::VstTimeInfo& info);
    virtual double tempo();

    // Any thread: some effect asked for editor idle time. Only the GUI thread may
    // call into editors, so this only raises a flag that the GUI tick serves.
    void request_editor_idle() { editor_idle.store(true, std::memory_order_relaxed); }
    // GUI thread: whether idle was asked for since the last call.
    bool take_editor_idle_request() { return editor_idle.exchange(false, std::memory_order_relaxed); }

    // The slot's editor window wants a client area of this size (0 or more each).
    virtual void size_editor(host_interface* host, int width, int height);

    // Read by the default time answers; the application keeps it current.
    vst_transport transport;

  private:
    std::atomic<bool> editor_idle{false};
};

} // namespace tessaro
