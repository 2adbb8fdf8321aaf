#pragma once
// A counting semaphore paired with a cancel flag. Cancellation is final: once cancelled, every
// wait that finds no count returns IPC_RESULT_WAIT_CANCELED, while counts still present are
// handed out first. Safe for any number of threads.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "ipc/IPCResult.h"

class IPC_CSemaphore
{
public:
    // Count nInitial (at most nMaximum) and the given maximum. A name prefix labels the pair
    // (prefix + "_Semaphore", prefix + "_Event") for diagnosis only: the objects live in this
    // process and are never shared by name. Null when nMaximum is 0 or nInitial above it.
    static IPC_CSemaphore* Create(const char16_t* pszNamePrefix, uint32_t nMaximum, uint32_t nInitial = 0);
    virtual ~IPC_CSemaphore() = default;
    IPC_CSemaphore(const IPC_CSemaphore&) = delete;
    IPC_CSemaphore& operator=(const IPC_CSemaphore&) = delete;

    // Takes one count, waiting without limit: IPC_RESULT_OK, or IPC_RESULT_WAIT_CANCELED when
    // cancelled and no count is left.
    IPC_RESULT Wait();
    // Adds one count; IPC_RESULT_ERROR when that would pass the maximum (nothing changes).
    IPC_RESULT Release();
    // Wakes every waiter for good; IPC_RESULT_OK.
    IPC_RESULT Cancel();
    // Kept for the callers' sake: the objects need no separate closing here.
    void Close() {}

    uint32_t GetCount() const;
    const std::u16string& GetName() const { return m_sName; }

private:
    IPC_CSemaphore(uint32_t nMaximum, uint32_t nInitial) : m_nCount(nInitial), m_nMaximum(nMaximum) {}

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    uint32_t m_nCount;
    uint32_t m_nMaximum;
    bool m_bCancelled = false;
    std::u16string m_sName;
};
