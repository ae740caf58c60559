// The project's side of the slots: plug-in creation through the loader, the project lock and its
// load flags, the track order, the audio device, the meters and the other tracks' inputs.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/slot_handle.h"
#include "core/plugins/slot_services.h"

#include <atomic>

namespace tessaro
{

namespace
{

class project_slot_services : public slot_services
{
  public:
    explicit project_slot_services(project_imp& project) : project(project) {}

    instance_imp* app() const { return project.app ? project.app->imp.get() : nullptr; }

    plugin_interface* create_plugin(std::wstring& name, host_interface* host) override
    {
        return app() && app()->loader ? app()->loader->create_plugin(name, host) : nullptr;
    }
    void release_plugin(plugin_interface* plugin) override
    {
        if (app() && app()->loader)
            app()->loader->release_plugin(plugin);
    }
    lock* project_lock() override { return project.project_lock.get(); }
    bool indexing() override { return project.indexing; }
    bool clips_only_load() override { return project.clips_only_load; }
    void rebuild_track_order() override { project.rebuild_track_order(); }
    slot_hold* track_lock(const host_interface* slot) override
    {
        track_imp* t = track_of(slot);
        return t ? t->slot_lock.get() : nullptr;
    }
    bool update_track_slots(const host_interface* slot) override
    {
        track_imp* t = track_of(slot);
        return t && t->prepare_slots_for_engine(project.engine_block_size());
    }
    bool main_window_visible() override { return app() && app()->main_window_visible(); }
    uintptr_t main_window_id() override { return app() ? app()->platform->main_window_id() : 0; }
    point main_window_position() override
    {
        return app() ? app()->platform->main_window_position() : point();
    }
    int sample_rate() override
    {
        // A plug-in that asks while a render runs gets the render's rate, not the device's.
        if (const int rendered = project.render_rate; rendered > 0)
            return rendered;
        return app() ? int(app()->audio_sample_rate()) : 44100;
    }
    int block_size() override { return project.engine_block_size(); }
    void flag_parameter_change() override { project.post_param_change = true; }
    engine_feedback* feedback() override { return app() ? &app()->feedback : nullptr; }
    audio_pair track_input(int n) override
    {
        project_runtime* engine = project.engine.runtime();
        return engine ? engine->track_input(n) : audio_pair{};
    }

  private:
    static bool holds(const track_imp* t, const host_interface* slot)
    {
        if (t)
            for (const auto& s : t->slots)
                if (s->get() == slot)
                    return true;
        return false;
    }

    // A change asks for its slot's track twice, the second time while it holds the track: the
    // track found last is looked at first.
    track_imp* track_of(const host_interface* slot) const
    {
        const std::size_t hint = std::size_t(last_track.load(std::memory_order_relaxed));
        if (hint < project.tracks.size() && holds(project.tracks[hint].get(), slot))
            return project.tracks[hint].get();
        for (std::size_t i = 0; i < project.tracks.size(); ++i)
            if (holds(project.tracks[i].get(), slot)) {
                last_track.store(int(i), std::memory_order_relaxed);
                return project.tracks[i].get();
            }
        return nullptr;
    }

    project_imp& project;
    mutable std::atomic<int> last_track{0};
};

} // namespace

std::unique_ptr<slot_services> make_slot_services(project_imp& project)
{
    return std::make_unique<project_slot_services>(project);
}

} // namespace tessaro
