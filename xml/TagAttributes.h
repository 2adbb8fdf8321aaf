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
    // Refills the table from expat's UTF-8 array: names and values are converted into a
    // buffer that the table owns, so they stay valid until the next refill.
    void AssignUTF8(const char** pairs);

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
        const char16_t* m_pName;
        const char16_t* m_pValue;
        uint32_t m_nHash;
        Node* m_pPrev;
        Node* m_pNext;
    };

    uint32_t m_nBucketCount;
    uint32_t m_nBucketCapacity;
    std::unique_ptr<Node*[]> m_pBuckets;
    uint32_t m_nNodeCapacity;
    std::unique_ptr<Node[]> m_pNodes;
    uint32_t m_nCount;

    // Storage of converted UTF-8 input (AssignUTF8) and the pair array pointing into it.
    std::vector<char16_t> m_text;
    std::vector<const char16_t*> m_pairs;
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
