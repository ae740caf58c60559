// Run several times at once by display_sharing_check.sh, each copy in a process namespace of its
// own as the JACK tests run: every copy must get an X server of its own. The server listening on
// the display is asked for its process through the socket's peer credentials; a server of
// another namespace shows there as process 0.
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

pid_t listening_server(int display)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The abstract name every X server on Linux listens on beside its file socket.
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    pid_t pid = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0) {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
            pid = credentials.pid;
    }
    close(fd);
    return pid;
}

TEST(DisplaySharing, TheDisplayIsServedByTheServerThisTestStarted)
{
    const auto* env = static_cast<const xvfb::environment*>(xvfb::display);
    ASSERT_GE(env->number(), 0);
    EXPECT_EQ(listening_server(env->number()), env->server()) << "display :" << env->number();

    // The copies meet before any ends, so that no server stops before the others have looked.
    const char* barrier = std::getenv("TESSARO_BARRIER");
    const char* count = std::getenv("TESSARO_BARRIER_COUNT");
    if (!barrier || !count)
        return;
    std::string mine = std::string(barrier) + "/arrived.XXXXXX";
    const int fd = mkstemp(mine.data());
    ASSERT_GE(fd, 0);
    close(fd);
    const auto arrived = [&] {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(barrier))
            n += entry.path().filename().string().rfind("arrived.", 0) == 0;
        return n >= std::size_t(std::atoi(count));
    };
    EXPECT_TRUE(xvfb::wait_until(arrived, 60000)) << "the other copies did not arrive";
}

} // namespace
