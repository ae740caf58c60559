// For tests that build the main window in their own process and drive it from their own thread:
// a job run on the GUI thread and waited for, and a screenshot of the window taken there.
#pragma once

#include "app/instance.h"
#include "app/instance_imp.h"
#include "gui/main/gui_imp.h"
#include "gui/toolkit/dialog.h"
#include "platform/window_imp.h"

#include "tests/screenshot_support.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace tessaro::test
{

// Runs a job on the GUI thread and waits for its answer, a default one after a minute (jobs hold
// copies of what they use from the caller, so one that runs after the wait gave up finds nothing
// gone).
template <class Job> auto on_gui(instance& app, Job job) -> decltype(job())
{
    using result = decltype(job());
    auto done = std::make_shared<std::promise<result>>();
    auto answer = done->get_future();
    app.imp->on_gui_thread([done, job] { done->set_value(job()); });
    return answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready ? answer.get() : result{};
}

// The main window as it is drawn now, saved as a test artefact.
inline void gui_shot(instance& app, gui_imp& gui, const std::string& name)
{
    on_gui(app, [&gui, name] {
        gui.main->redraw();
        screenshot::save(*static_cast<window&>(*gui.main).imp().get_canvas(), name, *gui.main->root());
        return 0;
    });
}

} // namespace tessaro::test
