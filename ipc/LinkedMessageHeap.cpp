/*
 * Carves one block into a free-list head pointer followed by fixed-size nodes, and hands nodes out
 * and back by popping and pushing at the front of that list, so the node freed last is the next
 * one allocated. The block is either allocated here and freed by the destructor, or lies in caller
 * memory and is only linked. Node addresses are computed from the node size, which GetNodeSize
 * rounds up to the node record's alignment.
 */
#include "ipc/LinkedMessageHeap.h"

#include <new>

namespace
{
constexpr size_t kAlign = alignof(IPC_SMessageNode);
}

size_t IPC_CLinkedMessageHeap::GetNodeSize(uint32_t nMax)
{
    size_t n = 0;
    if (__builtin_add_overflow(sizeof(IPC_SMessageNode), size_t(nMax), &n) ||
        __builtin_add_overflow(n, kAlign - 1, &n))
        return 0;
    // Rounds up to a multiple of the alignment: on a 64-bit target with a 16-byte record and nMax
    // 10, 16 + 10 + 7 = 33 gives 32.
    return n / kAlign * kAlign;
}

size_t IPC_CLinkedMessageHeap::GetMemorySize(uint32_t nCount, uint32_t nMax)
{
    const size_t nNode = GetNodeSize(nMax);
    size_t n = 0;
    if (nNode == 0 || __builtin_mul_overflow(nNode, size_t(nCount), &n) ||
        __builtin_add_overflow(n, sizeof(IPC_SMessageNode*), &n))
        return 0;
    return n;
}

IPC_CLinkedMessageHeap::IPC_CLinkedMessageHeap(uint32_t nCount, uint32_t nMax)
{
    const size_t nSize = GetMemorySize(nCount, nMax);
    // Leaves every member zero on failure, so IsValid is false and Alloc returns null.
    if (nSize == 0)
        return;
    uint8_t* pBlock = static_cast<uint8_t*>(::operator new(nSize, std::nothrow));
    if (!pBlock)
        return;
    m_nCount = nCount;
    m_nMax = nMax;
    m_nNodeSize = GetNodeSize(nMax);
    m_pBlock = pBlock;
    m_bOwned = true;
    LinkNodes();
}

IPC_CLinkedMessageHeap::IPC_CLinkedMessageHeap(uint32_t nCount, uint32_t nMax, void* pBlock, bool bOwned)
    : m_nCount(nCount), m_nMax(nMax), m_nNodeSize(GetNodeSize(nMax)), m_pBlock(static_cast<uint8_t*>(pBlock)),
      m_bOwned(bOwned)
{
}

IPC_CLinkedMessageHeap* IPC_CLinkedMessageHeap::CreateInMemory(uint32_t nCount, uint32_t nMax, void* pMemory,
                                                               size_t nMemorySize, bool bInitialise)
{
    const size_t nSize = GetMemorySize(nCount, nMax);
    if (!pMemory || nSize == 0 || nMemorySize < nSize || reinterpret_cast<uintptr_t>(pMemory) % kAlign != 0)
        return nullptr;
    IPC_CLinkedMessageHeap* pHeap = new (std::nothrow) IPC_CLinkedMessageHeap(nCount, nMax, pMemory, false);
    if (pHeap && bInitialise)
        pHeap->LinkNodes();
    return pHeap;
}

IPC_CLinkedMessageHeap::~IPC_CLinkedMessageHeap()
{
    if (m_bOwned)
        ::operator delete(m_pBlock);
}

IPC_SMessageNode* IPC_CLinkedMessageHeap::Node(uint32_t i)
{
    // Skips the free-list head, then steps whole nodes: with 8-byte pointers and 32-byte nodes,
    // node 2 starts at byte 72.
    return reinterpret_cast<IPC_SMessageNode*>(m_pBlock + sizeof(IPC_SMessageNode*) +
                                               size_t(i) * m_nNodeSize);
}

IPC_SMessageNode* IPC_CLinkedMessageHeap::Alloc()
{
    if (!m_pBlock)
        return nullptr;
    IPC_SMessageNode* pNode = Head();
    if (pNode)
        Head() = pNode->m_pNext;
    return pNode;
}

void IPC_CLinkedMessageHeap::Free(IPC_SMessageNode* pNode)
{
    if (!pNode || !m_pBlock)
        return;
    pNode->m_pNext = Head();
    Head() = pNode;
}

void IPC_CLinkedMessageHeap::LinkNodes()
{
    if (!m_pBlock)
        return;
    Head() = m_nCount ? Node(0) : nullptr;
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        IPC_SMessageNode* pNode = Node(i);
        pNode->m_pNext = i + 1 < m_nCount ? Node(i + 1) : nullptr;
        pNode->m_nLength = 0;
    }
}

uint32_t IPC_CLinkedMessageHeap::CountFree() const
{
    if (!m_pBlock)
        return 0;
    uint32_t n = 0;
    // Bounded by the node count, so a damaged list taken over from memory cannot loop for ever.
    for (const IPC_SMessageNode* p = *reinterpret_cast<IPC_SMessageNode* const*>(m_pBlock);
         p && n <= m_nCount; p = p->m_pNext)
        ++n;
    return n;
}
