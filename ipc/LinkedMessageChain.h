#pragma once
// A first-in first-out chain of message nodes over an intrusive singly linked list. Its header
// (head and tail pointers, both null when empty) lies in the chain object or in memory its
// creator provides. Not thread-safe; the chain never owns the nodes.

#include <cstddef>
#include <cstdint>

#include "ipc/LinkedMessageHeap.h"

struct IPC_SMessageChainHeader
{
    IPC_SMessageNode* m_pHead;
    IPC_SMessageNode* m_pTail;
};

class IPC_CLinkedMessageChain
{
public:
    IPC_CLinkedMessageChain(); // empty, header in the object
    // A chain whose header lies at pMemory (pointer-aligned); null when the memory is null,
    // misaligned or smaller than GetMemorySize. bInitialise empties the header, else it is
    // taken over as it is.
    static IPC_CLinkedMessageChain* CreateInMemory(void* pMemory, size_t nMemorySize, bool bInitialise);
    virtual ~IPC_CLinkedMessageChain() = default;
    IPC_CLinkedMessageChain(const IPC_CLinkedMessageChain&) = delete;
    IPC_CLinkedMessageChain& operator=(const IPC_CLinkedMessageChain&) = delete;

    static constexpr size_t GetMemorySize() { return sizeof(IPC_SMessageChainHeader); }

    // Removes and returns the first node; null when empty.
    IPC_SMessageNode* Get();
    // Appends a node; null is ignored.
    void PutBack(IPC_SMessageNode* pNode);
    // Inserts a node before the first; null is ignored.
    void PutFront(IPC_SMessageNode* pNode);
    // Forgets every node (they are not freed).
    void Clear();
    bool IsEmpty() const { return m_pHeader->m_pHead == nullptr; }
    // Nodes in the chain, counting at most nLimit + 1.
    uint32_t Count(uint32_t nLimit) const;

private:
    explicit IPC_CLinkedMessageChain(IPC_SMessageChainHeader* pHeader) : m_pHeader(pHeader) {}

    IPC_SMessageChainHeader m_header{nullptr, nullptr};
    IPC_SMessageChainHeader* m_pHeader;
};
