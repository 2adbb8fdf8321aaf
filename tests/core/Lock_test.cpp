#include "core/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// True when another thread can take the lock right now.
bool FreeForOtherThreads(Core_CCriticalSection& cs)
{
    bool bTaken = false;
    std::thread t([&] {
        bTaken = cs.TryEnter();
        if (bTaken)
            cs.Leave();
    });
    t.join();
    return bTaken;
}
} // namespace

TEST(Lock, OwnerMayEnterAgainAndMustLeaveAsOften)
{
    Core_CCriticalSection cs;
    cs.Enter();
    cs.Enter();
    cs.Leave();
    EXPECT_FALSE(FreeForOtherThreads(cs));
    cs.Leave();
    EXPECT_TRUE(FreeForOtherThreads(cs));
}

TEST(Lock, GuardsHoldForTheirScopeOnly)
{
    Core_CCriticalSection cs;
    {
        Core_CScopedLock lock(&cs);
        EXPECT_FALSE(FreeForOtherThreads(cs));
        {
            Core_CLockGuard nested(&cs, true);
            EXPECT_TRUE(nested.IsLocked());
        }
        EXPECT_FALSE(FreeForOtherThreads(cs));
    }
    EXPECT_TRUE(FreeForOtherThreads(cs));

    {
        Core_CLockGuard idle(cs, false);
        EXPECT_FALSE(idle.IsLocked());
        EXPECT_TRUE(FreeForOtherThreads(cs));
    }
    // Had the idle guard left on destruction, this would fail or be undefined.
    EXPECT_TRUE(FreeForOtherThreads(cs));
}

TEST(Lock, ExcludesOtherThreads)
{
    Core_CCriticalSection cs;
    long nCounter = 0; // deliberately not atomic: the lock is what protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                Core_CScopedLock lock(cs);
                ++nCounter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nCounter, 80000);
}

TEST(Lock, ValueLockIsOneProcessWideRecursiveLock)
{
    EXPECT_EQ(&Core_GetValueLock(), &Core_GetValueLock());
    {
        Core_CValueLock outer;
        Core_CValueLock inner; // the value forms nest under a date formatter's lock
        EXPECT_FALSE(FreeForOtherThreads(Core_GetValueLock()));
    }
    EXPECT_TRUE(FreeForOtherThreads(Core_GetValueLock()));
}

// A worker still running while static objects are destroyed may take the value lock.
namespace
{
struct UsesValueLockAtExit
{
    ~UsesValueLockAtExit() { Core_CValueLock lock; }
} g_usesValueLockAtExit;
} // namespace

TEST(Lock, ValueLockOutlivesStaticDestruction)
{
    SUCCEED(); // the check is the static object above, run after main returns
}
