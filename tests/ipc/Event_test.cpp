// Events and semaphores with cancel: precedence of a signal over the cancel, time-outs, pulses,
// waiters released from other threads, and the use counters.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ipc/CriticalSection.h"
#include "ipc/Event.h"
#include "ipc/Semaphore.h"
#include "ipc/Statistics.h"

// The time-outs passed to Wait are small finite values here, because a time-out of 0 waits without
// a limit, as the next test shows.
TEST(IpcEvent, WaitOutcomes)
{
    std::unique_ptr<IPC_CEvent> e(IPC_CEvent::Create(false));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Wait(10), IPC_RESULT_TIMEOUT);
    e->Set();
    EXPECT_EQ(e->Wait(10), IPC_RESULT_OK);
    EXPECT_EQ(e->Wait(10), IPC_RESULT_TIMEOUT); // auto reset consumed it
    e->Set();
    e->Cancel();
    // The pending signal is taken first even though Cancel came later. The cancel then stays in
    // force for every later Wait.
    EXPECT_EQ(e->Wait(0), IPC_RESULT_OK); // the signal wins over the cancel
    EXPECT_EQ(e->Wait(0), IPC_RESULT_WAIT_CANCELED);
    EXPECT_EQ(e->Wait(10), IPC_RESULT_WAIT_CANCELED); // final

    // A manual-reset event keeps its signal across Waits until Reset is called.
    std::unique_ptr<IPC_CEvent> m(IPC_CEvent::Create(true));
    m->Set();
    EXPECT_EQ(m->Wait(10), IPC_RESULT_OK);
    EXPECT_EQ(m->Wait(10), IPC_RESULT_OK); // manual reset stays set
    m->Reset();
    EXPECT_EQ(m->Wait(10), IPC_RESULT_TIMEOUT);
    m->Pulse(); // nobody waits: nothing happens
    EXPECT_EQ(m->Wait(10), IPC_RESULT_TIMEOUT);
}

TEST(IpcEvent, WaitWithoutLimitIsReleasedByOtherThreads)
{
    // Both ways of ending an unlimited wait are run. One thread blocks in Wait(0), and the main
    // thread releases it.
    for (bool cancel : {false, true})
    {
        std::unique_ptr<IPC_CEvent> e(IPC_CEvent::Create(false));
        std::atomic<int> result{-1};
        std::thread t([&] { result = e->Wait(0); });
        // This gives the thread time to enter Wait. If result is still -1 after 20 ms, the wait
        // did not return early.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(result.load(), -1) << "a wait of 0 must not time out";
        cancel ? e->Cancel() : e->Set();
        t.join();
        EXPECT_EQ(result.load(), cancel ? IPC_RESULT_WAIT_CANCELED : IPC_RESULT_OK);
    }
}

TEST(IpcEvent, PulseReleasesWaitersPresentAndLeavesItReset)
{
    std::unique_ptr<IPC_CEvent> e(IPC_CEvent::Create(true));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    // Each waiter has a 5000 ms limit, so a waiter that never sees a pulse ends with a time-out
    // and the count check fails, instead of hanging the join.
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (e->Wait(5000) == IPC_RESULT_OK)
                ++released;
        });
    // Pulse until all three are released: a pulse only reaches waiters already inside Wait.
    for (int i = 0; i < 500 && released.load() < 3; ++i)
    {
        // At most 500 pulses 2 ms apart are sent, about one second in all. Waiters that enter Wait
        // late are caught by a later pulse.
        e->Pulse();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 3);
    // The pulse leaves the manual-reset event unsignalled, so a fresh Wait times out.
    EXPECT_EQ(e->Wait(10), IPC_RESULT_TIMEOUT);
}

TEST(IpcSemaphore, CountsMaximumAndCancel)
{
    // Create(nullptr, 1) succeeds further down, so a null name is allowed and it is the maximum of
    // 0 that is refused.
    EXPECT_EQ(IPC_CSemaphore::Create(nullptr, 0), nullptr);
    std::unique_ptr<IPC_CSemaphore> s(IPC_CSemaphore::Create(u"q", 2));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetName(), u"q_Semaphore");
    EXPECT_EQ(s->Release(), IPC_RESULT_OK);
    EXPECT_EQ(s->Release(), IPC_RESULT_OK);
    // The count starts at 0, so two releases reach the maximum of 2 and a third is refused.
    EXPECT_EQ(s->Release(), IPC_RESULT_ERROR); // beyond the maximum
    EXPECT_EQ(s->Cancel(), IPC_RESULT_OK);
    EXPECT_EQ(s->Wait(), IPC_RESULT_OK); // counts come out before the cancel shows
    EXPECT_EQ(s->Wait(), IPC_RESULT_OK);
    EXPECT_EQ(s->Wait(), IPC_RESULT_WAIT_CANCELED);

    std::unique_ptr<IPC_CSemaphore> blocked(IPC_CSemaphore::Create(nullptr, 1));
    std::atomic<int> result{-1};
    // Cancel may run before or after the thread enters Wait. Either way the result is canceled,
    // because the count is 0 and the cancel stays in force.
    std::thread t([&] { result = blocked->Wait(); });
    blocked->Cancel();
    t.join();
    EXPECT_EQ(result.load(), IPC_RESULT_WAIT_CANCELED);
}

TEST(IpcStatistics, CountersFollowUse)
{
    IPC_SEventStatistics* ev = IPC_GetEventStatistics();
    // A second call returns the same object, so the counters are shared by the whole process.
    ASSERT_EQ(IPC_GetEventStatistics(), ev);
    EXPECT_EQ(IPC_GetStatisticsRoot()->Find("Event\\num_instance"), &ev->m_numInstance);
    // Children stand newest first: the last counter made leads.
    EXPECT_STREQ(ev->m_node.GetFirstChild()->GetName(), "num_pulse");

    // Other tests also change these process-wide counters, so only the differences from these
    // snapshots are checked.
    const int32_t instances = ev->m_numInstance.GetValue();
    const int32_t signals = ev->m_numSignal.GetValue();
    const int32_t waits = ev->m_numWait.GetValue();
    {
        std::unique_ptr<IPC_CEvent> e(IPC_CEvent::Create(true));
        EXPECT_EQ(ev->m_numInstance.GetValue(), instances + 1);
        e->Set();
        e->Wait(1);
        e->Cancel(); // not counted
    }
    // The event's instance count goes back down when it is destroyed, unlike the critical-section
    // count below.
    EXPECT_EQ(ev->m_numInstance.GetValue(), instances);
    EXPECT_EQ(ev->m_numSignal.GetValue(), signals + 1);
    EXPECT_EQ(ev->m_numWait.GetValue(), waits + 1);

    IPC_SCriticalSectionStatistics* cs = IPC_GetCriticalSectionStatistics();
    const int32_t csInstances = cs->m_numInstance.GetValue();
    const int32_t enters = cs->m_numEnter.GetValue();
    IPC_CRITICAL_SECTION* lock = IPC_CreateCriticalSection();
    ASSERT_NE(lock, nullptr);
    IPC_EnterCriticalSection(lock);
    IPC_EnterCriticalSection(lock); // recursive, as the platform's sections are
    IPC_LeaveCriticalSection(lock);
    IPC_LeaveCriticalSection(lock);
    IPC_DestroyCriticalSection(lock);
    EXPECT_EQ(cs->m_numInstance.GetValue(), csInstances + 1); // never decreased
    // Each enter is counted, including the recursive one, and leaves are not counted.
    EXPECT_EQ(cs->m_numEnter.GetValue(), enters + 2);
}
