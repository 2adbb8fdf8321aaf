// The open-element stack and the parse-table entry, shared by the generic items (which see
// their ancestors while reading attributes) and the table-driven parser (which owns them).
// They live in a header of their own so that neither of those two headers needs the other.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "core/Map.h"
#include "core/TString.h"

class XML_CGenericItem;

// A last-in-first-out stack in blocks of 16 entries. Released blocks are kept for reuse
// while fewer than `maxSpareBlocks` are kept, else freed; the bottom block stays allocated
// once it exists.
template <class T> class XML_CStack
{
public:
    static constexpr uint32_t BLOCK_ENTRIES = 16;

    explicit XML_CStack(uint32_t maxSpareBlocks = 0) : m_nMaxSpare(maxSpareBlocks) {}
    ~XML_CStack()
    {
        Clear();
        FreeChain(m_pSpare);
    }
    XML_CStack(const XML_CStack&) = delete;
    XML_CStack& operator=(const XML_CStack&) = delete;

    void Push(const T& entry) { Slot() = entry; }
    void Push(T&& entry) { Slot() = std::move(entry); }

    // False when empty. The entry's slot is reset so that it holds nothing it could keep alive.
    bool Pop()
    {
        if (m_pTop == nullptr || m_nUsed == 0)
            return false;
        m_pTop->m_entries[--m_nUsed] = T();
        if (m_nUsed == 0 && m_pTop->m_pBelow != nullptr)
        {
            Block* pBlock = m_pTop;
            m_pTop = pBlock->m_pBelow;
            --m_nBlocks;
            m_nUsed = BLOCK_ENTRIES;
            Release(pBlock);
        }
        return true;
    }

    bool Top(T& out) const
    {
        if (m_pTop == nullptr || m_nUsed == 0)
            return false;
        out = m_pTop->m_entries[m_nUsed - 1];
        return true;
    }

    // Direct access to the top entry; null when empty.
    T* TopPtr()
    {
        if (m_pTop == nullptr || m_nUsed == 0)
            return nullptr;
        return &m_pTop->m_entries[m_nUsed - 1];
    }

    uint32_t GetCount() const
    {
        if (m_pTop == nullptr || m_nUsed == 0)
            return 0;
        return (m_nBlocks - 1) * BLOCK_ENTRIES + m_nUsed;
    }

    bool IsEmpty() const { return GetCount() == 0; }

    // Releases every block (to the spare list while it has room).
    void Clear()
    {
        while (m_pTop != nullptr)
        {
            Block* pBlock = m_pTop;
            m_pTop = pBlock->m_pBelow;
            for (uint32_t i = 0; i < BLOCK_ENTRIES; ++i)
                pBlock->m_entries[i] = T();
            Release(pBlock);
        }
        m_nBlocks = 0;
        m_nUsed = 0;
    }

    // The item of the topmost entry with the given tag id, or null (parse stack only).
    XML_CGenericItem* FindItem(int id) const
    {
        const Block* pBlock = m_pTop;
        uint32_t nUsed = m_nUsed;
        while (pBlock != nullptr)
        {
            for (uint32_t i = nUsed; i-- > 0;)
            {
                if (pBlock->m_entries[i].m_nId == id)
                    return pBlock->m_entries[i].m_pItem;
            }
            pBlock = pBlock->m_pBelow;
            nUsed = BLOCK_ENTRIES;
        }
        return nullptr;
    }

    uint32_t GetBlockCount() const { return m_nBlocks; }
    uint32_t GetSpareCount() const { return m_nSpare; }

private:
    // The next free slot, taking a block when the top one is full.
    T& Slot()
    {
        if (m_pTop == nullptr || m_nUsed == BLOCK_ENTRIES)
        {
            Block* pBlock = m_pSpare;
            if (pBlock != nullptr)
            {
                m_pSpare = pBlock->m_pBelow;
                --m_nSpare;
            }
            else
            {
                pBlock = new Block;
            }
            pBlock->m_pBelow = m_pTop;
            m_pTop = pBlock;
            ++m_nBlocks;
            m_nUsed = 0;
        }
        return m_pTop->m_entries[m_nUsed++];
    }

    struct Block
    {
        std::array<T, BLOCK_ENTRIES> m_entries{};
        Block* m_pBelow = nullptr;
    };

    void Release(Block* pBlock)
    {
        if (m_nSpare < m_nMaxSpare)
        {
            pBlock->m_pBelow = m_pSpare;
            m_pSpare = pBlock;
            ++m_nSpare;
        }
        else
        {
            delete pBlock;
        }
    }

    static void FreeChain(Block* pBlock)
    {
        while (pBlock != nullptr)
        {
            Block* pBelow = pBlock->m_pBelow;
            delete pBlock;
            pBlock = pBelow;
        }
    }

    uint32_t m_nBlocks = 0;
    uint32_t m_nUsed = 0;
    Block* m_pTop = nullptr;
    Block* m_pSpare = nullptr;
    uint32_t m_nSpare = 0;
    uint32_t m_nMaxSpare;
};

// One entry of the tag table and of the open-element stack.
struct tagXML_SParseElement
{
    int m_nId = 0;
    tstring m_sName; // as written in the document; empty in the table
    Core_CCIStringMap<int, char16_t>* m_pChildNames = nullptr; // owned by the tag table
    bool m_bKnown = false;
    XML_CGenericItem* m_pItem = nullptr;
};
