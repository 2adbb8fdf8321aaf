#include "xml/TagAttributes.h"

#include <cstring>

#include "core/NumText.h"
#include "core/StrFunc.h"
#include "platform/HexDigit.h"

// ---------------------------------------------------------------------------------------------
// XML_CTagAttributes

XML_CTagAttributes::XML_CTagAttributes()
    : m_nBucketCount(2), m_nBucketCapacity(16), m_pBuckets(new Node*[16]()), m_nNodeCapacity(16),
      m_pNodes(new Node[16]()), m_nCount(0)
{
}

XML_CTagAttributes::~XML_CTagAttributes() = default;

uint32_t XML_CTagAttributes::RoundUpToPowerOfTwo(uint32_t n)
{
    uint32_t result = 1;
    while (result < n && result < 0x80000000u)
        result <<= 1;
    return result;
}

uint32_t XML_CTagAttributes::HashName(const char16_t* name)
{
    // The same walk as the case-insensitive map keys, so both agree on every name.
    return Core_HashTextNoCase(name, nullptr);
}

void XML_CTagAttributes::Assign(const char16_t** pairs)
{
    uint32_t n = 0;
    if (pairs != nullptr)
    {
        while (pairs[2 * n] != nullptr)
            ++n;
    }
    m_nCount = n;

    if (n > m_nNodeCapacity)
    {
        uint32_t nCapacity = 2 * RoundUpToPowerOfTwo(n);
        m_pNodes.reset(new Node[nCapacity]());
        m_nNodeCapacity = nCapacity;
    }
    uint32_t nBuckets = 2 * RoundUpToPowerOfTwo(n);
    if (nBuckets > m_nBucketCapacity)
    {
        m_pBuckets.reset(new Node*[nBuckets]());
        m_nBucketCapacity = nBuckets;
    }
    m_nBucketCount = nBuckets;
    for (uint32_t i = 0; i < nBuckets; ++i)
        m_pBuckets[i] = nullptr;

    for (uint32_t j = 0; j < n; ++j)
    {
        Node& node = m_pNodes[j];
        node.m_pName = pairs[2 * j];
        node.m_pValue = pairs[2 * j + 1] != nullptr ? pairs[2 * j + 1] : u"";
        node.m_nHash = HashName(node.m_pName);
        Node*& head = m_pBuckets[node.m_nHash & (nBuckets - 1)];
        node.m_pPrev = nullptr;
        node.m_pNext = head;
        if (head != nullptr)
            head->m_pPrev = &node;
        head = &node;
    }
}

void XML_CTagAttributes::AssignUTF8(const char** pairs)
{
    // A UTF-8 text never needs more UTF-16 units than it has bytes, so one buffer sized by the
    // byte lengths holds every converted text; it is sized before any pointer into it is taken.
    size_t nTexts = 0;
    size_t nUnits = 0;
    if (pairs != nullptr)
    {
        while (pairs[nTexts] != nullptr)
        {
            nUnits += std::strlen(pairs[nTexts]) + 1;
            if (pairs[nTexts + 1] != nullptr)
                nUnits += std::strlen(pairs[nTexts + 1]) + 1;
            else
                nUnits += 1;
            nTexts += 2;
        }
    }
    if (m_text.size() < nUnits)
        m_text.resize(nUnits);
    m_pairs.resize(nTexts + 1);

    char16_t* pOut = m_text.data();
    for (size_t i = 0; i < nTexts; ++i)
    {
        const char* pIn = pairs[i] != nullptr ? pairs[i] : "";
        m_pairs[i] = pOut;
        size_t nLen = std::strlen(pIn);
        size_t nWritten = 0;
        if (nLen > 0)
            Core_MultiByteToWide(pOut, nLen + 1, pIn, static_cast<ptrdiff_t>(nLen), &nWritten, CORE_CP_UTF8);
        pOut[nWritten] = 0;
        pOut += nWritten + 1;
    }
    m_pairs[nTexts] = nullptr;
    Assign(m_pairs.data());
}

bool XML_CTagAttributes::GetAt(uint32_t index, const char16_t*& name, const char16_t*& value) const
{
    if (index >= m_nCount)
        return false;
    name = m_pNodes[index].m_pName;
    value = m_pNodes[index].m_pValue;
    return true;
}

bool XML_CTagAttributes::Lookup(const char16_t* name, const char16_t*& value) const
{
    if (name == nullptr)
        return false;
    uint32_t hash = HashName(name);
    for (const Node* p = m_pBuckets[hash & (m_nBucketCount - 1)]; p != nullptr; p = p->m_pNext)
    {
        if (p->m_nHash == hash && Core_StrCompareNoCase(p->m_pName, name) == 0)
        {
            value = p->m_pValue;
            return true;
        }
    }
    return false;
}

bool XML_CTagAttributes::GetString(const char16_t* name, tstring& out) const
{
    const char16_t* value;
    if (!Lookup(name, value))
        return false;
    out = value;
    return true;
}

bool XML_CTagAttributes::GetInt(const char16_t* name, int32_t& out) const
{
    const char16_t* value;
    if (!Lookup(name, value))
        return false;
    return Core_TextToLong(value, &out, false) == CORE_RESULT_OK;
}

bool XML_CTagAttributes::GetUInt(const char16_t* name, uint32_t& out) const
{
    const char16_t* value;
    if (!Lookup(name, value))
        return false;
    uint32_t n = 0;
    if (Core_TextToULong(value, &n, false) != CORE_RESULT_OK)
        return false;
    out = n;
    return true;
}

bool XML_CTagAttributes::GetBool(const char16_t* name, bool& out) const
{
    const char16_t* value;
    if (!Lookup(name, value))
        return false;
    out = value[0] != u'0';
    return true;
}

bool XML_CTagAttributes::GetColor(const char16_t* name, uint32_t& out) const
{
    const char16_t* value;
    if (!Lookup(name, value) || value[0] != u'#')
        return false;
    uint32_t rgb = 0;
    for (int i = 1; i <= 6; ++i)
    {
        int d = Platform_HexDigit(value[i]); // a terminator fails here, so a short value never reads past it
        if (d < 0)
            return false;
        rgb = (rgb << 4) | static_cast<uint32_t>(d);
    }
    uint32_t r = (rgb >> 16) & 0xFF;
    uint32_t g = (rgb >> 8) & 0xFF;
    uint32_t b = rgb & 0xFF;
    out = r | (g << 8) | (b << 16);
    return true;
}

// ---------------------------------------------------------------------------------------------
// XML_CAttributeMap

XML_CAttributeMap::XML_CAttributeMap() : m_map(4) {}

XML_CAttributeMap::XML_CAttributeMap(const XML_CAttributeMap& other) : m_map(other.m_map) {}

XML_CAttributeMap::~XML_CAttributeMap() = default;

void XML_CAttributeMap::SetString(const char16_t* name, const char16_t* value)
{
    if (name == nullptr)
        return;
    m_map.Set(name, tstring(value));
}

void XML_CAttributeMap::SetInt(const char16_t* name, int32_t value)
{
    tstring text;
    text.FromLong(value);
    SetString(name, text.c_str());
}

void XML_CAttributeMap::SetBool(const char16_t* name, bool value)
{
    SetString(name, value ? u"1" : u"0");
}

XML_CAttributeMap& XML_CAttributeMap::operator=(const XML_CTagAttributes& attributes)
{
    for (uint32_t i = 0; i < attributes.GetCount(); ++i)
    {
        const char16_t* name;
        const char16_t* value;
        if (attributes.GetAt(i, name, value))
            SetString(name, value);
    }
    return *this;
}

XML_CAttributeMap& XML_CAttributeMap::operator=(const XML_CAttributeMap& other)
{
    if (&other == this)
        return *this;
    // other's list order: newest first.
    for (Core_POSITION pos = other.m_map.GetStartPosition(); pos != nullptr;)
    {
        Core_POSITION cur = pos;
        const char16_t* key = nullptr;
        other.m_map.GetNextKey(pos, key);
        m_map.Set(key, *Map::GetValueAt(cur));
    }
    return *this;
}

bool XML_CAttributeMap::Lookup(const char16_t* name, tstring& out) const
{
    if (name == nullptr)
        return false;
    return m_map.Lookup(name, out);
}

bool XML_CAttributeMap::GetInt(const char16_t* name, int32_t& out) const
{
    tstring value;
    if (!Lookup(name, value))
        return false;
    return Core_TextToLong(value.c_str(), &out, false) == CORE_RESULT_OK;
}

void XML_CAttributeMap::RemoveAll()
{
    m_map.RemoveAll();
}

uint32_t XML_CAttributeMap::GetCount() const
{
    return static_cast<uint32_t>(m_map.GetCount());
}

bool XML_CAttributeMap::operator==(const XML_CAttributeMap& other) const
{
    if (m_map.GetCount() != other.m_map.GetCount())
        return false;
    for (Core_POSITION pos = m_map.GetStartPosition(); pos != nullptr;)
    {
        Core_POSITION cur = pos;
        const char16_t* key = nullptr;
        m_map.GetNextKey(pos, key);
        tstring* pOther = nullptr;
        if (!other.m_map.FindValue(key, pOther) || *pOther != *Map::GetValueAt(cur))
            return false;
    }
    return true;
}
