/*
 * Exercises Platform_CEvent, an event with manual- and auto-reset modes whose signalled state also
 * shows as a readable file descriptor, and its WaitAny over a list of events. As the tests use it,
 * the constructor's first flag chooses manual reset and the second the initial signalled state;
 * the default is auto-reset and unsignalled. The tests cover Set, Reset, Wait, TryTake, timeouts,
 * a wake from another thread, index selection in WaitAny with null slots, and release counts under
 * contention.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

bool FdReadable(int fd)
{
    // A zero timeout makes poll report the current state without blocking. Polling does not
    // consume the signal, since a Wait after it still succeeds.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    Platform_CEvent ev(true, false);
    ASSERT_TRUE(ev.IsValid());
    EXPECT_EQ(ev.Wait(0), PLATFORM_WAIT_TIMEOUT);
    EXPECT_FALSE(FdReadable(ev.GetFd()));
    ASSERT_TRUE(ev.Set());
    ASSERT_TRUE(ev.Set()); // setting twice keeps one signal
    EXPECT_EQ(ev.Wait(0), PLATFORM_WAIT_SIGNALED);
    // A manual-reset event is not consumed by waiting, so a second wait is signalled too.
    EXPECT_EQ(ev.Wait(10), PLATFORM_WAIT_SIGNALED);
    EXPECT_TRUE(FdReadable(ev.GetFd()));
    ASSERT_TRUE(ev.Reset());
    EXPECT_EQ(ev.Wait(0), PLATFORM_WAIT_TIMEOUT);
    EXPECT_FALSE(FdReadable(ev.GetFd()));
}

TEST(Event, AutoResetReleasesOneWaitOnly)
{
    Platform_CEvent ev(false, true);
    // The event starts signalled: the first wait takes the signal, so the second times out and the
    // descriptor is no longer readable.
    EXPECT_TRUE(FdReadable(ev.GetFd()));
    EXPECT_EQ(ev.Wait(0), PLATFORM_WAIT_SIGNALED);
    EXPECT_EQ(ev.Wait(0), PLATFORM_WAIT_TIMEOUT);
    EXPECT_FALSE(FdReadable(ev.GetFd()));
    ev.Set();
    ev.Set();
    // Two Sets on an auto-reset event merge into one signal, so only one TryTake succeeds.
    EXPECT_TRUE(ev.TryTake());
    EXPECT_FALSE(ev.TryTake());
    ev.Set();
    // Reset also clears a pending auto-reset signal nobody has taken.
    ev.Reset();
    EXPECT_FALSE(ev.IsSet());
    EXPECT_EQ(ev.Wait(0), PLATFORM_WAIT_TIMEOUT);
}

TEST(Event, TimeoutElapsesWithoutSignal)
{
    Platform_CEvent ev;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ev.Wait(50), PLATFORM_WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(Event, SetFromAnotherThreadWakesInfiniteWait)
{
    Platform_CEvent ev;
    std::thread setter([&] {
        // The delay lets the main thread enter the infinite wait first. The auto-reset wait then
        // consumes the signal, so IsSet is false afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ev.Set();
    });
    EXPECT_EQ(ev.Wait(PLATFORM_INFINITE), PLATFORM_WAIT_SIGNALED);
    setter.join();
    EXPECT_FALSE(ev.IsSet());
}

TEST(Event, WaitAnyReturnsLowestSetIndexAndConsumesOnlyIt)
{
    Platform_CEvent a, b(false, true), c(true, true);
    // The null slot still counts, so b is index 2. Only the returned event is consumed: b is
    // cleared while c, at index 3, stays set.
    Platform_CEvent* list[] = {&a, nullptr, &b, &c};
    EXPECT_EQ(Platform_CEvent::WaitAny(list, 4, 0), 2);
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(c.IsSet());
    EXPECT_EQ(Platform_CEvent::WaitAny(list, 4, 0), 3);
    EXPECT_EQ(Platform_CEvent::WaitAny(list, 4, 0), 3); // manual reset stays set
    c.Reset();
    EXPECT_EQ(Platform_CEvent::WaitAny(list, 4, 30), PLATFORM_WAIT_TIMEOUT);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        a.Set();
    });
    // The 60000 bound only caps a hang. Once a is set, it wins as index 0.
    EXPECT_EQ(Platform_CEvent::WaitAny(list, 4, 60000), 0);
    setter.join();
}

TEST(Event, WaitAnyWithoutEventsFails)
{
    Platform_CEvent* none[] = {nullptr, nullptr};
    // With no events to wait on, WaitAny fails at once instead of waiting, whether every slot is
    // null or the count is 0.
    EXPECT_EQ(Platform_CEvent::WaitAny(none, 2, 0), PLATFORM_WAIT_FAILED);
    EXPECT_EQ(Platform_CEvent::WaitAny(nullptr, 0, 0), PLATFORM_WAIT_FAILED);
}

// Many waiters on one auto-reset event: every Set releases exactly one of them, never two.
TEST(Event, AutoResetUnderContentionReleasesExactlyOnePerSet)
{
    Platform_CEvent ev;
    // Manual reset, so that once set it wakes every waiter at index 0 and ends its loop. Each
    // waiter counts only wakes from ev at index 1.
    Platform_CEvent stop(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
    {
        waiters.emplace_back([&] {
            Platform_CEvent* list[] = {&stop, &ev};
            for (;;)
            {
                int r = Platform_CEvent::WaitAny(list, 2, PLATFORM_INFINITE);
                if (r != 1)
                    return;
                released.fetch_add(1);
            }
        });
    }
    constexpr int kSets = 200;
    for (int i = 0; i < kSets; ++i)
    {
        ev.Set();
        // Wait until the signal was taken, so that no two Sets merge into one.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The loop spins until some waiter has taken the signal, bounded by 30 seconds, before the
        // next Set.
        while (ev.IsSet() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Taking the signal and counting it are separate steps, so the count may lag the last Set. The
    // loop waits for it before stopping the waiters.
    while (released.load() < kSets && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.Set();
    for (auto& t : waiters)
        t.join();
    // Exactly kSets means no Set released two waiters and none was lost.
    EXPECT_EQ(released.load(), kSets);
}

} // namespace
