/*
 * Holds one atomic program pointer per index: find reads without making, make creates on first
 * request and publishes by compare-exchange, adopt replaces a program and keeps the old one, and
 * swap exchanges two indices.
 */
#include "core/plugins/program_list.h"

#include <utility>

namespace tessaro
{

program_list::~program_list()
{
    for (auto& item : items)
        delete item.exchange(nullptr);
}

program_imp* program_list::find(int i) const
{
    if (i < 0 || i >= count)
        return nullptr;
    return items[std::size_t(i)].load(std::memory_order_acquire);
}

program_imp& program_list::make(int i)
{
    std::atomic<program_imp*>& item = items.at(std::size_t(i));
    if (program_imp* p = item.load(std::memory_order_acquire))
        return *p;
    // Published complete: a block that finds it reads a program fully made.
    std::unique_ptr<program_imp> made = program_imp::create(slot);
    program_imp* expected = nullptr;
    // If another thread published first, made frees the new program and the one already published
    // is returned.
    if (item.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

void program_list::adopt(int i, std::unique_ptr<program_imp> program)
{
    if (!program)
        return;
    // The replaced program moves to displaced instead of being deleted here.
    program_imp* old = items.at(std::size_t(i)).exchange(program.release(), std::memory_order_acq_rel);
    if (old)
        displaced.emplace_back(old);
}

void program_list::swap(int a, int b)
{
    std::atomic<program_imp*>& first = items.at(std::size_t(a));
    std::atomic<program_imp*>& second = items.at(std::size_t(b));
    program_imp* p = first.load(std::memory_order_acquire);
    // The exchange and the store are two steps, so callers hold the project lock.
    first.store(second.exchange(p, std::memory_order_acq_rel), std::memory_order_release);
}

} // namespace tessaro
