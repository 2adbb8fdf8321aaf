#pragma once
// An event (auto- or manual-reset, not signalled at first) paired with a cancel flag. A set
// event wins over the cancel, so a waiter still sees a signal given before or with the cancel;
// cancellation is final. Each instance, wait, reset, set and pulse is counted in the "Event"
// statistics (ipc/Statistics.h). Safe for any number of threads.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ipc/IPCResult.h"

class IPC_CEvent
{
public:
    // Null only when memory is short.
    static IPC_CEvent* Create(bool bManualReset);
    virtual ~IPC_CEvent();
    IPC_CEvent(const IPC_CEvent&) = delete;
    IPC_CEvent& operator=(const IPC_CEvent&) = delete;

    // Waits up to nTimeoutMs (0: without limit): IPC_RESULT_OK when signalled (an auto-reset
    // event is consumed), IPC_RESULT_TIMEOUT, or IPC_RESULT_WAIT_CANCELED.
    IPC_RESULT Wait(uint32_t nTimeoutMs);
    // IPC_RESULT_OK.
    IPC_RESULT Set();
    // Releases the waiters present now (all of them for a manual-reset event, one for an
    // auto-reset event) and leaves the event reset; nobody waiting: nothing happens.
    IPC_RESULT Pulse();
    IPC_RESULT Reset();
    // Wakes every waiter for good (not counted); IPC_RESULT_OK.
    IPC_RESULT Cancel();

    bool IsManualReset() const { return m_bManualReset; }

private:
    explicit IPC_CEvent(bool bManualReset);

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bManualReset;
    bool m_bSet = false;
    bool m_bCancelled = false;
    uint32_t m_nWaiters = 0;
    uint64_t m_nPulses = 0; // manual reset: a waiter that saw another value was pulsed
    uint32_t m_nTokens = 0; // auto reset: pulses not yet taken by a waiter present at the pulse
};
