#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "core/Crc32.h"
#include "core/List.h" // Core_POSITION
#include "core/StrFunc.h"
#include "core/TString.h"
#include "core/VarValue.h"

// Chained hash maps with a power-of-two bucket count that doubles as the map fills. Every
// entry is also threaded on one list of all entries, newest first, which is the order of
// iteration. Positions are entry handles: insertion and growth leave them valid; removing
// the entry, emptying or destroying the map ends them.
//
// Texts and byte blocks hash with the CRC-32 walk (register started at 0xFFFFFFFF, not
// inverted at the end); integers, pointers and addresses hash to their value, so keys
// that differ only in high bits share buckets.

// The CRC walk over a byte block.
inline uint32_t Core_HashBytes(const void* pData, size_t nLength)
{
    uint32_t reg = CORE_CRC32_START;
    Core_Crc32Update(&reg, pData, nLength);
    return reg;
}

// The CRC walk over UTF-16 code units taken as bytes, two per unit, low byte first.
inline uint32_t Core_HashText(const char16_t* p, size_t nLength)
{
    uint32_t reg = CORE_CRC32_START;
    for (size_t i = 0; i < nLength; ++i)
    {
        reg = Core_Crc32Step(reg, p[i] & 0xFFu);
        reg = Core_Crc32Step(reg, uint32_t(p[i]) >> 8);
    }
    return reg;
}

// The case-insensitive text hash: one step per UTF-16 unit up to the terminator, 'a'..'z'
// made upper case first; a unit above 0xFF enters with its low byte only, so for texts of
// units up to 0xFF this is the byte walk over the upper-cased text. Optionally reports the
// text's length.
inline uint32_t Core_HashTextNoCase(const char16_t* p, int* pnLength = nullptr)
{
    uint32_t reg = CORE_CRC32_START;
    int n = 0;
    if (p)
    {
        for (; p[n]; ++n)
        {
            uint32_t u = p[n];
            if (u >= u'a' && u <= u'z')
                u -= 0x20;
            reg = Core_Crc32Step(reg, u);
        }
    }
    if (pnLength)
        *pnLength = n;
    return reg;
}

namespace core_map_detail
{
template <class K>
concept HasAdlHash = requires(const K& k)
{
    {
        Core_MapHashKey(k)
        } -> std::convertible_to<uint32_t>;
};
template <class K>
concept HasAddressValue = requires(const K& k)
{
    {
        k.GetAddress()
        } -> std::convertible_to<uint32_t>;
};
} // namespace core_map_detail

// Hash of one key. Types of other areas join by an overload `uint32_t Core_MapHashKey(const
// T&)` found by argument-dependent lookup, or by a GetAddress() member giving their 32-bit
// value (network addresses).
template <class K> uint32_t Core_MapKeyHash(const K& key)
{
    if constexpr (std::is_same_v<K, Core_CVarValue>)
        return key.Hash();
    else if constexpr (std::is_base_of_v<std::u16string, K>)
        return Core_HashText(key.data(), key.size());
    else if constexpr (std::is_pointer_v<K>)
    {
        uint64_t v = reinterpret_cast<uintptr_t>(key);
        return static_cast<uint32_t>(v) ^ static_cast<uint32_t>(v >> 32);
    }
    else if constexpr (std::is_enum_v<K>)
        return Core_MapKeyHash(static_cast<std::underlying_type_t<K>>(key));
    else if constexpr (std::is_integral_v<K>)
    {
        if constexpr (sizeof(K) == 8)
        {
            uint64_t v = static_cast<uint64_t>(key);
            return static_cast<uint32_t>(v) ^ static_cast<uint32_t>(v >> 32);
        }
        else if constexpr (std::is_signed_v<K>)
            return static_cast<uint32_t>(static_cast<int32_t>(key)); // sign-extended
        else
            return static_cast<uint32_t>(key); // zero-extended
    }
    else if constexpr (core_map_detail::HasAdlHash<K>)
        return static_cast<uint32_t>(Core_MapHashKey(key));
    else if constexpr (core_map_detail::HasAddressValue<K>)
        return static_cast<uint32_t>(key.GetAddress());
    else
        static_assert(sizeof(K) == 0, "no hash for this key type: declare Core_MapHashKey(const K&)");
}

namespace core_map_detail
{
// The entries of the two maps; the four links are set when the entry is linked in.
template <class K, class V> struct CMapNode
{
    K key;
    V value;
    uint32_t nHash;
    CMapNode* pPrevAll = nullptr;
    CMapNode* pNextAll = nullptr;
    CMapNode* pPrevInBucket = nullptr;
    CMapNode* pNextInBucket = nullptr;
};
template <class V> struct CCIStringNode
{
    const char16_t* pKey; // heap copy, or the map's own empty text
    int nKeyLength;
    V value;
    uint32_t nHash;
    CCIStringNode* pPrevAll = nullptr;
    CCIStringNode* pNextAll = nullptr;
    CCIStringNode* pPrevInBucket = nullptr;
    CCIStringNode* pNextInBucket = nullptr;
};

// What both maps are made of: the bucket array, the list of all entries (newest first) and the
// count. The maps decide how keys compare and how an entry is freed.
template <class Node> class CChainedTable
{
public:
    CChainedTable(const CChainedTable&) = delete;
    CChainedTable& operator=(const CChainedTable&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    uint32_t GetBucketCount() const { return m_nBuckets; }
    Core_POSITION GetStartPosition() const { return ToPos(m_pHead); }

    // Grows the bucket array to n (never shrinks); iteration order is unchanged.
    void Rehash(uint32_t n)
    {
        if (m_nBuckets >= n)
            return;
        Node** ppNew = AllocBuckets(n);
        delete[] m_ppBuckets;
        m_ppBuckets = ppNew;
        m_nBuckets = n;
        for (Node* p = m_pHead; p; p = p->pNextAll)
            PushBucket(p);
    }

    // Start with 1 and double once per halving of n while n is above 1; once more when the
    // result is still below n. 0 and 1 give 1, 4 gives 4, 5 gives 8.
    static uint32_t RoundUpToPowerOfTwo(uint32_t n)
    {
        uint32_t r = 1;
        for (uint32_t m = n; m > 1; m /= 2)
            r *= 2;
        if (r < n)
            r *= 2;
        return r;
    }

protected:
    explicit CChainedTable(uint32_t nBuckets)
        : m_nBuckets(RoundUpToPowerOfTwo(nBuckets)), m_ppBuckets(AllocBuckets(m_nBuckets))
    {
    }
    ~CChainedTable() { delete[] m_ppBuckets; }

    static Core_POSITION ToPos(Node* p) { return reinterpret_cast<Core_POSITION>(p); }
    static Node* FromPos(Core_POSITION pos) { return reinterpret_cast<Node*>(pos); }
    Node* Head() const { return m_pHead; }

    // The first entry of the hash that isKey accepts.
    template <class IsKey> Node* FindNode(uint32_t nHash, IsKey isKey) const
    {
        for (Node* p = m_ppBuckets[nHash & (m_nBuckets - 1)]; p; p = p->pNextInBucket)
            if (p->nHash == nHash && isKey(*p))
                return p;
        return nullptr;
    }
    // Adds the entry at the front of its bucket and of the list; the map grows when full.
    void Link(Node* p)
    {
        PushBucket(p);
        p->pPrevAll = nullptr;
        p->pNextAll = m_pHead;
        if (m_pHead)
            m_pHead->pPrevAll = p;
        m_pHead = p;
        if (++m_nCount >= static_cast<int>(m_nBuckets))
            Rehash(m_nBuckets * 2);
    }
    void Unlink(Node* p)
    {
        if (p->pPrevInBucket)
            p->pPrevInBucket->pNextInBucket = p->pNextInBucket;
        else
            m_ppBuckets[p->nHash & (m_nBuckets - 1)] = p->pNextInBucket;
        if (p->pNextInBucket)
            p->pNextInBucket->pPrevInBucket = p->pPrevInBucket;
        if (p->pPrevAll)
            p->pPrevAll->pNextAll = p->pNextAll;
        else
            m_pHead = p->pNextAll;
        if (p->pNextAll)
            p->pNextAll->pPrevAll = p->pPrevAll;
        --m_nCount;
    }
    // Hands every entry to freeNode and leaves the table empty.
    template <class FreeNode> void FreeAll(FreeNode freeNode)
    {
        for (Node* p = m_pHead; p;)
        {
            Node* pNext = p->pNextAll;
            freeNode(p);
            p = pNext;
        }
        for (uint32_t i = 0; i < m_nBuckets; ++i)
            m_ppBuckets[i] = nullptr;
        m_pHead = nullptr;
        m_nCount = 0;
    }

private:
    // A bucket array of 2^30 pointers or more is treated as an allocation that cannot succeed.
    static Node** AllocBuckets(uint32_t n)
    {
        if (n == 0 || n >= (1u << 30))
            throw std::bad_alloc();
        return new Node*[n]();
    }
    void PushBucket(Node* p)
    {
        Node*& rFront = m_ppBuckets[p->nHash & (m_nBuckets - 1)];
        p->pPrevInBucket = nullptr;
        p->pNextInBucket = rFront;
        if (rFront)
            rFront->pPrevInBucket = p;
        rFront = p;
    }

    int32_t m_nCount = 0;
    uint32_t m_nBuckets;
    Node** m_ppBuckets;
    Node* m_pHead = nullptr;
};
} // namespace core_map_detail

template <class K, class V>
class Core_CMap : public core_map_detail::CChainedTable<core_map_detail::CMapNode<K, V>>
{
    using Base = core_map_detail::CChainedTable<core_map_detail::CMapNode<K, V>>;

public:
    using Node = core_map_detail::CMapNode<K, V>;

    explicit Core_CMap(uint32_t nBuckets = 4) : Base(nBuckets) {}
    Core_CMap(const Core_CMap& other) : Core_CMap(1) { Copy(other); }
    Core_CMap& operator=(const Core_CMap& other)
    {
        Copy(other);
        return *this;
    }
    ~Core_CMap() { RemoveAll(); }

    // Inserts, or (without duplicates) replaces the value of the first entry with an equal
    // key, which keeps its stored key and its place in the iteration order.
    Core_POSITION Set(const K& key, const V& value, bool bAllowDuplicates = false)
    {
        const uint32_t nHash = HashKey(key);
        if (!bAllowDuplicates)
        {
            if (Node* p = Find(key, nHash))
            {
                p->value = value;
                return ToPos(p);
            }
        }
        Node* p = new Node{key, value, nHash};
        this->Link(p);
        return ToPos(p);
    }

    // Copies the value out; false when absent (the output is not touched).
    bool Lookup(const K& key, V& value) const
    {
        Node* p = Find(key, HashKey(key));
        if (!p)
            return false;
        value = p->value;
        return true;
    }
    // A pointer to the stored value (valid while its entry exists), or false.
    bool FindValue(const K& key, V*& pValue) const
    {
        Node* p = Find(key, HashKey(key));
        if (!p)
            return false;
        pValue = &p->value;
        return true;
    }
    bool Contains(const K& key) const { return Find(key, HashKey(key)) != nullptr; }

    bool Remove(const K& key)
    {
        Node* p = Find(key, HashKey(key));
        if (!p)
            return false;
        this->Unlink(p);
        delete p;
        return true;
    }
    void RemoveAll()
    {
        this->FreeAll([](Node* p) { delete p; });
    }

    void GetNext(Core_POSITION& pos, V& value) const
    {
        Node* p = FromPos(pos);
        if (!p)
            return;
        value = p->value;
        pos = ToPos(p->pNextAll);
    }
    void GetNextAssoc(Core_POSITION& pos, K& key, V& value) const
    {
        Node* p = FromPos(pos);
        if (!p)
            return;
        key = p->key;
        value = p->value;
        pos = ToPos(p->pNextAll);
    }
    // The position must be valid (not null).
    static const K& GetKeyAt(Core_POSITION pos) { return FromPos(pos)->key; }
    static V* GetValueAt(Core_POSITION pos) { return pos ? &FromPos(pos)->value : nullptr; }

    // Empties this map and adds every entry of the other, newest to oldest, so the copy
    // iterates in the opposite order of its source.
    void Copy(const Core_CMap& other)
    {
        if (&other == this)
            return;
        RemoveAll();
        this->Rehash(other.GetBucketCount());
        for (Node* p = other.Head(); p; p = p->pNextAll)
            this->Link(new Node{p->key, p->value, p->nHash});
    }

    static bool CompareKeys(const K& a, const K& b) { return a == b; }
    static uint32_t HashKey(const K& key) { return Core_MapKeyHash(key); }
    static uint32_t HashBytes(const void* pData, size_t nLength) { return Core_HashBytes(pData, nLength); }

private:
    using Base::FromPos;
    using Base::ToPos;

    Node* Find(const K& key, uint32_t nHash) const
    {
        return this->FindNode(nHash, [&](const Node& n) { return CompareKeys(n.key, key); });
    }
};

// Hash map keyed by zero-terminated UTF-16 texts compared without case (only A-Z and a-z
// fold). The stored key keeps the letters of the first Set of that key. A null key is
// refused: the setters return a null position and the lookups false.
template <class V, class C = char16_t>
class Core_CCIStringMap : public core_map_detail::CChainedTable<core_map_detail::CCIStringNode<V>>
{
    static_assert(std::is_same_v<C, char16_t>, "keys are UTF-16 texts");
    using Base = core_map_detail::CChainedTable<core_map_detail::CCIStringNode<V>>;

public:
    using Node = core_map_detail::CCIStringNode<V>;

    explicit Core_CCIStringMap(uint32_t nBuckets = 4) : Base(nBuckets) {}
    Core_CCIStringMap(const Core_CCIStringMap& other) : Core_CCIStringMap(1) { Copy(other); }
    Core_CCIStringMap& operator=(const Core_CCIStringMap& other)
    {
        Copy(other);
        return *this;
    }
    virtual ~Core_CCIStringMap() { RemoveAll(); }

    Core_POSITION Set(const char16_t* pKey, const V& value) { return Set(pKey, value, false); }
    // With duplicates allowed a new entry is always added, so one key can have several.
    Core_POSITION Set(const char16_t* pKey, const V& value, bool bAllowDuplicates)
    {
        if (!pKey)
            return nullptr;
        int nLength = 0;
        const uint32_t nHash = HashKey(pKey, &nLength);
        if (!bAllowDuplicates)
        {
            if (Node* p = FindNode(pKey, nLength, nHash))
            {
                p->value = value;
                return ToPos(p);
            }
        }
        return ToPos(AddNode(pKey, nLength, nHash, value));
    }
    Core_POSITION Set(const tstring& key, const V& value, bool bAllowDuplicates = false)
    {
        return Set(key.c_str(), value, bAllowDuplicates);
    }

    // The first entry of the key, or a new one with a default-constructed value.
    Core_POSITION FindOrAdd(const char16_t* pKey)
    {
        if (!pKey)
            return nullptr;
        int nLength = 0;
        const uint32_t nHash = HashKey(pKey, &nLength);
        if (Node* p = FindNode(pKey, nLength, nHash))
            return ToPos(p);
        return ToPos(AddNode(pKey, nLength, nHash, V()));
    }

    bool Lookup(const char16_t* pKey, V& value) const
    {
        Node* p = Find(pKey);
        if (!p)
            return false;
        value = p->value;
        return true;
    }
    bool FindValue(const char16_t* pKey, V*& pValue) const
    {
        Node* p = Find(pKey);
        if (!p)
            return false;
        pValue = &p->value;
        return true;
    }
    bool Find(const char16_t* pKey, Core_POSITION& pos) const
    {
        Node* p = Find(pKey);
        if (!p)
            return false;
        pos = ToPos(p);
        return true;
    }
    bool Contains(const char16_t* pKey) const { return Find(pKey) != nullptr; }

    // Copies the value at the position out, then moves along the bucket chain to the next
    // entry of an equal key (null when none). With duplicate keys this visits every entry.
    void GetNextSame(Core_POSITION& pos, V& value) const
    {
        Node* p = FromPos(pos);
        if (!p)
            return;
        value = p->value;
        Node* q = p->pNextInBucket;
        while (q && !(q->nHash == p->nHash && CompareKeys(q->pKey, q->nKeyLength, p->pKey, p->nKeyLength)))
            q = q->pNextInBucket;
        pos = ToPos(q);
    }

    bool Remove(const char16_t* pKey)
    {
        Node* p = Find(pKey);
        if (!p)
            return false;
        this->Unlink(p);
        FreeNode(p);
        return true;
    }
    void RemoveAll()
    {
        this->FreeAll([this](Node* p) { FreeNode(p); });
    }

    void GetNext(Core_POSITION& pos, V& value) const
    {
        if (Node* p = FromPos(pos))
        {
            value = p->value;
            pos = ToPos(p->pNextAll);
        }
    }
    void GetNextKey(Core_POSITION& pos, const char16_t*& pKey) const
    {
        if (Node* p = FromPos(pos))
        {
            pKey = p->pKey;
            pos = ToPos(p->pNextAll);
        }
    }
    void GetNextAssoc(Core_POSITION& pos, const char16_t*& pKey, V& value) const
    {
        if (Node* p = FromPos(pos))
        {
            pKey = p->pKey;
            value = p->value;
            pos = ToPos(p->pNextAll);
        }
    }
    static V* GetValueAt(Core_POSITION pos) { return pos ? &FromPos(pos)->value : nullptr; }
    static const char16_t* GetKeyAt(Core_POSITION pos) { return pos ? FromPos(pos)->pKey : nullptr; }

    // Empties this map and adds every entry of the other, newest to oldest. Entries that
    // share a key are all copied, so the copy holds what its source holds.
    void Copy(const Core_CCIStringMap& other)
    {
        if (&other == this)
            return;
        RemoveAll();
        this->Rehash(other.GetBucketCount());
        for (Node* p = other.Head(); p; p = p->pNextAll)
            AddNode(p->pKey, p->nKeyLength, p->nHash, p->value);
    }

    static uint32_t HashKey(const char16_t* pKey, int* pnLength = nullptr)
    {
        return Core_HashTextNoCase(pKey, pnLength);
    }
    static bool CompareKeys(const char16_t* a, int nA, const char16_t* b, int nB)
    {
        return nA >= 0 && nB >= 0 &&
               Core_StrEqualN(a, static_cast<size_t>(nA), b, static_cast<size_t>(nB), false) ==
                   CORE_RESULT_OK;
    }

private:
    using Base::FromPos;
    using Base::ToPos;

    Node* Find(const char16_t* pKey) const
    {
        if (!pKey)
            return nullptr;
        int nLength = 0;
        const uint32_t nHash = HashKey(pKey, &nLength);
        return FindNode(pKey, nLength, nHash);
    }
    Node* FindNode(const char16_t* pKey, int nLength, uint32_t nHash) const
    {
        return Base::FindNode(
            nHash, [&](const Node& n) { return CompareKeys(n.pKey, n.nKeyLength, pKey, nLength); });
    }
    template <class U> Node* AddNode(const char16_t* pKey, int nLength, uint32_t nHash, U&& value)
    {
        const char16_t* pCopy = m_szEmpty;
        if (nLength > 0)
        {
            char16_t* p = new char16_t[static_cast<size_t>(nLength) + 1];
            std::char_traits<char16_t>::copy(p, pKey, static_cast<size_t>(nLength));
            p[nLength] = 0;
            pCopy = p;
        }
        Node* pNode;
        try
        {
            pNode = new Node{pCopy, nLength, std::forward<U>(value), nHash};
        }
        catch (...)
        {
            if (pCopy != m_szEmpty)
                delete[] pCopy;
            throw;
        }
        this->Link(pNode);
        return pNode;
    }
    void FreeNode(Node* p)
    {
        if (p->pKey != m_szEmpty)
            delete[] p->pKey;
        delete p;
    }

    char16_t m_szEmpty[1] = {0};
};
