#pragma once
// A worker-thread wrapper: runs a routine on a named thread (core/Thread.h), marks it done when
// the routine returns, and on destruction waits for it for the stop time-out. The wrapper never
// asks the routine to end: its owner makes the routine return first (by cancelling what it waits
// on, or a stop flag). A thread that is still running after the stop time-out is never killed: it
// is detached and a line names it on standard error; the wrapper's own state then stays alive
// with the thread, but whatever the routine's data points to is the owner's concern.

#include <cstdint>
#include <memory>

#include "core/Thread.h"
#include "ipc/IPCResult.h"

class IPC_CEvent;

typedef uint32_t (*IPC_ThreadRoutine)(void* pData);

class IPC_CThread
{
public:
    // Starts the thread pszName with the routine, at once when bStart is set, else when Resume
    // is called (until then the routine does not run). nStopTimeoutMs 0 waits without limit at
    // destruction. Null when the done event or the thread cannot be made.
    static IPC_CThread* Create(IPC_ThreadRoutine pRoutine, void* pData, const char16_t* pszName,
                               int32_t nPriority, bool bStart, uint32_t nStopTimeoutMs);
    virtual ~IPC_CThread();
    IPC_CThread(const IPC_CThread&) = delete;
    IPC_CThread& operator=(const IPC_CThread&) = delete;

    // IPC_RESULT_ALREADY_RUNNING for a thread started at creation or resumed before, else lets
    // the routine run: IPC_RESULT_OK.
    IPC_RESULT Resume();
    // Waits for the routine to return (nTimeoutMs 0: without limit); the result of
    // IPC_CEvent::Wait.
    IPC_RESULT WaitDone(uint32_t nTimeoutMs);
    // The routine has returned.
    bool IsDone();

    struct SShared; // the part the thread shares with the wrapper

private:
    IPC_CThread() = default;

    std::shared_ptr<SShared> m_pShared;
    Core_HTHREAD m_hThread = nullptr;
    bool m_bStarted = false;
    uint32_t m_nStopTimeoutMs = 0;
};
