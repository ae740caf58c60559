#pragma once
// The stored programs of a slot. A program is made the first time something other than a recall
// asks for it: most slots never hold one, and a program not made yet is one that was reset (it
// recalls nothing and is archived as not stored).
#include "core/model/made_on_use.h"
#include "core/plugins/program_imp.h"

#include <cstddef>
#include <memory>

namespace tessaro
{

class plugin_imp;

class program_list
{
  public:
    static constexpr int count = 129;

    explicit program_list(plugin_imp* slot) : slot(slot) {}

    // Any thread, the audio thread too: the program at i, or null when it was not made yet or i
    // is out of range.
    program_imp* find(int i) const { return list.find(i); }
    // Not the audio thread: the program at i, made now when it was not yet.
    program_imp& make(int i)
    {
        return list.make(i, [this] { return program_imp::create(slot); });
    }
    program_imp* operator[](std::size_t i) { return &make(int(i)); }
    // Not the audio thread: puts a program read elsewhere at i.
    void adopt(int i, std::unique_ptr<program_imp> program) { list.adopt(i, std::move(program)); }
    // Under the project lock, which keeps blocks from recalling either program meanwhile.
    void swap(int a, int b) { list.swap(a, b); }
    // Every program made so far.
    template <class F> void for_each_made(F f) const { list.for_each_made(f); }

  private:
    plugin_imp* slot;
    made_on_use<program_imp, count> list;
};

} // namespace tessaro
