#pragma once
// A pool of fixed-size message nodes in one block: a free-list head followed by `count` nodes.
// Each node is a link, the message length and room for `max` payload bytes, rounded up so that
// every node's link stays pointer-aligned. Sizes are computed from the real pointer size and are
// checked against overflow: a size that cannot be represented is reported as 0.
// The pool owns its block, or works in memory its creator provides and never frees that.
// Not thread-safe.

#include <cstddef>
#include <cstdint>

// One node as it lies in the block; the payload follows the record.
struct IPC_SMessageNode
{
    IPC_SMessageNode* m_pNext;
    uint32_t m_nLength;

    uint8_t* Payload() { return reinterpret_cast<uint8_t*>(this) + sizeof(IPC_SMessageNode); }
};

class IPC_CLinkedMessageHeap
{
public:
    // A pool in its own memory with every node free; IsValid is false when the sizes overflow
    // or memory is short (the pool then has no node).
    IPC_CLinkedMessageHeap(uint32_t nCount, uint32_t nMax);
    // A pool in pMemory (pointer-aligned). Null when the memory is smaller than GetMemorySize,
    // misaligned or null. bInitialise links every node free; without it the block is taken over
    // as it is (it must come from a pool of the same count and max in this process).
    static IPC_CLinkedMessageHeap* CreateInMemory(uint32_t nCount, uint32_t nMax, void* pMemory,
                                                  size_t nMemorySize, bool bInitialise);
    virtual ~IPC_CLinkedMessageHeap();
    IPC_CLinkedMessageHeap(const IPC_CLinkedMessageHeap&) = delete;
    IPC_CLinkedMessageHeap& operator=(const IPC_CLinkedMessageHeap&) = delete;

    // Bytes of one node for messages of nMax bytes; 0 on overflow.
    static size_t GetNodeSize(uint32_t nMax);
    // Free-list head plus nCount nodes; 0 on overflow.
    static size_t GetMemorySize(uint32_t nCount, uint32_t nMax);

    bool IsValid() const { return m_pBlock != nullptr; }
    uint32_t GetCount() const { return m_nCount; }
    uint32_t GetMax() const { return m_nMax; }

    // The first free node, or null when none is left.
    IPC_SMessageNode* Alloc();
    // Puts a node of this pool at the front of the free list; null is ignored.
    void Free(IPC_SMessageNode* pNode);
    // Links all nodes free in memory order, the last one ending the list.
    void LinkNodes();
    // Nodes on the free list.
    uint32_t CountFree() const;

private:
    IPC_CLinkedMessageHeap(uint32_t nCount, uint32_t nMax, void* pBlock, bool bOwned);
    IPC_SMessageNode*& Head() { return *reinterpret_cast<IPC_SMessageNode**>(m_pBlock); }
    IPC_SMessageNode* Node(uint32_t i);

    uint32_t m_nCount = 0;
    uint32_t m_nMax = 0;
    size_t m_nNodeSize = 0;
    uint8_t* m_pBlock = nullptr;
    bool m_bOwned = false;
};
