// The windows of one plug-in instance among others in a host's process. All of them share the
// process's one connection to the X server; each instance's editor serves its own windows from the
// host's calls to it. While a scope names a group, the windows, boxes and menus made join it, and a
// pass of event handling serves that group's windows and timers only (and windows of no group):
// the events of another group's windows wait for that group's next pass. A modal box holds the
// input of its own group's windows only. Without a scope (the standalone program) every window is
// served.
#pragma once

namespace tessaro
{

class window_group_scope
{
  public:
    // The group is any address that stays the instance's own while it lives.
    explicit window_group_scope(const void* group);
    ~window_group_scope();
    window_group_scope(const window_group_scope&) = delete;
    window_group_scope& operator=(const window_group_scope&) = delete;

  private:
    const void* previous_;
};

} // namespace tessaro
