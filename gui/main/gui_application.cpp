/*
 * Runs the standalone program. It needs a display, builds the application instance from the global
 * data folder and program stem, and opens the main window. It then delivers a first project change
 * and frame before finishing start-up, checks audio, restores editors and runs the message loop.
 * An exception from any of these is shown in a message box and returns 1.
 */
#include "gui/main/gui_application.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/main/gui_platform.h"
#include "gui/main/gui_root.h"
#include "gui/main/gui_root_imp.h"
#include "gui/toolkit/dialog.h"
#include "gui/toolkit/dialog_imp.h"
#include "platform/dialogs.h"
#include "platform/globals.h"
#include "platform/utf.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace tessaro
{

int run_application()
{
    // A window program without a display ends at once and says why, before it opens any device.
    if (!open_display()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "tessaro: cannot open the X display \"%s\"; the program needs one to run\n",
                     name ? name : "");
        return 1;
    }
    try {
        instance_config config;
        config.data_folder = globals::get().data_folder();
        config.program_stem = globals::get().program_stem();
        config.platform = std::make_unique<gui_platform>();
        config.devices_after_window = true;
        instance app(std::move(config));
        {
            gui_imp gui(nullptr, &app);
            gui.main->show();
            app.imp->post_change(change_project);
            gui.main->imp().deliver_changes();
            gui.main->imp().run_frame();
            // Start-up is finished only after the window has shown its first frame, and audio is
            // checked after that.
            app.finish_start_up();
            gui.root->imp_root().check_audio();
            gui.root->imp_root().restore_editors();
            run_message_loop();
        }
    } catch (const std::exception& e) {
        show_message_box(0, L"std::exception", from_utf8(e.what()), box_error);
        return 1;
    } catch (...) {
        show_message_box(0, L"exception", L"unknown", box_error);
        return 1;
    }
    return 0;
}

} // namespace tessaro
