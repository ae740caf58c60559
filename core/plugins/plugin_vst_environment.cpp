/*
 * Answers the time and tempo questions of hosted VST 2 effects from a transport record and
 * forwards their editor size requests to the editor windows. fill_time_info builds a fresh
 * VstTimeInfo each time, always in 4/4, and marks the tempo valid only when it is usable. of picks
 * the application's environment and otherwise a process-wide one that reads its own transport
 * record.
 */
#include "core/plugins/plugin_vst_environment.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/plugins/plugin_vst_editor.h"

#include <cmath>

namespace tessaro
{

namespace
{

constexpr double fallback_tempo = 120.0;

bool usable_tempo(double tempo)
{
    // Zero, negative, infinite and NaN tempos are all unusable and give way to 120.
    return std::isfinite(tempo) && tempo > 0.0;
}

} // namespace

void fill_time_info(vst2::VstTimeInfo& info, const transport_state& t)
{
    // Read once, so ppqPos and the bar start come from the same value even while the engine moves
    // it.
    const double position = t.song_position;
    // Fields not set below, and flags not raised, start from zero.
    info = vst2::VstTimeInfo{};
    info.samplePos = double(t.sample_counter.load());
    info.sampleRate = t.sample_rate;
    info.ppqPos = position;
    // Effects divide by the tempo: one that is not usable is never called valid, and
    // those that read it anyway find a usable one.
    const double tempo = t.tempo;
    const bool tempo_valid = usable_tempo(tempo);
    info.tempo = tempo_valid ? tempo : fallback_tempo;
    // Bars are four quarters: position 9.5 gives floor(2.375) * 4 = 8, and position -1 gives -4.
    info.barStartPos = std::floor(position / 4.0) * 4.0;
    info.cycleStartPos = t.loop_start;
    info.cycleEndPos = t.loop_start + t.loop_length;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.flags =
        vst2::kVstPpqPosValid | vst2::kVstBarsValid | vst2::kVstCyclePosValid | vst2::kVstTimeSigValid;
    if (tempo_valid)
        info.flags |= vst2::kVstTempoValid;
    if (t.changed)
        info.flags |= vst2::kVstTransportChanged;
    if (t.playing)
        info.flags |= vst2::kVstTransportPlaying;
    if (t.loop_on)
        info.flags |= vst2::kVstTransportCycleActive;
    if (t.host_recording)
        info.flags |= vst2::kVstTransportRecording;
}

plugin_vst_environment& plugin_vst_environment::of(instance* application)
{
    // Without an application, its implementation or its environment, the shared static one is
    // used.
    if (application && application->imp && application->imp->vst_environment)
        return *application->imp->vst_environment;
    static plugin_vst_environment shared;
    return shared;
}

void plugin_vst_environment::fill_time_info(vst2::VstTimeInfo& info)
{
    tessaro::fill_time_info(info, *transport);
}

double plugin_vst_environment::tempo()
{
    const double tempo = transport->tempo;
    // Gives the same fallback as the time info, so a tempo of 0 reads 120 both ways.
    return usable_tempo(tempo) ? tempo : fallback_tempo;
}

void plugin_vst_environment::size_editor(host_interface* host, int width, int height)
{
    plugin_vst_editor::request_size(host, size(width, height));
}

} // namespace tessaro
