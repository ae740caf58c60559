#include "platform/lock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessaro;

namespace
{

bool try_from_other_thread(lock& l)
{
    bool entered = false;
    std::thread t([&] {
        entered = l.try_enter();
        if (entered)
            l.leave();
    });
    t.join();
    return entered;
}

} // namespace

TEST(Lock, RecursiveForItsHolderAndTriedByOthers)
{
    lock l;
    l.enter();
    EXPECT_TRUE(l.try_enter());
    EXPECT_FALSE(try_from_other_thread(l));
    l.leave();
    EXPECT_FALSE(try_from_other_thread(l));
    l.leave();
    EXPECT_TRUE(try_from_other_thread(l));
}

TEST(Lock, ScopeLeavesOnExit)
{
    lock l;
    {
        lock_scope held(l);
        EXPECT_TRUE(held.owns());
        EXPECT_FALSE(try_from_other_thread(l));
    }
    EXPECT_TRUE(try_from_other_thread(l));

    l.enter();
    bool owned = true;
    std::thread t([&] {
        lock_scope tried(l, std::try_to_lock);
        owned = tried.owns();
    });
    t.join();
    EXPECT_FALSE(owned);
    l.leave();
    {
        lock_scope tried(l, std::try_to_lock);
        EXPECT_TRUE(tried.owns());
    }
    EXPECT_TRUE(try_from_other_thread(l));
}
