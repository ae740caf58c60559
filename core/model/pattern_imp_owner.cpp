// The clip's road to the application object: settings defaults, folders, the
// librarian and the change kinds of the main window. A clip without an owner
// uses the settings' own defaults.
#include "app/instance.h"
#include "app/instance_imp.h"
#include "app/manager.h"
#include "app/settings.h"
#include "app/settings_imp.h"
#include "core/model/pattern_imp.h"

namespace tessaro
{

namespace
{

settings_imp* settings_of(instance* owner)
{
    if (!owner || !owner->imp || !owner->imp->settings)
        return nullptr;
    return owner->imp->settings->imp.get();
}

} // namespace

int pattern_imp::default_clip_bars() const
{
    const settings_imp* s = settings_of(owner);
    return s ? s->clip_bars : 1;
}

int pattern_imp::default_clip_grid() const
{
    const settings_imp* s = settings_of(owner);
    return s ? s->clip_grid : 4;
}

std::wstring pattern_imp::clip_folder() const
{
    const settings_imp* s = settings_of(owner);
    return s ? s->get_folder(settings::clips_folder) : std::wstring();
}

void pattern_imp::register_file() const
{
    if (owner && owner->imp && owner->imp->manager)
        owner->imp->manager->add_file(info, path, manager::clip, std::wstring(), keywords);
}

void pattern_imp::post(int kind) const
{
    if (owner && owner->imp)
        owner->imp->post_change(kind);
}

} // namespace tessaro
