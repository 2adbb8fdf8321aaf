#pragma once
// Counted critical sections: the core library's recursive lock with every initialisation,
// entry and exit counted in the "CriticalSection" statistics (ipc/Statistics.h).

#include "core/Lock.h"

typedef Core_CCriticalSection IPC_CRITICAL_SECTION;

// Constructs a lock in the raw storage pStorage points to (null: nothing) and counts it.
void IPC_InitializeCriticalSection(IPC_CRITICAL_SECTION* pStorage);
// Destroys a lock made by IPC_InitializeCriticalSection, without counting; the storage stays.
void IPC_DeleteCriticalSection(IPC_CRITICAL_SECTION* pLock);
// Counted, then entered / left. A null lock is ignored.
void IPC_EnterCriticalSection(IPC_CRITICAL_SECTION* pLock);
void IPC_LeaveCriticalSection(IPC_CRITICAL_SECTION* pLock);
// A new counted lock on the heap; null when memory is short.
IPC_CRITICAL_SECTION* IPC_CreateCriticalSection();
// Deletes and frees a lock of IPC_CreateCriticalSection; null is ignored.
void IPC_DestroyCriticalSection(IPC_CRITICAL_SECTION* pLock);

// Holds a counted lock for a scope.
class IPC_CScopedLock
{
public:
    explicit IPC_CScopedLock(IPC_CRITICAL_SECTION* pLock) : m_pLock(pLock)
    {
        IPC_EnterCriticalSection(m_pLock);
    }
    ~IPC_CScopedLock() { IPC_LeaveCriticalSection(m_pLock); }
    IPC_CScopedLock(const IPC_CScopedLock&) = delete;
    IPC_CScopedLock& operator=(const IPC_CScopedLock&) = delete;

private:
    IPC_CRITICAL_SECTION* m_pLock;
};
