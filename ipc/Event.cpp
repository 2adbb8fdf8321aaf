/*
 * An event built on a mutex and a condition variable, with manual or auto reset. Set latches
 * m_bSet. Pulse releases only the threads waiting at that moment, through a generation count
 * (manual) or tokens (auto). Cancel wakes everyone and makes waits report cancellation. Wait
 * checks outcomes in a fixed order: set, token, pulse, cancel, else timeout.
 */
#include "ipc/Event.h"

#include <chrono>
#include <new>

#include "ipc/Statistics.h"

IPC_CEvent* IPC_CEvent::Create(bool bManualReset)
{
    return new (std::nothrow) IPC_CEvent(bManualReset);
}

IPC_CEvent::IPC_CEvent(bool bManualReset) : m_bManualReset(bManualReset)
{
    IPC_GetEventStatistics()->m_numInstance.Increment();
}

IPC_CEvent::~IPC_CEvent()
{
    IPC_GetEventStatistics()->m_numInstance.Decrement();
}

IPC_RESULT IPC_CEvent::Wait(uint32_t nTimeoutMs)
{
    IPC_GetEventStatistics()->m_numWait.Increment();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The pulse count is snapshotted under the lock, so a later manual Pulse releases this waiter
    // even though Pulse also clears m_bSet.
    const uint64_t nPulses = m_nPulses;
    ++m_nWaiters;
    auto ready = [&] { return m_bSet || m_nTokens > 0 || m_nPulses != nPulses || m_bCancelled; };
    bool bReady;
    // A timeout of 0 means waiting without limit.
    if (nTimeoutMs == 0)
    {
        m_cond.wait(lock, ready);
        bReady = true;
    }
    else
        bReady = m_cond.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), ready);
    --m_nWaiters;
    if (m_bSet)
    {
        // For auto reset, the first waiter to see the flag clears it, so one Set releases one
        // waiter; a manual-reset event stays set until Reset.
        if (!m_bManualReset)
            m_bSet = false;
        return IPC_RESULT_OK;
    }
    if (m_nTokens > 0)
    {
        --m_nTokens;
        return IPC_RESULT_OK;
    }
    if (m_nPulses != nPulses)
        return IPC_RESULT_OK;
    // m_bCancelled is never cleared here, so every later Wait returns cancelled unless set, a
    // token or a pulse comes first.
    if (m_bCancelled)
        return IPC_RESULT_WAIT_CANCELED;
    (void)bReady;
    return IPC_RESULT_TIMEOUT;
}

IPC_RESULT IPC_CEvent::Set()
{
    IPC_GetEventStatistics()->m_numSignal.Increment();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = true;
    }
    if (m_bManualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CEvent::Pulse()
{
    IPC_GetEventStatistics()->m_numPulse.Increment();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = false;
        // A pulse with no waiters only clears the set state.
        if (m_nWaiters == 0)
            return IPC_RESULT_OK;
        if (m_bManualReset)
            ++m_nPulses;
        else if (m_nTokens < m_nWaiters)
            ++m_nTokens;
    }
    // Every waiter re-checks; for an auto-reset pulse only one finds the token.
    m_cond.notify_all();
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CEvent::Reset()
{
    IPC_GetEventStatistics()->m_numReset.Increment();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSet = false;
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CEvent::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bCancelled = true;
    }
    m_cond.notify_all();
    return IPC_RESULT_OK;
}
