/*
 * Wraps the core critical section with counters in the IPC statistics. Initialisation raises the
 * instance count, and each enter and leave is counted before the lock call. Create and destroy
 * pair a raw allocation with placement construction and an explicit destructor call.
 */
#include "ipc/CriticalSection.h"

#include <new>

#include "ipc/Statistics.h"

void IPC_InitializeCriticalSection(IPC_CRITICAL_SECTION* pStorage)
{
    if (!pStorage)
        return;
    IPC_GetCriticalSectionStatistics()->m_numInstance.Increment();
    // Constructs in place in the caller's storage, so it must be undone with
    // IPC_DeleteCriticalSection, not delete.
    new (pStorage) Core_CCriticalSection();
}

void IPC_DeleteCriticalSection(IPC_CRITICAL_SECTION* pLock)
{
    // The instance counter is not decremented here.
    if (pLock)
        pLock->~Core_CCriticalSection();
}

void IPC_EnterCriticalSection(IPC_CRITICAL_SECTION* pLock)
{
    if (!pLock)
        return;
    IPC_GetCriticalSectionStatistics()->m_numEnter.Increment();
    pLock->Enter();
}

void IPC_LeaveCriticalSection(IPC_CRITICAL_SECTION* pLock)
{
    if (!pLock)
        return;
    IPC_GetCriticalSectionStatistics()->m_numLeave.Increment();
    pLock->Leave();
}

IPC_CRITICAL_SECTION* IPC_CreateCriticalSection()
{
    // A nothrow raw allocation, so failure returns null; it is freed only by the operator delete
    // in IPC_DestroyCriticalSection.
    void* pStorage = ::operator new(sizeof(IPC_CRITICAL_SECTION), std::nothrow);
    if (!pStorage)
        return nullptr;
    IPC_CRITICAL_SECTION* pLock = static_cast<IPC_CRITICAL_SECTION*>(pStorage);
    IPC_InitializeCriticalSection(pLock);
    return pLock;
}

void IPC_DestroyCriticalSection(IPC_CRITICAL_SECTION* pLock)
{
    if (!pLock)
        return;
    IPC_DeleteCriticalSection(pLock);
    ::operator delete(pLock);
}
