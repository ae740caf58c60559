#pragma once
// The untimed modes' command-line options, given as --name=value.
#include <cstddef>
#include <cstring>

namespace tessaro::bench
{

// The value of --name=value, or nullptr.
inline const char* option(int argc, char** argv, const char* name)
{
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return argv[i] + n + 1;
    return nullptr;
}

} // namespace tessaro::bench
