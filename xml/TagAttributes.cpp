#include "xml/TagAttributes.h"

#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Crc32.h"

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

namespace
{
constexpr size_t BLOCK_UNITS = 4096;
// Up to this many attributes a lookup compares names instead of hashing.
constexpr uint32_t LINEAR_LOOKUP_LIMIT = 16;

template <class C> inline uint32_t FoldUpper(C ch)
{
    const uint32_t u = static_cast<std::make_unsigned_t<C>>(ch);
    return u >= 'a' && u <= 'z' ? u - 0x20 : u;
}

// The hash of HashName over a UTF-8 name, when the name is ASCII (units and bytes agree);
// false for any other name.
bool HashAsciiName(const char* name, uint32_t& hash)
{
    uint32_t reg = CORE_CRC32_START;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
    {
        if (*p >= 0x80)
            return false;
        reg = Core_Crc32Step(reg, FoldUpper(*p));
    }
    hash = reg;
    return true;
}

// The first four characters of an ASCII name, folded to upper case and packed, as a quick
// first comparison. A name with another character among them has no key.
constexpr uint32_t NO_KEY = 0xFFFFFFFFu; // never the key of an ASCII name

template <class C> uint32_t NameKey(const C* name)
{
    uint32_t key = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t u = static_cast<std::make_unsigned_t<C>>(name[i]);
        if (u == 0)
            break;
        if (u >= 0x80)
            return NO_KEY;
        key |= FoldUpper(u) << (8 * i);
    }
    return key;
}

enum
{
    NAME_DIFFERENT,
    NAME_EQUAL,
    NAME_NOT_ASCII, // undecided: the stored name has a byte that is no ASCII character
};

// Names compared ignoring the case of ASCII letters, the stored one in UTF-8. Up to its first
// non-ASCII byte the stored name's bytes are its UTF-16 units, so a difference before it is final.
inline int CompareAsciiNoCase(const char* stored, const char16_t* name)
{
    for (size_t i = 0;; ++i)
    {
        const uint32_t a = static_cast<unsigned char>(stored[i]);
        if (a >= 0x80)
            return NAME_NOT_ASCII;
        if (FoldUpper(a) != FoldUpper(name[i]))
            return NAME_DIFFERENT;
        if (a == 0)
            return NAME_EQUAL;
    }
}

// Widens n bytes to UTF-16 units; false when a byte is not ASCII (the output is then
// incomplete and must be decoded properly).
bool WidenAscii(const char* text, size_t n, char16_t* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    unsigned char any = 0;
    for (; i < n; ++i)
    {
        any |= p[i];
        out[i] = p[i];
    }
    return any < 0x80;
}

template <class C> bool ReadColor(const C* value, uint32_t& out)
{
    if (value[0] != C('#'))
        return false;
    uint32_t rgb = 0;
    for (int i = 1; i <= 6; ++i)
    {
        const uint32_t unit = static_cast<std::make_unsigned_t<C>>(value[i]);
        // A terminator fails here, so a short value never reads past it.
        int d = Platform_HexDigit(unit);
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
} // namespace

void XML_CTagAttributes::Prepare(uint32_t n)
{
    m_nCount = n;
    m_nBlock = 0;
    m_nBlockUsed = 0;
    m_bLinked = false;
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
}

void XML_CTagAttributes::Assign(const char16_t** pairs)
{
    uint32_t n = 0;
    if (pairs != nullptr)
    {
        while (pairs[2 * n] != nullptr)
            ++n;
    }
    Prepare(n);
    for (uint32_t j = 0; j < n; ++j)
    {
        Node& node = m_pNodes[j];
        node.m_pName = pairs[2 * j];
        node.m_pValue = pairs[2 * j + 1] != nullptr ? pairs[2 * j + 1] : u"";
        node.m_pName8 = nullptr;
        node.m_pValue8 = nullptr;
        node.m_nKey = NameKey(node.m_pName);
    }
}

void XML_CTagAttributes::AssignUTF8(const char** pairs)
{
    // Sized before any pointer into it is taken.
    size_t nTexts = 0;
    size_t nBytes = 0;
    if (pairs != nullptr)
    {
        for (; pairs[nTexts] != nullptr; nTexts += 2)
            nBytes += std::strlen(pairs[nTexts]) + 1 +
                      (pairs[nTexts + 1] != nullptr ? std::strlen(pairs[nTexts + 1]) : 0) + 1;
    }
    if (m_utf8.size() < nBytes)
        m_utf8.resize(nBytes);
    m_pairs8.resize(nTexts + 1);
    char* pOut = m_utf8.data();
    for (size_t i = 0; i < nTexts; ++i)
    {
        const char* pIn = pairs[i] != nullptr ? pairs[i] : "";
        size_t nLen = std::strlen(pIn);
        std::memcpy(pOut, pIn, nLen + 1);
        m_pairs8[i] = pOut;
        pOut += nLen + 1;
    }
    m_pairs8[nTexts] = nullptr;
    AssignUTF8InPlace(m_pairs8.data());
}

void XML_CTagAttributes::AssignUTF8InPlace(const char** pairs)
{
    uint32_t n = 0;
    if (pairs != nullptr)
    {
        while (pairs[2 * n] != nullptr)
            ++n;
    }
    Prepare(n);
    for (uint32_t j = 0; j < n; ++j)
    {
        Node& node = m_pNodes[j];
        node.m_pName8 = pairs[2 * j];
        node.m_pValue8 = pairs[2 * j + 1] != nullptr ? pairs[2 * j + 1] : "";
        node.m_pName = nullptr;
        node.m_pValue = nullptr;
        node.m_nKey = NameKey(node.m_pName8);
    }
}

void XML_CTagAttributes::LinkAll() const
{
    for (uint32_t i = 0; i < m_nBucketCount; ++i)
        m_pBuckets[i] = nullptr;
    for (uint32_t j = 0; j < m_nCount; ++j)
    {
        Node& node = m_pNodes[j];
        if (node.m_pName != nullptr || !HashAsciiName(node.m_pName8, node.m_nHash))
            node.m_nHash = HashName(NameOf(node));
        Node*& head = m_pBuckets[node.m_nHash & (m_nBucketCount - 1)];
        node.m_pPrev = nullptr;
        node.m_pNext = head;
        if (head != nullptr)
            head->m_pPrev = &node;
        head = &node;
    }
    m_bLinked = true;
}

char16_t* XML_CTagAttributes::Allocate(size_t units) const
{
    while (m_nBlock < m_blocks.size())
    {
        Block& block = m_blocks[m_nBlock];
        if (block.m_nSize - m_nBlockUsed >= units)
        {
            char16_t* p = block.m_pUnits.get() + m_nBlockUsed;
            m_nBlockUsed += units;
            return p;
        }
        ++m_nBlock;
        m_nBlockUsed = 0;
    }
    const size_t nSize = units > BLOCK_UNITS ? units : BLOCK_UNITS;
    m_blocks.push_back(Block{std::unique_ptr<char16_t[]>(new char16_t[nSize]), nSize});
    m_nBlock = m_blocks.size() - 1;
    m_nBlockUsed = units;
    return m_blocks.back().m_pUnits.get();
}

const char16_t* XML_CTagAttributes::ToUtf16(const char* text) const
{
    const size_t nLen = std::strlen(text);
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    char16_t* pOut = Allocate(nLen + 1);
    size_t nWritten = nLen;
    if (!WidenAscii(text, nLen, pOut))
        Core_MultiByteToWide(pOut, nLen + 1, text, static_cast<ptrdiff_t>(nLen), &nWritten, CORE_CP_UTF8);
    pOut[nWritten] = 0;
    return pOut;
}

const char16_t* XML_CTagAttributes::NameOf(const Node& node) const
{
    if (node.m_pName == nullptr)
        node.m_pName = ToUtf16(node.m_pName8);
    return node.m_pName;
}

const char16_t* XML_CTagAttributes::ValueOf(const Node& node) const
{
    if (node.m_pValue == nullptr)
        node.m_pValue = ToUtf16(node.m_pValue8);
    return node.m_pValue;
}

bool XML_CTagAttributes::NameEquals(const Node& node, const char16_t* name) const
{
    if (node.m_pName == nullptr)
    {
        const int result = CompareAsciiNoCase(node.m_pName8, name);
        if (result != NAME_NOT_ASCII)
            return result == NAME_EQUAL;
    }
    return Core_StrCompareNoCase(NameOf(node), name) == 0;
}

const XML_CTagAttributes::Node* XML_CTagAttributes::Find(const char16_t* name) const
{
    if (name == nullptr)
        return nullptr;
    // A start tag has a handful of attributes: comparing names costs less than hashing them.
    // Walking back finds the later of two equal names, as the chains do.
    if (m_nCount <= LINEAR_LOOKUP_LIMIT)
    {
        // The keys of ASCII names settle most comparisons at once.
        const uint32_t key = NameKey(name);
        for (uint32_t j = m_nCount; j-- > 0;)
        {
            const Node& node = m_pNodes[j];
            if (node.m_nKey == NO_KEY)
            {
                if (NameEquals(node, name))
                    return &node;
                continue;
            }
            if (node.m_nKey != key)
                continue;
            // Equal keys ending in a terminator are equal names; longer ones compare the rest,
            // which starts past four ASCII characters in both.
            if ((key >> 24) == 0)
                return &node;
            bool bEqual;
            if (node.m_pName8 == nullptr)
            {
                bEqual = Core_StrCompareNoCase(node.m_pName + 4, name + 4) == 0;
            }
            else
            {
                const int result = CompareAsciiNoCase(node.m_pName8 + 4, name + 4);
                bEqual = result == NAME_EQUAL || (result == NAME_NOT_ASCII && NameEquals(node, name));
            }
            if (bEqual)
                return &node;
        }
        return nullptr;
    }
    if (!m_bLinked)
        LinkAll();
    uint32_t hash = HashName(name);
    for (const Node* p = m_pBuckets[hash & (m_nBucketCount - 1)]; p != nullptr; p = p->m_pNext)
    {
        if (p->m_nHash == hash && NameEquals(*p, name))
            return p;
    }
    return nullptr;
}

bool XML_CTagAttributes::GetAt(uint32_t index, const char16_t*& name, const char16_t*& value) const
{
    if (index >= m_nCount)
        return false;
    name = NameOf(m_pNodes[index]);
    value = ValueOf(m_pNodes[index]);
    return true;
}

bool XML_CTagAttributes::Lookup(const char16_t* name, const char16_t*& value) const
{
    const Node* p = Find(name);
    if (p == nullptr)
        return false;
    value = ValueOf(*p);
    return true;
}

bool XML_CTagAttributes::GetString(const char16_t* name, tstring& out) const
{
    const Node* p = Find(name);
    if (p == nullptr)
        return false;
    if (p->m_pValue8 == nullptr)
    {
        out = p->m_pValue;
        return true;
    }
    // Straight from the UTF-8 input into the output: widened as ASCII, and decoded again in the
    // rare case that it was not.
    const size_t nLen = std::strlen(p->m_pValue8);
    out.resize(nLen);
    if (!WidenAscii(p->m_pValue8, nLen, out.data()))
    {
        out.clear();
        Core_Utf8AppendToUtf16(out, p->m_pValue8, nLen);
    }
    return true;
}

bool XML_CTagAttributes::GetInt(const char16_t* name, int32_t& out) const
{
    const Node* p = Find(name);
    if (p == nullptr)
        return false;
    // Digits, signs and blanks are ASCII: the UTF-8 text reads as its UTF-16 form would.
    if (p->m_pValue8 != nullptr)
        return Core_TextToLong(p->m_pValue8, &out, false) == CORE_RESULT_OK;
    return Core_TextToLong(p->m_pValue, &out, false) == CORE_RESULT_OK;
}

bool XML_CTagAttributes::GetUInt(const char16_t* name, uint32_t& out) const
{
    const Node* p = Find(name);
    if (p == nullptr)
        return false;
    uint32_t n = 0;
    CORE_RESULT result = p->m_pValue8 != nullptr ? Core_TextToULong(p->m_pValue8, &n, false)
                                                 : Core_TextToULong(p->m_pValue, &n, false);
    if (result != CORE_RESULT_OK)
        return false;
    out = n;
    return true;
}

bool XML_CTagAttributes::GetBool(const char16_t* name, bool& out) const
{
    const Node* p = Find(name);
    if (p == nullptr)
        return false;
    out = p->m_pValue8 != nullptr ? p->m_pValue8[0] != '0' : p->m_pValue[0] != u'0';
    return true;
}

bool XML_CTagAttributes::GetColor(const char16_t* name, uint32_t& out) const
{
    const Node* p = Find(name);
    if (p == nullptr)
        return false;
    return p->m_pValue8 != nullptr ? ReadColor(p->m_pValue8, out) : ReadColor(p->m_pValue, out);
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
