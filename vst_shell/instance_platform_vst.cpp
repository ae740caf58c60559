/*
 * Stands in for the audio and MIDI drivers when the application runs inside a plug-in host. Host
 * event calls post MIDI into a frame-keyed multimap whose nodes come from a spare map filled in
 * the constructor, so the audio thread never allocates. begin_piece sets the span of host frames
 * that take_events moves into the engine's map, and give_back returns those nodes to the spare
 * map. Outgoing events go into a fixed array, at their frame in the host block, until the caller
 * reads and clears them.
 */
#include "vst_shell/instance_platform_vst.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/project_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/skin.h"
#include "platform/audio_driver.h"
#include "platform/audio_driver_imp.h"
#include "platform/midi_driver.h"
#include "platform/window_imp.h"

#include <algorithm>
#include <utility>

namespace tessaro
{

void instance_platform_vst::set_channels(int input_channels, int output_channels)
{
    inputs = input_channels;
    outputs = output_channels;
}

instance_platform_vst::instance_platform_vst(std::wstring folder) : data_folder(std::move(folder))
{
    // The host's event calls come on its audio thread: every node they use is made here.
    for (int i = 0; i < queue_capacity; ++i)
        spare.emplace_hint(spare.end(), 0, midi_input_event{});
}

void instance_platform_vst::load_skin(const std::wstring& name, int style)
{
    skin_name = name;
    font_style = style;
}

void instance_platform_vst::ensure_skin()
{
    if (skin_ready)
        return;
    // The flag is set before the skin is read, so later calls return at once.
    skin_ready = true;
    // Instances in one host share the skin: it is read once, the fonts follow the latest settings.
    tessaro::load_skin(get_skin(), data_folder, skin_name);
    make_skin_fonts(font_style);
}

uintptr_t instance_platform_vst::main_window_id()
{
    // Either the instance or its implementation may be missing; with no main dialog, the handle is
    // 0.
    dialog* main = app && app->imp ? app->imp->main_dialog : nullptr;
    return main ? main->window::imp().native_handle() : 0;
}

point instance_platform_vst::main_window_position()
{
    dialog* main = app && app->imp ? app->imp->main_dialog : nullptr;
    return main ? main->window::imp().get_position() : point();
}

instance_platform_vst::~instance_platform_vst()
{
    audio_.reset();
    midi_.reset();
}

void instance_platform_vst::create_midi_driver(instance& owner)
{
    app = &owner;
    settings_imp& s = *owner.imp->settings->imp;
    midi_ = std::make_unique<midi_driver>(std::vector<std::unique_ptr<midi_backend>>{},
                                          midi_settings_ref{s.midi_inputs, s.midi_outputs}, nullptr);
}

void instance_platform_vst::create_audio_driver(instance& owner)
{
    app = &owner;
    settings_imp& s = *owner.imp->settings->imp;
    audio_ = std::make_unique<audio_driver>(
        nullptr,
        audio_settings_ref{s.audio_driver, s.sample_rate, s.block_size, s.audio_inputs, s.audio_outputs},
        log_sink{}, nullptr);
    // These defaults stand until the host's set_sample_rate and set_block_size overwrite them.
    audio_->imp().format.sample_rate = 44100.0;
    audio_->imp().format.block_size = 1024;
}

void instance_platform_vst::delete_audio_driver()
{
    audio_.reset();
}

void instance_platform_vst::delete_midi_driver()
{
    // The engine's MIDI input is detached before the driver is destroyed.
    if (app && app->imp && app->imp->project)
        app->imp->project->engine.set_midi_input(nullptr);
    midi_.reset();
}

double instance_platform_vst::sample_rate()
{
    return audio_ ? audio_->imp().sample_rate() : instance_platform::sample_rate();
}

int instance_platform_vst::block_size()
{
    // Without a driver this returns the same 1024 that create_audio_driver starts the driver with.
    return audio_ ? audio_->imp().block_size() : 1024;
}

int instance_platform_vst::audio_buffer(bool input, int channel)
{
    // An in-range channel maps to the host pin of the same number; with 2 outputs, output channel
    // 2 gives -1.
    return channel >= 0 && channel < (input ? inputs : outputs) ? channel : -1;
}

void instance_platform_vst::set_sample_rate(double rate)
{
    if (audio_)
        audio_->imp().format.sample_rate = rate;
}

void instance_platform_vst::set_block_size(int frames)
{
    if (audio_)
        audio_->imp().format.block_size = frames;
}

void instance_platform_vst::post_event(int frame, const midi_input_event& event)
{
    // The temporary posting holds the queue lock for this one event and raises queued when the
    // statement ends.
    posting(*this).add(frame, event);
}

void instance_platform_vst::posting::add(int frame, const midi_input_event& event)
{
    auto& spare = owner.spare;
    if (spare.empty()) {
        owner.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // extract and insert relink the existing node, so no memory is allocated.
    auto node = spare.extract(spare.begin());
    node.key() = frame;
    node.mapped() = event;
    owner.queue.insert(std::move(node));
    ++added;
}

void instance_platform_vst::begin_piece(int start, int frames, bool last)
{
    piece_start = start;
    // At least one frame, so piece_frames - 1 is never negative in take_events' clamp.
    piece_frames = std::max(frames, 1);
    piece_last = last;
}

void instance_platform_vst::take_events(std::multimap<int, midi_input_event>& out)
{
    // Most blocks find nothing waiting; an event posted meanwhile waits for the next block.
    if (queued.load(std::memory_order_acquire) == 0)
        return;
    lock_scope hold(queue_lock);
    // Nodes move from one map to the other: nothing is allocated here.
    const int end = piece_start + piece_frames;
    int taken = 0;
    // A piece that is not the last takes only events before its end. Example: start 64, frames 64:
    // an event at 100 gets key 36, one at 10 gets key 0, and one at 140 waits unless this piece is
    // last, where it gets key 63.
    while (!queue.empty() && (piece_last || queue.begin()->first < end)) {
        auto node = queue.extract(queue.begin());
        node.key() = std::clamp(node.key() - piece_start, 0, piece_frames - 1);
        out.insert(std::move(node));
        ++taken;
    }
    // The count falls only by the events taken; events posted later still keep queued above zero.
    queued.fetch_sub(taken, std::memory_order_relaxed);
}

void instance_platform_vst::give_back(std::multimap<int, midi_input_event>& used)
{
    if (used.empty())
        return;
    lock_scope hold(queue_lock);
    // Spare nodes all hold key 0 and go in at the front: no search through the thousands made ahead.
    while (!used.empty()) {
        auto node = used.extract(used.begin());
        node.key() = 0;
        spare.insert(spare.begin(), std::move(node));
    }
}

void instance_platform_vst::send_event(int frame, std::uint32_t message, int port)
{
    // On a nonzero port only system messages (low byte 0xF0 or above) pass; the rest are dropped
    // without being counted.
    if (port != 0 && (message & 0xFF) < 0xF0)
        return;
    if (outgoing_used >= outgoing_capacity) {
        dropped_outgoing.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A negative frame is moved to the piece's first frame, and the stored frame is relative to
    // the host block.
    outgoing[std::size_t(outgoing_used++)] = outgoing_event{piece_start + std::max(frame, 0), message};
}

} // namespace tessaro
