// A tree node owning its children, as scans and the plug-in registry build them.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro
{

template <class T> class node
{
  public:
    T value{};
    node* parent = nullptr;
    std::vector<std::unique_ptr<node>> children;

    node() = default;
    explicit node(T value, node* parent = nullptr) : value(std::move(value)), parent(parent) {}
    node(const node&) = delete;
    node& operator=(const node&) = delete;

    // Appends a child and returns it; the node owns it.
    node& add_child(T child_value)
    {
        children.push_back(std::make_unique<node>(std::move(child_value), this));
        return *children.back();
    }

    // Removes the child at index i together with its descendants; nothing when i is out of range.
    void remove_child(std::size_t i)
    {
        if (i < children.size())
            children.erase(children.begin() + std::ptrdiff_t(i));
    }

    void clear() { children.clear(); }
    bool empty() const { return children.empty(); }
};

} // namespace tessaro
