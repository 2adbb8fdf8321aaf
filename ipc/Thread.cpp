/*
 * Runs a routine on a thread made by Core_CreateThread, with the wrapper and the thread sharing
 * one SShared through shared_ptr so either may outlive the other. A start gate in SShared holds
 * the routine until Resume opens it, or lets the thread skip it when the wrapper is destroyed
 * first; either way the thread then sets the manual-reset done event, which WaitDone, IsDone and
 * the destructor all read.
 */
#include "ipc/Thread.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

#include "ipc/Event.h"

struct IPC_CThread::SShared
{
    IPC_ThreadRoutine m_pRoutine = nullptr;
    void* m_pData = nullptr;
    std::unique_ptr<IPC_CEvent> m_pDone;
    std::u16string m_sName;
    // The start gate: the routine runs once it is open, and is skipped when the wrapper goes
    // away before it was ever opened.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bOpen = false;
    bool m_bAbandoned = false;
};

namespace
{
uint32_t ThreadEntry(void* pParam)
{
    // The thread holds its own reference, so a detached thread never touches freed state.
    std::shared_ptr<IPC_CThread::SShared>* pRef = static_cast<std::shared_ptr<IPC_CThread::SShared>*>(pParam);
    std::shared_ptr<IPC_CThread::SShared> pShared = std::move(*pRef);
    delete pRef;
    bool bRun;
    {
        std::unique_lock<std::mutex> lock(pShared->m_mutex);
        pShared->m_cond.wait(lock, [&] { return pShared->m_bOpen || pShared->m_bAbandoned; });
        bRun = pShared->m_bOpen;
    }
    if (bRun)
        pShared->m_pRoutine(pShared->m_pData);
    pShared->m_pDone->Set();
    return 0;
}
} // namespace

IPC_CThread* IPC_CThread::Create(IPC_ThreadRoutine pRoutine, void* pData, const char16_t* pszName,
                                 int32_t nPriority, bool bStart, uint32_t nStopTimeoutMs)
{
    if (!pRoutine)
        return nullptr;
    std::unique_ptr<IPC_CThread> pThread(new (std::nothrow) IPC_CThread());
    if (!pThread)
        return nullptr;
    std::shared_ptr<SShared> pShared(new (std::nothrow) SShared());
    if (!pShared)
        return nullptr;
    pShared->m_pRoutine = pRoutine;
    pShared->m_pData = pData;
    pShared->m_pDone.reset(IPC_CEvent::Create(true));
    pShared->m_sName = pszName ? pszName : u"";
    // Opening the gate before the thread exists lets a thread started at creation run at once.
    pShared->m_bOpen = bStart;
    if (!pShared->m_pDone)
        return nullptr;
    // A heap copy of the shared_ptr carries the thread's reference through the void* parameter;
    // ThreadEntry deletes it, or this function does when the thread is not made.
    auto* pRef = new (std::nothrow) std::shared_ptr<SShared>(pShared);
    if (!pRef)
        return nullptr;
    pThread->m_hThread =
        Core_CreateThread(nullptr, 0, ThreadEntry, pRef, 0, nullptr, pszName, CORE_THREAD_PRIORITY_NORMAL);
    if (!pThread->m_hThread)
    {
        delete pRef;
        return nullptr;
    }
    if (nPriority != CORE_THREAD_PRIORITY_NORMAL)
        Core_SetThreadPriority(pThread->m_hThread, nPriority);
    pThread->m_pShared = std::move(pShared);
    pThread->m_bStarted = bStart;
    pThread->m_nStopTimeoutMs = nStopTimeoutMs;
    return pThread.release();
}

IPC_CThread::~IPC_CThread()
{
    if (!m_hThread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_mutex);
        if (!m_pShared->m_bOpen)
            m_pShared->m_bAbandoned = true;
    }
    m_pShared->m_cond.notify_all();
    // A stop time-out of 0 waits without limit, as the event's Wait does.
    const bool bDone = m_pShared->m_pDone->Wait(m_nStopTimeoutMs) == IPC_RESULT_OK;
    // A done routine leaves only the thread's return to wait for; one still running is detached.
    Core_StopThread(m_hThread, bDone ? CORE_INFINITE : 0, m_pShared->m_sName.c_str());
}

IPC_RESULT IPC_CThread::Resume()
{
    if (m_bStarted)
        return IPC_RESULT_ALREADY_RUNNING;
    {
        std::lock_guard<std::mutex> lock(m_pShared->m_mutex);
        m_pShared->m_bOpen = true;
    }
    m_pShared->m_cond.notify_all();
    m_bStarted = true;
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CThread::WaitDone(uint32_t nTimeoutMs)
{
    return m_pShared->m_pDone->Wait(nTimeoutMs);
}

bool IPC_CThread::IsDone()
{
    // Waits 1 millisecond because a time-out of 0 would wait without limit; the manual-reset event
    // stays set, so repeated calls keep answering true.
    return m_pShared->m_pDone->Wait(1) == IPC_RESULT_OK;
}
