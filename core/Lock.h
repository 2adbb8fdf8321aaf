#pragma once

#include <mutex>

// A recursive mutual-exclusion lock: the owning thread may enter again and must leave
// as often as it entered.
class Core_CCriticalSection
{
public:
    Core_CCriticalSection() = default;
    ~Core_CCriticalSection() = default;
    Core_CCriticalSection(const Core_CCriticalSection&) = delete;
    Core_CCriticalSection& operator=(const Core_CCriticalSection&) = delete;

    void Enter() { m_Mutex.lock(); }
    bool TryEnter() { return m_Mutex.try_lock(); }
    void Leave() { m_Mutex.unlock(); }

private:
    std::recursive_mutex m_Mutex;
};

// Like Core_CScopedLock, but the caller decides whether to lock at all; a guard that did
// not enter never leaves.
class Core_CLockGuard
{
public:
    Core_CLockGuard(Core_CCriticalSection* pLock, bool bLockNow) : m_pLock(pLock), m_bLocked(false)
    {
        if (m_pLock && bLockNow)
        {
            m_pLock->Enter();
            m_bLocked = true;
        }
    }
    Core_CLockGuard(Core_CCriticalSection& lock, bool bLockNow) : Core_CLockGuard(&lock, bLockNow) {}
    ~Core_CLockGuard()
    {
        if (m_bLocked)
            m_pLock->Leave();
    }
    Core_CLockGuard(const Core_CLockGuard&) = delete;
    Core_CLockGuard& operator=(const Core_CLockGuard&) = delete;

    bool IsLocked() const { return m_bLocked; }

private:
    Core_CCriticalSection* m_pLock;
    bool m_bLocked;
};

// Holds a critical section from construction to the end of the scope.
class Core_CScopedLock : private Core_CLockGuard
{
public:
    explicit Core_CScopedLock(Core_CCriticalSection* pLock) : Core_CLockGuard(pLock, true) {}
    explicit Core_CScopedLock(Core_CCriticalSection& lock) : Core_CLockGuard(&lock, true) {}
};

// The process-wide value lock over language texts, their key caches and the text forms
// of values. It is created on first use and never destroyed, so worker threads that are
// still running while static objects are torn down at exit may keep using it.
Core_CCriticalSection& Core_GetValueLock();

// Holds the value lock for a scope.
class Core_CValueLock : public Core_CLockGuard
{
public:
    Core_CValueLock() : Core_CLockGuard(&Core_GetValueLock(), true) {}
};
