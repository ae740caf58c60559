// Every test executable starts apart from the desktop that runs it: no display, no JACK server
// under the default name, and a home and settings folders that hold nothing, so that a test can
// neither open a box on the user's screen, nor play through the user's JACK server, nor read the
// user's settings and plug-in folders. A test that needs a display or a server starts its own and
// names it in the environment; one that needs a home gives itself one.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// Runs before the executable's other initialisers, so that none of them sees the desktop's values.
__attribute__((constructor(101))) void leave_the_desktop()
{
    // A helper that a test starts (a host program, say) keeps the display and server the test gave it.
    if (std::getenv("TESSARO_TEST_ISOLATED"))
        return;
    setenv("TESSARO_TEST_ISOLATED", "1", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Named after the process: a server of that name is never running, and libjack must not start
    // one when a client asks for it.
    setenv("JACK_DEFAULT_SERVER", ("tessaro_no_server_" + std::to_string(getpid())).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("HOME", "/nonexistent/tessaro-test-home", 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "VST_PATH", "LXVST_PATH"})
        unsetenv(name);
}

} // namespace
