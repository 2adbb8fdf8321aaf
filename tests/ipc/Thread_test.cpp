// Worker threads: start now or on Resume, wait for the routine, and a stop whose routine is stuck
// in a wait: the wrapper returns after its time-out and the thread is left to end on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/Thread.h"
#include "ipc/Event.h"
#include "ipc/Thread.h"

namespace
{
struct Work
{
    std::atomic<int> runs{0};
    std::atomic<uint32_t> threadId{0};
    std::shared_ptr<IPC_CEvent> release{IPC_CEvent::Create(true)};
};

uint32_t Count(void* p)
{
    Work* w = static_cast<Work*>(p);
    w->threadId = Core_GetCurrentThreadId();
    ++w->runs;
    return 0;
}

// Waits on an event that stays alive on its own, so it may outlive the test's Work.
uint32_t Stuck(void* p)
{
    std::shared_ptr<IPC_CEvent>* ev = static_cast<std::shared_ptr<IPC_CEvent>*>(p);
    std::shared_ptr<IPC_CEvent> keep = *ev;
    keep->Wait(0);
    return 0;
}
} // namespace

TEST(IpcThread, StartedAtCreationRunsUnderItsName)
{
    Work w;
    std::unique_ptr<IPC_CThread> t(
        IPC_CThread::Create(Count, &w, u"ipc worker", CORE_THREAD_PRIORITY_NORMAL, true, 5000));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->WaitDone(0), IPC_RESULT_OK);
    EXPECT_EQ(w.runs.load(), 1);
    EXPECT_NE(w.threadId.load(), Core_GetCurrentThreadId());
    EXPECT_EQ(t->Resume(), IPC_RESULT_ALREADY_RUNNING);
    EXPECT_TRUE(t->IsDone());
}

TEST(IpcThread, SuspendedRoutineRunsOnlyAfterResume)
{
    Work w;
    std::unique_ptr<IPC_CThread> t(
        IPC_CThread::Create(Count, &w, u"ipc suspended", CORE_THREAD_PRIORITY_NORMAL, false, 5000));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->WaitDone(30), IPC_RESULT_TIMEOUT);
    EXPECT_EQ(w.runs.load(), 0);
    EXPECT_EQ(t->Resume(), IPC_RESULT_OK);
    EXPECT_EQ(t->WaitDone(0), IPC_RESULT_OK);
    EXPECT_EQ(w.runs.load(), 1);
    EXPECT_EQ(t->Resume(), IPC_RESULT_ALREADY_RUNNING);

    // Never resumed: destroying the wrapper ends the thread without running the routine.
    Work never;
    delete IPC_CThread::Create(Count, &never, u"ipc never", CORE_THREAD_PRIORITY_NORMAL, false, 5000);
    EXPECT_EQ(never.runs.load(), 0);
}

TEST(IpcThread, StopOfAStuckWorkerDetachesAfterTheTimeout)
{
    auto ev = std::make_shared<std::shared_ptr<IPC_CEvent>>(IPC_CEvent::Create(true));
    IPC_CThread* t =
        IPC_CThread::Create(Stuck, ev.get(), u"ipc stuck", CORE_THREAD_PRIORITY_NORMAL, true, 100);
    ASSERT_NE(t, nullptr);
    const auto start = std::chrono::steady_clock::now();
    delete t; // waits 100 ms, then leaves the thread running
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_GE(ms, 90);
    // Let the detached thread finish: it holds its own reference to the event.
    std::shared_ptr<IPC_CEvent> keep = *ev;
    keep->Cancel();
}

TEST(IpcThread, WorkerStoppedByCancellingItsWait)
{
    auto ev = std::make_shared<std::shared_ptr<IPC_CEvent>>(IPC_CEvent::Create(false));
    std::unique_ptr<IPC_CThread> t(
        IPC_CThread::Create(Stuck, ev.get(), u"ipc cancel", CORE_THREAD_PRIORITY_NORMAL, true, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->WaitDone(20), IPC_RESULT_TIMEOUT);
    (*ev)->Cancel();
    EXPECT_EQ(t->WaitDone(0), IPC_RESULT_OK);
}
