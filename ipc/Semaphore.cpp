/*
 * Implements the counting semaphore with a mutex-guarded count, maximum and cancel flag, and a
 * condition variable that Release signals once and Cancel signals to all waiters.
 */
#include "ipc/Semaphore.h"

#include <new>

IPC_CSemaphore* IPC_CSemaphore::Create(const char16_t* pszNamePrefix, uint32_t nMaximum, uint32_t nInitial)
{
    if (nMaximum == 0 || nInitial > nMaximum)
        return nullptr;
    IPC_CSemaphore* pSem = new (std::nothrow) IPC_CSemaphore(nMaximum, nInitial);
    if (pSem && pszNamePrefix)
        pSem->m_sName = std::u16string(pszNamePrefix) + u"_Semaphore";
    return pSem;
}

IPC_RESULT IPC_CSemaphore::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_nCount > 0 || m_bCancelled; });
    // The wait ends on a count or on the cancel flag; a remaining count is taken first, so zero
    // here means cancelled.
    if (m_nCount == 0)
        return IPC_RESULT_WAIT_CANCELED;
    --m_nCount;
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CSemaphore::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nCount >= m_nMaximum)
            return IPC_RESULT_ERROR;
        ++m_nCount;
    }
    // Notifies after the lock is dropped, so the woken waiter need not block on it.
    m_cond.notify_one();
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CSemaphore::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bCancelled = true;
    }
    m_cond.notify_all();
    return IPC_RESULT_OK;
}

uint32_t IPC_CSemaphore::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCount;
}
