// The standalone program's run: the application object, the main window and its message loop.
#pragma once

namespace tessaro
{

// Returns the process's exit code (0 in every case; failures are shown in message boxes).
int run_application();

} // namespace tessaro
