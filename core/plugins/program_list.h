#pragma once
// The stored programs of a slot. A program is made the first time something other than a recall
// asks for it: most slots never hold one, and a program not made yet is one that was reset (it
// recalls nothing and is archived as not stored).
#include "core/plugins/program_imp.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tessaro
{

class plugin_imp;

class program_list
{
  public:
    static constexpr int count = 129;

    explicit program_list(plugin_imp* slot) : slot(slot) {}
    ~program_list();
    program_list(const program_list&) = delete;
    program_list& operator=(const program_list&) = delete;

    // Any thread, the audio thread too: the program at i, or null when it was not made yet or i
    // is out of range.
    program_imp* find(int i) const;
    // Not the audio thread: the program at i, made now when it was not yet.
    program_imp& make(int i);
    program_imp* operator[](std::size_t i) { return &make(int(i)); }
    // Not the audio thread: puts a program read elsewhere at i. One that another thread made there
    // meanwhile is kept alive with the list, as a page may still hold it.
    void adopt(int i, std::unique_ptr<program_imp> program);
    // Under the project lock, which keeps blocks from recalling either program meanwhile.
    void swap(int a, int b);

    // Every program made so far.
    template <class F> void for_each_made(F f) const
    {
        for (const auto& item : items)
            if (program_imp* p = item.load(std::memory_order_acquire))
                f(*p);
    }

  private:
    plugin_imp* slot;
    std::array<std::atomic<program_imp*>, count> items{};
    std::vector<std::unique_ptr<program_imp>> displaced;
};

} // namespace tessaro
