#include "platform/file_manager.h"

#include "platform/utf.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tessaro
{

bool open_in_file_manager(const std::wstring& folder)
{
    if (folder.empty())
        return false;
    const std::string path = to_native_path(folder);
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "xdg-open", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0)
        return false;
    // xdg-open hands the folder on and ends at once; waiting for it keeps no zombie behind.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tessaro
