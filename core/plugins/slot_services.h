#pragma once
// What a slot reaches outside itself: the project (its lock and load flags), the
// track order, the plug-in loader, the audio device, the meters and the other
// tracks' input buffers. The project and track implement it over the application
// object; tests implement it directly.
#include "platform/geometry.h"

#include <cstdint>
#include <string>

namespace tessaro
{

class engine_feedback;
class host_interface;
class lock;
class slot_hold;
class plugin_interface;

// Two channel buffers of one block.
struct audio_pair {
    float* left = nullptr;
    float* right = nullptr;
};

class slot_services
{
  public:
    virtual ~slot_services() = default;

    // GUI thread. name may be replaced by the path that was actually loaded.
    virtual plugin_interface* create_plugin(std::wstring& name, host_interface* host) = 0;
    virtual void release_plugin(plugin_interface* plugin) = 0;

    // The project lock; null when there is none to take.
    virtual lock* project_lock() { return nullptr; }
    // The project is read only for the librarian's index, or a track only for its clips:
    // slots then create no plug-ins.
    virtual bool indexing() { return false; }
    virtual bool clips_only_load() { return false; }
    // Called under the project lock after a slot's instance or routing changed.
    virtual void rebuild_track_order() {}
    // The lock of the track that holds the slot, null for none: a block skips only that track
    // while it is held.
    virtual slot_hold* track_lock(const host_interface* slot)
    {
        (void)slot;
        return nullptr;
    }
    // Under that lock, after the slot's instance changed: the track's running slots again. False
    // when the track order must be rebuilt under the project lock as well.
    virtual bool update_track_slots(const host_interface* slot)
    {
        (void)slot;
        return false;
    }
    // The main window exists and is shown (plug-in editor windows need it).
    virtual bool main_window_visible() { return false; }
    // The main window's system id (0: none) and its screen position; plug-in editor windows are
    // transient for it and open beside it.
    virtual uintptr_t main_window_id() { return 0; }
    virtual point main_window_position() { return point(); }

    // Audio thread.
    virtual int sample_rate() { return 44100; }
    virtual int block_size() { return 512; }
    // An assigned controller set a parameter: the engine posts the change after the block.
    virtual void flag_parameter_change() {}
    // The peak holds the slot meters feed; null for none.
    virtual engine_feedback* feedback() { return nullptr; }
    // The input pair of track n (0..63) that an output bus routed there adds into;
    // null buffers when the track takes no input this block.
    virtual audio_pair track_input(int n)
    {
        (void)n;
        return {};
    }
};

} // namespace tessaro
