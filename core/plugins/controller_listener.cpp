#include "core/plugins/controller_listener.h"

#include <thread>

namespace tessaro
{

controller_listener::~controller_listener()
{
    install(nullptr);
}

void controller_listener::install(function listener)
{
    node* fresh = listener ? new node{std::move(listener)} : nullptr;
    node* old = current.exchange(fresh);
    // A listener the audio thread holds is not in current: it retires itself when it
    // finds its place taken. Wait for that call to end, so that the caller may destroy
    // what the old listener refers to.
    while (calling.load())
        std::this_thread::yield();
    if (old != taken())
        delete old;
    collect();
}

void controller_listener::collect()
{
    node* n = retired.exchange(nullptr, std::memory_order_acquire);
    while (n) {
        node* next = n->next;
        delete n;
        n = next;
    }
}

void controller_listener::retire(node* n)
{
    n->next = retired.load(std::memory_order_relaxed);
    while (!retired.compare_exchange_weak(n->next, n, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool controller_listener::offer(const midi_event& event)
{
    calling.store(true);
    node* n = current.load();
    if (n == nullptr || !current.compare_exchange_strong(n, taken())) {
        calling.store(false);
        return false;
    }
    const bool took = n->call(event);
    // Put it back, or leave the place empty when it took the event, unless the GUI
    // installed another listener meanwhile.
    node* expected = taken();
    const bool kept = current.compare_exchange_strong(expected, took ? nullptr : n);
    if (took || !kept)
        retire(n);
    calling.store(false);
    return took;
}

} // namespace tessaro
