#include "platform/lock.h"

namespace tessaro
{

void lock::enter()
{
    mutex.lock();
}

bool lock::try_enter()
{
    return mutex.try_lock();
}

void lock::leave()
{
    mutex.unlock();
}

lock_scope::lock_scope(lock& l) : held(&l)
{
    l.enter();
}

lock_scope::lock_scope(lock& l, std::try_to_lock_t) : held(l.try_enter() ? &l : nullptr) {}

lock_scope::~lock_scope()
{
    if (held)
        held->leave();
}

} // namespace tessaro
