#pragma once
// The running slots of a track in slot order, kept in place: a block reads them on the track's own
// lines, without a pointer chase to a separate buffer.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tessaro
{

class plugin_imp;

class active_slot_list
{
  public:
    static constexpr int capacity = 8;

    // Walks the entries as (instance, slot number) pairs up to the first unused one.
    struct end_mark {
    };
    struct iterator {
        const active_slot_list* list;
        int at;
        std::pair<plugin_imp*, int> operator*() const { return {list->instances[at], list->numbers[at]}; }
        iterator& operator++()
        {
            ++at;
            return *this;
        }
        bool operator!=(end_mark) const { return at < capacity && list->numbers[at] >= 0; }
    };

    iterator begin() const { return {this, 0}; }
    end_mark end() const { return {}; }
    bool empty() const { return numbers[0] < 0; }
    std::size_t size() const
    {
        std::size_t n = 0;
        while (n < std::size_t(capacity) && numbers[n] >= 0)
            ++n;
        return n;
    }
    void clear()
    {
        for (std::int8_t& n : numbers)
            n = -1;
    }
    // Adds a slot after the last one; false when the list is full.
    bool add(plugin_imp* slot, int number)
    {
        const std::size_t n = size();
        if (n == std::size_t(capacity))
            return false;
        instances[n] = slot;
        numbers[n] = std::int8_t(number);
        return true;
    }

  private:
    // The slot numbers first, -1 from the first unused entry on; then the instances, so that a
    // track's usual first few slots lie on the line that ends the numbers.
    std::int8_t numbers[capacity] = {-1, -1, -1, -1, -1, -1, -1, -1};
    plugin_imp* instances[capacity] = {};
};

} // namespace tessaro
