#pragma once
// The names of the programs that a hosted effect names only while they are current. Each is read
// once, by switching to the program and back with the effect's state kept across and no block
// running meanwhile, and then kept until the names may have changed: the program list is read
// afresh on every layout, and each such read would switch the effect again.
#include <atomic>
#include <map>
#include <string>

namespace tessaro
{

class plugin_vst;

class vst_program_names
{
  public:
    // GUI thread: the name of program n, which is not the current one.
    std::wstring read(plugin_vst& vst, int n);
    // Any thread, without a lock: names may have changed (a chunk or a file loaded, a program
    // renamed); they are read again when next asked for.
    void forget() { changes.fetch_add(1, std::memory_order_release); }

  private:
    std::atomic<unsigned> changes{0};
    unsigned read_after = 0;
    std::map<int, std::wstring> names;
};

} // namespace tessaro
