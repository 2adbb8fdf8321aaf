#pragma once
// Bounded queues of byte messages over a pool of fixed-size nodes (ipc/LinkedMessageHeap.h).
// IPC_CMessageQueueST is for one thread and never blocks: a full queue answers IPC_RESULT_FULL,
// an empty one IPC_RESULT_EMPTY. IPC_CMessageQueueMT serves any number of producer and consumer
// threads: Put blocks while every slot is filled, Get while none is, and Cancel makes every wait
// that finds no slot or message return IPC_RESULT_WAIT_CANCELED for good (messages queued before
// still come out, in order). A failed Put or Get leaves the queue as it was. Messages of length 0
// are valid. The owner cancels the queue and stops its threads before destroying it.

#include <cstddef>
#include <cstdint>

#include "ipc/CriticalSection.h"
#include "ipc/IPCResult.h"
#include "ipc/LinkedMessageChain.h"
#include "ipc/LinkedMessageHeap.h"

class IPC_CSemaphore;

class IPC_CMessageQueue
{
public:
    virtual ~IPC_CMessageQueue() = default;
    // Copies one message in. IPC_RESULT_INVALID_ARGUMENT for null data, IPC_RESULT_TOO_BIG above
    // the queue's maximum length, IPC_RESULT_FULL (single-thread queue) without a free node.
    virtual IPC_RESULT Put(const void* pData, uint32_t nLength) = 0;
    // Takes the oldest message into pBuffer and its length into nLength. A message longer than
    // nBufferSize stays first: IPC_RESULT_TOO_BIG with nLength set to its length.
    // IPC_RESULT_INVALID_ARGUMENT for a null buffer, IPC_RESULT_EMPTY (single-thread queue).
    virtual IPC_RESULT Get(void* pBuffer, uint32_t nBufferSize, uint32_t& nLength) = 0;
    virtual IPC_RESULT Cancel() = 0;
};

class IPC_CMessageQueueST : public IPC_CMessageQueue
{
public:
    // A queue in its own memory; IsValid is false when the sizes overflow or memory is short.
    IPC_CMessageQueueST(uint32_t nCount, uint32_t nMax);
    // Chain header, then free-list head and nodes; 0 when the size cannot be represented.
    static size_t GetMemorySize(uint32_t nCount, uint32_t nMax);
    // A queue in pMemory (pointer-aligned, header first, pool after it); null when the memory is
    // smaller than GetMemorySize. Without bInitialise the memory is taken over unchanged.
    static IPC_CMessageQueueST* CreateInMemory(uint32_t nCount, uint32_t nMax, void* pMemory,
                                               size_t nMemorySize, bool bInitialise);
    ~IPC_CMessageQueueST() override;

    IPC_RESULT Put(const void* pData, uint32_t nLength) override;
    IPC_RESULT Get(void* pBuffer, uint32_t nBufferSize, uint32_t& nLength) override;
    IPC_RESULT Cancel() override { return IPC_RESULT_OK; }

    bool IsValid() const { return m_pHeap && m_pHeap->IsValid() && m_pChain; }
    uint32_t GetMax() const { return m_nMax; }
    uint32_t GetCapacity() const { return m_pHeap ? m_pHeap->GetCount() : 0; }
    // Messages queued now and nodes free now.
    uint32_t CountMessages() const;
    uint32_t CountFree() const;

private:
    IPC_CMessageQueueST(IPC_CLinkedMessageChain* pChain, IPC_CLinkedMessageHeap* pHeap, uint32_t nMax);

    IPC_CLinkedMessageChain* m_pChain = nullptr;
    IPC_CLinkedMessageHeap* m_pHeap = nullptr;
    uint32_t m_nMax = 0;
};

class IPC_CMessageQueueMT : public IPC_CMessageQueue
{
public:
    // Null when the queue, a semaphore or the lock cannot be made (what was made is freed).
    static IPC_CMessageQueueMT* Create(uint32_t nCount, uint32_t nMax);
    static IPC_CMessageQueueMT* CreateInMemory(uint32_t nCount, uint32_t nMax, void* pMemory,
                                               size_t nMemorySize);
    static size_t GetMemorySize(uint32_t nCount, uint32_t nMax)
    {
        return IPC_CMessageQueueST::GetMemorySize(nCount, nMax);
    }
    ~IPC_CMessageQueueMT() override;

    IPC_RESULT Put(const void* pData, uint32_t nLength) override;
    IPC_RESULT Get(void* pBuffer, uint32_t nBufferSize, uint32_t& nLength) override;
    IPC_RESULT Cancel() override;

private:
    IPC_CMessageQueueMT() = default;
    static IPC_CMessageQueueMT* Wrap(IPC_CMessageQueueST* pInner);

    IPC_CMessageQueueST* m_pInner = nullptr;
    IPC_CSemaphore* m_pFilled = nullptr;
    IPC_CSemaphore* m_pFree = nullptr;
    IPC_CRITICAL_SECTION* m_pLock = nullptr;
};
