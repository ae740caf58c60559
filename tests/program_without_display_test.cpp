// The program started where no X display can be opened: it ends at once with a failure status and
// says why on stderr, before it looks for its data folder or opens a device.
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ProgramWithoutDisplay, EndsWithAFailureAndSaysWhy)
{
    tessaro::test::test_folder folder;
    const fs::path root = folder.dir;
    // The settings point at a data folder that does not exist: a program that went on would say so.
    fs::create_directories(root / "config" / "Vandelmoor");
    std::ofstream(root / "config" / "Vandelmoor" / "Tessaro.conf")
        << "path=" << (root / "absent").string() << "\n";
    const std::string err = (root / "stderr.txt").string();

    // No DISPLAY at all, and one naming a display no server answers.
    const char* const displays[] = {nullptr, ":9731"};
    for (const char* display : displays) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (display)
                setenv("DISPLAY", display, 1);
            else
                unsetenv("DISPLAY");
            setenv("HOME", root.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            if (!freopen(err.c_str(), "w", stderr))
                _exit(126);
            const std::string exe = std::string(TESSARO_BINARY_DIR) + "/tessaro";
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                FAIL() << "the program did not end";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), {});
        ASSERT_TRUE(WIFEXITED(status)) << said;
        EXPECT_EQ(WEXITSTATUS(status), 1) << said;
        EXPECT_NE(said.find("cannot open the X display \"" + std::string(display ? display : "") + "\""),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("Initialization Error"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(root / "absent"));
    }
}
