/*
 * Builds a single-thread queue from a chain of queued nodes and a pool of free nodes: Put takes a
 * node from the pool, copies the bytes in and appends it to the chain, and Get takes the first
 * node from the chain, copies it out and returns it to the pool. The multi-thread queue wraps one
 * single-thread queue with a lock and two semaphores, one counting free slots and one counting
 * queued messages, so their counts add up to the capacity between operations. Each semaphore wait
 * comes before the lock is taken, so a blocked thread never holds it.
 */
#include "ipc/MessageQueue.h"

#include <cstring>
#include <new>

#include "ipc/Semaphore.h"

IPC_CMessageQueueST::IPC_CMessageQueueST(uint32_t nCount, uint32_t nMax)
    : m_pChain(new (std::nothrow) IPC_CLinkedMessageChain()),
      m_pHeap(new (std::nothrow) IPC_CLinkedMessageHeap(nCount, nMax)), m_nMax(nMax)
{
}

IPC_CMessageQueueST::IPC_CMessageQueueST(IPC_CLinkedMessageChain* pChain, IPC_CLinkedMessageHeap* pHeap,
                                         uint32_t nMax)
    : m_pChain(pChain), m_pHeap(pHeap), m_nMax(nMax)
{
}

IPC_CMessageQueueST::~IPC_CMessageQueueST()
{
    delete m_pChain;
    delete m_pHeap;
}

size_t IPC_CMessageQueueST::GetMemorySize(uint32_t nCount, uint32_t nMax)
{
    const size_t nPool = IPC_CLinkedMessageHeap::GetMemorySize(nCount, nMax);
    size_t n = 0;
    // Puts the chain header in front of the pool: 16 bytes with 8-byte pointers, so a pool of 136
    // bytes makes 152.
    if (nPool == 0 || __builtin_add_overflow(nPool, IPC_CLinkedMessageChain::GetMemorySize(), &n))
        return 0;
    return n;
}

IPC_CMessageQueueST* IPC_CMessageQueueST::CreateInMemory(uint32_t nCount, uint32_t nMax, void* pMemory,
                                                         size_t nMemorySize, bool bInitialise)
{
    const size_t nSize = GetMemorySize(nCount, nMax);
    if (!pMemory || nSize == 0 || nMemorySize < nSize)
        return nullptr;
    const size_t nHeader = IPC_CLinkedMessageChain::GetMemorySize();
    IPC_CLinkedMessageChain* pChain = IPC_CLinkedMessageChain::CreateInMemory(pMemory, nHeader, bInitialise);
    // The pool starts right after the two-pointer header, which keeps it pointer-aligned when
    // pMemory is.
    IPC_CLinkedMessageHeap* pHeap = IPC_CLinkedMessageHeap::CreateInMemory(
        nCount, nMax, static_cast<uint8_t*>(pMemory) + nHeader, nMemorySize - nHeader, bInitialise);
    IPC_CMessageQueueST* pQueue = nullptr;
    if (pChain && pHeap)
        pQueue = new (std::nothrow) IPC_CMessageQueueST(pChain, pHeap, nMax);
    // On any failure both parts are deleted; the pool was made with its memory not owned, so
    // nothing in pMemory is freed.
    if (!pQueue)
    {
        delete pChain;
        delete pHeap;
    }
    return pQueue;
}

IPC_RESULT IPC_CMessageQueueST::Put(const void* pData, uint32_t nLength)
{
    if (!pData)
        return IPC_RESULT_INVALID_ARGUMENT;
    if (nLength > m_nMax)
        return IPC_RESULT_TOO_BIG;
    IPC_SMessageNode* pNode = IsValid() ? m_pHeap->Alloc() : nullptr;
    if (!pNode)
        return IPC_RESULT_FULL;
    if (nLength)
        std::memcpy(pNode->Payload(), pData, nLength);
    pNode->m_nLength = nLength;
    m_pChain->PutBack(pNode);
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CMessageQueueST::Get(void* pBuffer, uint32_t nBufferSize, uint32_t& nLength)
{
    if (!pBuffer)
        return IPC_RESULT_INVALID_ARGUMENT;
    IPC_SMessageNode* pNode = m_pChain ? m_pChain->Get() : nullptr;
    if (!pNode)
        return IPC_RESULT_EMPTY;
    nLength = pNode->m_nLength;
    // Puts the too-long message back at the front, so it stays the oldest and the order is kept.
    if (nLength > nBufferSize)
    {
        m_pChain->PutFront(pNode);
        return IPC_RESULT_TOO_BIG;
    }
    if (nLength)
        std::memcpy(pBuffer, pNode->Payload(), nLength);
    m_pHeap->Free(pNode);
    return IPC_RESULT_OK;
}

uint32_t IPC_CMessageQueueST::CountMessages() const
{
    return m_pChain ? m_pChain->Count(GetCapacity()) : 0;
}

uint32_t IPC_CMessageQueueST::CountFree() const
{
    return m_pHeap ? m_pHeap->CountFree() : 0;
}

IPC_CMessageQueueMT* IPC_CMessageQueueMT::Wrap(IPC_CMessageQueueST* pInner)
{
    // Takes ownership of pInner and deletes it on every failure; a capacity of 0 is refused here
    // because a semaphore with maximum 0 cannot be made.
    if (!pInner || !pInner->IsValid() || pInner->GetCapacity() == 0)
    {
        delete pInner;
        return nullptr;
    }
    IPC_CMessageQueueMT* pQueue = new (std::nothrow) IPC_CMessageQueueMT();
    if (!pQueue)
    {
        delete pInner;
        return nullptr;
    }
    pQueue->m_pInner = pInner;
    // The semaphores start from what the queue really holds, not from what a fresh queue would.
    const uint32_t nCapacity = pInner->GetCapacity();
    // For a fresh queue of 4 nodes the counts are 0 filled and 4 free.
    pQueue->m_pFilled = IPC_CSemaphore::Create(nullptr, nCapacity, pInner->CountMessages());
    pQueue->m_pFree = IPC_CSemaphore::Create(nullptr, nCapacity, pInner->CountFree());
    pQueue->m_pLock = IPC_CreateCriticalSection();
    if (!pQueue->m_pFilled || !pQueue->m_pFree || !pQueue->m_pLock)
    {
        delete pQueue;
        return nullptr;
    }
    return pQueue;
}

IPC_CMessageQueueMT* IPC_CMessageQueueMT::Create(uint32_t nCount, uint32_t nMax)
{
    return Wrap(new (std::nothrow) IPC_CMessageQueueST(nCount, nMax));
}

IPC_CMessageQueueMT* IPC_CMessageQueueMT::CreateInMemory(uint32_t nCount, uint32_t nMax, void* pMemory,
                                                         size_t nMemorySize)
{
    return Wrap(IPC_CMessageQueueST::CreateInMemory(nCount, nMax, pMemory, nMemorySize, true));
}

IPC_CMessageQueueMT::~IPC_CMessageQueueMT()
{
    delete m_pFilled;
    delete m_pFree;
    IPC_DestroyCriticalSection(m_pLock);
    delete m_pInner;
}

IPC_RESULT IPC_CMessageQueueMT::Put(const void* pData, uint32_t nLength)
{
    // Refused before waiting, so a message that can never fit does not block for a slot.
    if (!pData)
        return IPC_RESULT_INVALID_ARGUMENT;
    if (nLength > m_pInner->GetMax())
        return IPC_RESULT_TOO_BIG;
    // Reserves a free slot first; once cancelled with none left, this returns
    // IPC_RESULT_WAIT_CANCELED without touching the queue.
    IPC_RESULT nResult = m_pFree->Wait();
    if (nResult != IPC_RESULT_OK)
        return nResult;
    IPC_EnterCriticalSection(m_pLock);
    nResult = m_pInner->Put(pData, nLength);
    IPC_LeaveCriticalSection(m_pLock);
    if (nResult != IPC_RESULT_OK)
    {
        // Returns the reserved slot, so the semaphore counts stay in step with the pool.
        m_pFree->Release();
        return nResult;
    }
    m_pFilled->Release();
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CMessageQueueMT::Get(void* pBuffer, uint32_t nBufferSize, uint32_t& nLength)
{
    if (!pBuffer)
        return IPC_RESULT_INVALID_ARGUMENT;
    IPC_RESULT nResult = m_pFilled->Wait();
    if (nResult != IPC_RESULT_OK)
        return nResult;
    IPC_EnterCriticalSection(m_pLock);
    nResult = m_pInner->Get(pBuffer, nBufferSize, nLength);
    IPC_LeaveCriticalSection(m_pLock);
    if (nResult != IPC_RESULT_OK)
    {
        // A message left in place by IPC_RESULT_TOO_BIG is still queued, so its count goes back to
        // the filled semaphore.
        m_pFilled->Release();
        return nResult;
    }
    m_pFree->Release();
    return IPC_RESULT_OK;
}

IPC_RESULT IPC_CMessageQueueMT::Cancel()
{
    // Cancels both directions, waking blocked getters and putters alike.
    if (m_pFilled->Cancel() != IPC_RESULT_OK)
        return IPC_RESULT_ERROR;
    return m_pFree->Cancel();
}
