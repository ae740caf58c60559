/*
 * Wraps a pthread mutex that is recursive and, where the system allows it, priority-inheriting.
 * lock_scope enters the lock for the life of a scope, or only tries to, and leaves it in its
 * destructor only if it got it.
 */
#include "platform/lock.h"

#include <system_error>

namespace tessaro
{

lock::lock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Refused only where the system has no priority-inheriting futexes: a plain lock then.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    int failed = pthread_mutex_init(&mutex, &attributes);
    if (failed) {
        // A second attempt with the same recursive type but no priority protocol.
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
        failed = pthread_mutex_init(&mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
    // Throws only when both attempts failed; the attributes are destroyed first either way.
    if (failed)
        throw std::system_error(failed, std::generic_category(), "lock");
}

lock::~lock()
{
    pthread_mutex_destroy(&mutex);
}

void lock::enter()
{
    pthread_mutex_lock(&mutex);
}

bool lock::try_enter()
{
    // Also succeeds when the calling thread already holds the lock, since the mutex is recursive.
    return pthread_mutex_trylock(&mutex) == 0;
}

void lock::leave()
{
    pthread_mutex_unlock(&mutex);
}

lock_scope::lock_scope(lock& l) : held(&l)
{
    l.enter();
}

// held stays null when the try fails, so the destructor then leaves nothing.
lock_scope::lock_scope(lock& l, std::try_to_lock_t) : held(l.try_enter() ? &l : nullptr) {}

lock_scope::~lock_scope()
{
    if (held)
        held->leave();
}

} // namespace tessaro
