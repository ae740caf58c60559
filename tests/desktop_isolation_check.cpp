// Run by the suite with a desktop's values in its environment: a display, the default JACK server,
// the user's home and plug-in folders. Linked like every test executable, it must start without
// any of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

std::string value_of(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(DesktopIsolation, NoTestSeesTheDisplayTheJackServerOrTheHomeOfTheDesktop)
{
    EXPECT_EQ(std::getenv("DISPLAY"), nullptr) << value_of("DISPLAY");
    EXPECT_EQ(std::getenv("WAYLAND_DISPLAY"), nullptr) << value_of("WAYLAND_DISPLAY");
    const std::string server = value_of("JACK_DEFAULT_SERVER");
    EXPECT_NE(server, "default");
    EXPECT_NE(server, "(unset)");
    EXPECT_EQ(value_of("JACK_NO_START_SERVER"), "1");
    EXPECT_NE(value_of("HOME"), TESSARO_DESKTOP_HOME);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "VST_PATH", "LXVST_PATH"})
        EXPECT_EQ(std::getenv(name), nullptr) << name << "=" << value_of(name);
}

} // namespace
