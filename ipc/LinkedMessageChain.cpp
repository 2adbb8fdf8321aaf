/*
 * Keeps a first-in first-out chain of message nodes by rewriting the head and tail of a header
 * that lies in the object or in caller memory. Get unlinks at the head, PutBack links at the tail
 * and PutFront at the head, and each keeps head and tail both null exactly when the chain is
 * empty.
 */
#include "ipc/LinkedMessageChain.h"

#include <new>

IPC_CLinkedMessageChain::IPC_CLinkedMessageChain() : m_pHeader(&m_header) {}

IPC_CLinkedMessageChain* IPC_CLinkedMessageChain::CreateInMemory(void* pMemory, size_t nMemorySize,
                                                                 bool bInitialise)
{
    if (!pMemory || nMemorySize < GetMemorySize() ||
        reinterpret_cast<uintptr_t>(pMemory) % alignof(IPC_SMessageChainHeader) != 0)
        return nullptr;
    IPC_CLinkedMessageChain* pChain =
        new (std::nothrow) IPC_CLinkedMessageChain(static_cast<IPC_SMessageChainHeader*>(pMemory));
    if (pChain && bInitialise)
        pChain->Clear();
    return pChain;
}

IPC_SMessageNode* IPC_CLinkedMessageChain::Get()
{
    IPC_SMessageNode* pNode = m_pHeader->m_pHead;
    if (!pNode)
        return nullptr;
    m_pHeader->m_pHead = pNode->m_pNext;
    if (!m_pHeader->m_pHead)
        m_pHeader->m_pTail = nullptr;
    pNode->m_pNext = nullptr;
    return pNode;
}

void IPC_CLinkedMessageChain::PutBack(IPC_SMessageNode* pNode)
{
    if (!pNode)
        return;
    // Clears any stale link the node still carries from the heap's free list, so the new tail ends
    // the chain.
    pNode->m_pNext = nullptr;
    if (m_pHeader->m_pTail)
        m_pHeader->m_pTail->m_pNext = pNode;
    else
        m_pHeader->m_pHead = pNode;
    m_pHeader->m_pTail = pNode;
}

void IPC_CLinkedMessageChain::PutFront(IPC_SMessageNode* pNode)
{
    if (!pNode)
        return;
    pNode->m_pNext = m_pHeader->m_pHead;
    m_pHeader->m_pHead = pNode;
    if (!m_pHeader->m_pTail)
        m_pHeader->m_pTail = pNode;
}

void IPC_CLinkedMessageChain::Clear()
{
    m_pHeader->m_pHead = nullptr;
    m_pHeader->m_pTail = nullptr;
}

uint32_t IPC_CLinkedMessageChain::Count(uint32_t nLimit) const
{
    uint32_t n = 0;
    // Stops after nLimit + 1 nodes, so a chain of 10 with nLimit 4 reports 5, and a looped list
    // cannot spin for ever.
    for (const IPC_SMessageNode* p = m_pHeader->m_pHead; p && n <= nLimit; p = p->m_pNext)
        ++n;
    return n;
}
