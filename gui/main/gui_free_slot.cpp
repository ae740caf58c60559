/*
 * Scans the track's slots in order for the first empty one; when all are taken, shows a message
 * box owned by the main dialog's window and returns -1.
 */
#include "gui/main/gui_free_slot.h"

#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/plugin_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/dialogs.h"
#include "platform/window_imp.h"

namespace tessaro
{

int free_slot_for_drop(instance* app, track_imp& track)
{
    for (int n = 0; n < track_imp::slot_count; ++n)
        if (!track.slot(n).plugin)
            return n;
    // With no main dialog the box gets a 0 owner handle.
    dialog* d = app && app->imp ? app->imp->main_dialog : nullptr;
    show_message_box(
        d ? d->window::imp().native_handle() : 0, L"Information",
        L"All 8 slots of this track hold a plug-in!\n\nDrop the file onto a slot to replace its plug-in.",
        box_information);
    return -1;
}

} // namespace tessaro
