#pragma once
// An environment variable set for a scope: what it was comes back at the end (or it is unset
// again), also for processes started meanwhile, which inherit it.
#include <cstdlib>
#include <optional>
#include <string>

namespace tessaro::test
{

class scoped_environment
{
  public:
    scoped_environment(const char* name_, const std::string& value) : name(name_)
    {
        if (const char* old = std::getenv(name))
            saved = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~scoped_environment()
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

  private:
    const char* name;
    std::optional<std::string> saved;
};

} // namespace tessaro::test
