#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Opaque handle to an entry of a list or map; valid until that entry is removed or the
// container is emptied or destroyed.
struct Core_tagPOSITION;
typedef Core_tagPOSITION* Core_POSITION;

// A doubly linked list whose nodes are carved from blocks of 16. A block is allocated only
// when every block in use is full, and goes back to the heap as soon as none of its nodes
// holds a value, so a list that keeps up to 16 values never allocates more than one block.
// The list holds its values; for pointer values it never deletes what they point to.
template <class T> class Core_CList
{
public:
    static constexpr int BLOCK_SIZE = 16;

    Core_CList() = default;
    ~Core_CList() { RemoveAll(); }
    Core_CList(const Core_CList&) = delete;
    Core_CList& operator=(const Core_CList&) = delete;

    Core_POSITION AddHead(const T& value) { return Link(Construct(value), true); }
    Core_POSITION AddHead(T&& value) { return Link(Construct(std::move(value)), true); }
    Core_POSITION AddTail(const T& value) { return Link(Construct(value), false); }
    Core_POSITION AddTail(T&& value) { return Link(Construct(std::move(value)), false); }

    // False on an empty list, leaving the output untouched.
    bool RemoveHead(T& value)
    {
        if (!m_pFirst)
            return false;
        Node* pNode = m_pFirst;
        value = std::move(pNode->Value());
        Unlink(pNode);
        return true;
    }
    bool RemoveTail(T& value)
    {
        if (!m_pLast)
            return false;
        Node* pNode = m_pLast;
        value = std::move(pNode->Value());
        Unlink(pNode);
        return true;
    }
    bool GetHead(T& value) const
    {
        if (!m_pFirst)
            return false;
        value = m_pFirst->Value();
        return true;
    }
    bool GetTail(T& value) const
    {
        if (!m_pLast)
            return false;
        value = m_pLast->Value();
        return true;
    }

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    int GetBlockCount() const { return m_nBlockCount; }

    Core_POSITION GetHeadPosition() const { return ToPos(m_pFirst); }
    Core_POSITION GetTailPosition() const { return ToPos(m_pLast); }

    // Copies the value at the position out and moves to the next node (null after the
    // last). A null position stays null and nothing is written.
    void GetNext(Core_POSITION& pos, T& value) const
    {
        Node* pNode = FromPos(pos);
        if (!pNode)
            return;
        value = pNode->Value();
        pos = ToPos(pNode->pNext);
    }
    void GetPrev(Core_POSITION& pos, T& value) const
    {
        Node* pNode = FromPos(pos);
        if (!pNode)
            return;
        value = pNode->Value();
        pos = ToPos(pNode->pPrev);
    }
    // The split form: advance without reading, and read at a position.
    static void MoveNext(Core_POSITION& pos)
    {
        if (pos)
            pos = ToPos(FromPos(pos)->pNext);
    }
    static void MovePrev(Core_POSITION& pos)
    {
        if (pos)
            pos = ToPos(FromPos(pos)->pPrev);
    }
    // The position must be valid (not null).
    T& GetAt(Core_POSITION pos) { return FromPos(pos)->Value(); }
    const T& GetAt(Core_POSITION pos) const { return FromPos(pos)->Value(); }

    // Removes the entry at a valid position; other positions stay valid.
    void RemoveAt(Core_POSITION pos)
    {
        if (pos)
            Unlink(FromPos(pos));
    }

    void RemoveAll()
    {
        for (Node* p = m_pFirst; p;)
        {
            Node* pNext = p->pNext;
            p->Value().~T();
            p = pNext;
        }
        FreeChain(m_pFullBlocks);
        FreeChain(m_pFreeBlocks);
        m_pFullBlocks = m_pFreeBlocks = nullptr;
        m_pFirst = m_pLast = nullptr;
        m_nCount = 0;
        m_nBlockCount = 0;
    }

private:
    struct Block;
    struct Node
    {
        Block* pBlock;
        Node* pNext;
        Node* pPrev;
        alignas(T) unsigned char storage[sizeof(T)];

        T& Value() { return *std::launder(reinterpret_cast<T*>(storage)); }
        const T& Value() const { return *std::launder(reinterpret_cast<const T*>(storage)); }
    };
    struct Block
    {
        Block* pNext;
        Block* pPrev;
        Node* pFreeHead;
        int nFree;
        Node nodes[BLOCK_SIZE];
    };

    static Core_POSITION ToPos(Node* p) { return reinterpret_cast<Core_POSITION>(p); }
    static Node* FromPos(Core_POSITION pos) { return reinterpret_cast<Node*>(pos); }

    static void PushFront(Block*& pChain, Block* pBlock)
    {
        pBlock->pPrev = nullptr;
        pBlock->pNext = pChain;
        if (pChain)
            pChain->pPrev = pBlock;
        pChain = pBlock;
    }
    static void Detach(Block*& pChain, Block* pBlock)
    {
        if (pBlock->pPrev)
            pBlock->pPrev->pNext = pBlock->pNext;
        else
            pChain = pBlock->pNext;
        if (pBlock->pNext)
            pBlock->pNext->pPrev = pBlock->pPrev;
        pBlock->pNext = pBlock->pPrev = nullptr;
    }
    void FreeChain(Block* p)
    {
        while (p)
        {
            Block* pNext = p->pNext;
            delete p;
            p = pNext;
        }
    }

    Node* AllocNode()
    {
        if (m_pFreeBlocks)
        {
            Block* pBlock = m_pFreeBlocks;
            Node* pNode = pBlock->pFreeHead;
            pBlock->pFreeHead = pNode->pNext;
            if (--pBlock->nFree == 0)
            {
                Detach(m_pFreeBlocks, pBlock);
                PushFront(m_pFullBlocks, pBlock);
            }
            return pNode;
        }
        Block* pBlock = new Block;
        pBlock->pNext = pBlock->pPrev = nullptr;
        for (int i = 0; i < BLOCK_SIZE; ++i)
            pBlock->nodes[i].pBlock = pBlock;
        for (int i = 0; i < BLOCK_SIZE - 2; ++i)
            pBlock->nodes[i].pNext = &pBlock->nodes[i + 1];
        pBlock->nodes[BLOCK_SIZE - 2].pNext = nullptr;
        pBlock->pFreeHead = &pBlock->nodes[0];
        pBlock->nFree = BLOCK_SIZE - 1;
        m_pFreeBlocks = pBlock;
        ++m_nBlockCount;
        return &pBlock->nodes[BLOCK_SIZE - 1];
    }

    void FreeNode(Node* pNode)
    {
        Block* pBlock = pNode->pBlock;
        if (pBlock->nFree == BLOCK_SIZE - 1)
        {
            Detach(m_pFreeBlocks, pBlock);
            delete pBlock;
            --m_nBlockCount;
            return;
        }
        pNode->pNext = pBlock->pFreeHead;
        pBlock->pFreeHead = pNode;
        if (++pBlock->nFree == 1)
        {
            Detach(m_pFullBlocks, pBlock);
            PushFront(m_pFreeBlocks, pBlock);
        }
    }

    template <class U> Node* Construct(U&& value)
    {
        Node* pNode = AllocNode();
        try
        {
            ::new (static_cast<void*>(pNode->storage)) T(std::forward<U>(value));
        }
        catch (...)
        {
            FreeNode(pNode);
            throw;
        }
        return pNode;
    }

    Core_POSITION Link(Node* pNode, bool bHead)
    {
        if (bHead)
        {
            pNode->pPrev = nullptr;
            pNode->pNext = m_pFirst;
            if (m_pFirst)
                m_pFirst->pPrev = pNode;
            else
                m_pLast = pNode;
            m_pFirst = pNode;
        }
        else
        {
            pNode->pNext = nullptr;
            pNode->pPrev = m_pLast;
            if (m_pLast)
                m_pLast->pNext = pNode;
            else
                m_pFirst = pNode;
            m_pLast = pNode;
        }
        ++m_nCount;
        return ToPos(pNode);
    }

    void Unlink(Node* pNode)
    {
        if (pNode->pPrev)
            pNode->pPrev->pNext = pNode->pNext;
        else
            m_pFirst = pNode->pNext;
        if (pNode->pNext)
            pNode->pNext->pPrev = pNode->pPrev;
        else
            m_pLast = pNode->pPrev;
        --m_nCount;
        pNode->Value().~T();
        FreeNode(pNode);
    }

    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    Block* m_pFullBlocks = nullptr;
    Block* m_pFreeBlocks = nullptr;
    int m_nCount = 0;
    int m_nBlockCount = 0;
};
