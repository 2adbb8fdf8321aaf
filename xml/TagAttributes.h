// Attribute containers of the XML library: the read-only table of the start tag being
// reported, and the owning, editable attribute map of elements and items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Map.h"
#include "core/TString.h"

// The attributes of the one start tag being reported. Lookups ignore the case of names
// (ASCII letters only). The texts are valid only while the start-tag event that filled the
// table is handled: a handler copies what it keeps.
//
// UTF-8 input (what expat hands over) is not converted when the table is filled: the typed
// getters read the UTF-8 text directly and GetString decodes straight into its output, so an
// attribute that nobody asks for costs nothing. UTF-16 forms of names and values are made on
// demand (GetAt, Lookup) into storage the table owns until the next refill.
class XML_CTagAttributes
{
public:
    XML_CTagAttributes();
    ~XML_CTagAttributes();
    XML_CTagAttributes(const XML_CTagAttributes&) = delete;
    XML_CTagAttributes& operator=(const XML_CTagAttributes&) = delete;

    // Refills the table from a null-terminated array of alternating names and values. The
    // texts are borrowed, not copied.
    void Assign(const char16_t** pairs);
    // Refills the table from expat's UTF-8 array: the texts are copied into a buffer that the
    // table owns, so they stay valid until the next refill.
    void AssignUTF8(const char** pairs);
    // The same without the copy: the UTF-8 texts are borrowed and must stay valid while the
    // table is read (expat's own buffers during a start-tag event).
    void AssignUTF8InPlace(const char** pairs);

    uint32_t GetCount() const { return m_nCount; }
    bool GetAt(uint32_t index, const char16_t*& name, const char16_t*& value) const;
    bool Lookup(const char16_t* name, const char16_t*& value) const;

    bool GetString(const char16_t* name, tstring& out) const;
    // Decimal, not strict (trailing characters accepted). A present value that is no number
    // leaves 0 in out; one out of the 32-bit range leaves the clamped value; both give false.
    bool GetInt(const char16_t* name, int32_t& out) const;
    // Decimal, not strict; out is changed only on success.
    bool GetUInt(const char16_t* name, uint32_t& out) const;
    // out is false exactly when the value begins with '0'; false only when absent.
    bool GetBool(const char16_t* name, bool& out) const;
    // "#RRGGBB" into the colour value 0x00BBGGRR; out is changed only on success.
    bool GetColor(const char16_t* name, uint32_t& out) const;

    uint32_t GetBucketCount() const { return m_nBucketCount; }
    uint32_t GetBucketCapacity() const { return m_nBucketCapacity; }
    uint32_t GetNodeCapacity() const { return m_nNodeCapacity; }

    // CRC-32 walk over the name's UTF-16 units, a-z folded to upper case, no final inversion.
    static uint32_t HashName(const char16_t* name);
    // The smallest power of two not below n; 0 and 1 give 1.
    static uint32_t RoundUpToPowerOfTwo(uint32_t n);

private:
    struct Node
    {
        mutable const char16_t* m_pName;  // UTF-16; made on demand for ASCII UTF-8 names
        mutable const char16_t* m_pValue; // likewise for values
        const char* m_pName8;             // UTF-8 input; null for UTF-16 input
        const char* m_pValue8;
        uint32_t m_nKey; // the name's first characters, for a quick comparison
        // The chains are built at the first hashed lookup after a refill.
        mutable uint32_t m_nHash;
        mutable Node* m_pPrev;
        mutable Node* m_pNext;
    };

    // Sizes the node and bucket arrays for n attributes.
    void Prepare(uint32_t n);
    // Empties the buckets and hashes every name into the chains.
    void LinkAll() const;
    bool NameEquals(const Node& node, const char16_t* name) const;
    const Node* Find(const char16_t* name) const;
    const char16_t* NameOf(const Node& node) const;
    const char16_t* ValueOf(const Node& node) const;
    // A UTF-16 copy of a UTF-8 text in the table's storage.
    const char16_t* ToUtf16(const char* text) const;
    char16_t* Allocate(size_t units) const;

    uint32_t m_nBucketCount;
    uint32_t m_nBucketCapacity;
    std::unique_ptr<Node*[]> m_pBuckets;
    uint32_t m_nNodeCapacity;
    std::unique_ptr<Node[]> m_pNodes;
    uint32_t m_nCount;

    // UTF-8 input copied by AssignUTF8, and the pair array pointing into it.
    std::vector<char> m_utf8;
    std::vector<const char*> m_pairs8;
    // Storage of UTF-16 forms made on demand: blocks that never move, reused from the first
    // at every refill.
    struct Block
    {
        std::unique_ptr<char16_t[]> m_pUnits;
        size_t m_nSize;
    };
    mutable std::vector<Block> m_blocks;
    mutable size_t m_nBlock = 0;
    mutable size_t m_nBlockUsed = 0;
    mutable bool m_bLinked = false;
};

// An owning map from attribute name (case-insensitive) to text value. Iteration runs newest
// first.
class XML_CAttributeMap
{
public:
    typedef Core_CCIStringMap<tstring, char16_t> Map;

    XML_CAttributeMap();
    XML_CAttributeMap(const XML_CAttributeMap& other);
    ~XML_CAttributeMap();

    void SetString(const char16_t* name, const char16_t* value);
    void SetInt(const char16_t* name, int32_t value);
    void SetBool(const char16_t* name, bool value);

    // Inserts or replaces every pair of the start tag; other entries stay.
    XML_CAttributeMap& operator=(const XML_CTagAttributes& attributes);
    // Inserts or replaces every entry of other; entries that other lacks stay.
    XML_CAttributeMap& operator=(const XML_CAttributeMap& other);

    bool Lookup(const char16_t* name, tstring& out) const;
    // As XML_CTagAttributes::GetInt on the stored text.
    bool GetInt(const char16_t* name, int32_t& out) const;

    const Map& GetMap() const { return m_map; }
    Map& GetMap() { return m_map; }
    void RemoveAll();
    uint32_t GetCount() const;

    // Same count, and every name of this map found in other (ignoring case) with an equal
    // value (case-sensitive).
    bool operator==(const XML_CAttributeMap& other) const;
    bool operator!=(const XML_CAttributeMap& other) const { return !(*this == other); }

private:
    Map m_map;
};
