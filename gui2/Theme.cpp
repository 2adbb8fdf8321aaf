/*
 * Builds an in-memory theme model from a folder's theme.xml. The parser registers theme > layout >
 * area tags, with areas nesting under areas, and creates one item per tag. CThemeArea keeps each
 * attribute as raw text and converts it only when a typed getter asks. CThemeLayout keeps its
 * first area as root and indexes that tree's named areas. CTheme picks a layout by name or
 * orientation. CreateItem remembers the latest layout, so each area created after a layout tag
 * receives that layout as its pointer.
 */
#include "gui2/Theme.h"

#include "core/NumText.h"
#include "core/Stream.h"
#include "core/StrFunc.h"

namespace GUI2
{

namespace
{
// Maps one hex digit of either case to 0..15 and anything else to -1; GetColorAttribute gives up
// on -1.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
} // namespace

// ---- Area ----

CThemeArea::CThemeArea(CThemeLayout* pLayout) : m_pLayout(pLayout), m_attributes(4) {}

void CThemeArea::ReadAttributes(const XML_CTagAttributes& attributes)
{
    for (uint32_t i = 0; i < attributes.GetCount(); ++i)
    {
        const char16_t* pszName = nullptr;
        const char16_t* pszValue = nullptr;
        // An attribute with no name is skipped; a null value is stored as the empty text, so
        // GetAttribute never hands out a null pointer.
        if (attributes.GetAt(i, pszName, pszValue) && pszName)
            SetAttribute(pszName, pszValue ? pszValue : u"");
    }
}

void CThemeArea::SetAttribute(const char16_t* pszName, const char16_t* pszValue)
{
    // Set replaces an existing entry, which is how a repeated name keeps its last value.
    m_attributes.Set(pszName, tstring(pszValue));
}

bool CThemeArea::GetAttribute(const char16_t* pszName, const char16_t*& pszValue) const
{
    tstring* pValue = nullptr;
    if (!m_attributes.FindValue(pszName, pValue))
        return false;
    // The pointer refers to the text held in the map, so it stays valid until that attribute is
    // replaced or the area is destroyed.
    pszValue = pValue->c_str();
    return true;
}

bool CThemeArea::GetStringAttribute(const char16_t* pszName, tstring& sValue) const
{
    const char16_t* psz = nullptr;
    if (!GetAttribute(pszName, psz))
        return false;
    sValue = psz;
    return true;
}

bool CThemeArea::GetIntAttribute(const char16_t* pszName, int32_t& nValue) const
{
    const char16_t* psz = nullptr;
    if (!GetAttribute(pszName, psz))
        return false;
    int32_t n = 0;
    // Text the core reader rejects gives false, and nValue keeps its old value because n is copied
    // only on success.
    if (Core_TextToLong(psz, &n, false) != CORE_RESULT_OK)
        return false;
    nValue = n;
    return true;
}

bool CThemeArea::GetBoolAttribute(const char16_t* pszName, bool& bValue) const
{
    int32_t n = 0;
    if (!GetIntAttribute(pszName, n))
        return false;
    // For example "1" and "-3" both give true and "0" gives false; a word such as "true" is not an
    // integer and fails.
    bValue = n != 0;
    return true;
}

bool CThemeArea::GetEnumAttribute(const char16_t* pszName, const tagSThemeWord* pTable, int nCount,
                                  int32_t& nValue) const
{
    const char16_t* psz = nullptr;
    if (!pTable || !GetAttribute(pszName, psz))
        return false;
    for (int i = 0; i < nCount; ++i)
    {
        // The first matching entry wins, compared without case, so "Left" matches a table word
        // "left".
        if (Core_StrCompareNoCase(pTable[i].m_pszWord, psz) == 0)
        {
            nValue = pTable[i].m_nValue;
            return true;
        }
    }
    return false;
}

bool CThemeArea::GetSizeAttribute(const char16_t* pszName, int32_t& nValue, bool& bPercent) const
{
    const char16_t* psz = nullptr;
    if (!GetAttribute(pszName, psz))
        return false;
    const size_t nLength = Core_StrLen(psz);
    size_t nDigits = 0;
    int64_t n = 0;
    // Accumulates in 64 bits and stops as soon as the value passes INT32_MAX, so a long run of
    // digits cannot overflow; no sign or blanks are accepted.
    while (nDigits < nLength && psz[nDigits] >= u'0' && psz[nDigits] <= u'9')
    {
        n = n * 10 + (psz[nDigits] - u'0');
        if (n > INT32_MAX)
            return false;
        ++nDigits;
    }
    // Empty text, or text starting with a non-digit.
    if (nDigits == 0)
        return false;
    // For example "120" gives 120 pixels.
    if (nDigits == nLength)
    {
        nValue = static_cast<int32_t>(n);
        bPercent = false;
        return true;
    }
    // Exactly one trailing '%' is allowed: "50%" gives 50 percent, while "150%", "50%%" and "50px"
    // fail.
    if (nDigits + 1 == nLength && psz[nDigits] == u'%' && n <= 100)
    {
        nValue = static_cast<int32_t>(n);
        bPercent = true;
        return true;
    }
    return false;
}

bool CThemeArea::GetPercentAttribute(const char16_t* pszName, int32_t& nValue) const
{
    int32_t n = 0;
    bool bPercent = false;
    // A plain pixel size such as "40" is refused here.
    if (!GetSizeAttribute(pszName, n, bPercent) || !bPercent)
        return false;
    nValue = n;
    return true;
}

bool CThemeArea::GetColorAttribute(const char16_t* pszName, uint32_t& crValue) const
{
    const char16_t* psz = nullptr;
    // The length 7 is the '#' plus six hex digits, so a short form such as "#fff" fails.
    if (!GetAttribute(pszName, psz) || Core_StrLen(psz) != 7 || psz[0] != u'#')
        return false;
    uint32_t rgb = 0;
    for (int i = 1; i < 7; ++i)
    {
        const int d = HexValue(psz[i]);
        if (d < 0)
            return false;
        // For example "#112233" accumulates to rgb 0x112233.
        rgb = rgb * 16 + static_cast<uint32_t>(d);
    }
    // Swaps the red and blue bytes: 0x112233 becomes 0x332211, with green staying in the middle
    // byte.
    crValue = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

// ---- Layout ----

CThemeLayout::~CThemeLayout() { delete m_pRoot; }

void CThemeLayout::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"name", m_sName);
}

void CThemeLayout::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    // Only the first area becomes the root; a non-area child or any later area is deleted here, so
    // the named-area map only ever points into m_pRoot's tree.
    CThemeArea* pArea = dynamic_cast<CThemeArea*>(child);
    if (!pArea || m_pRoot)
    {
        delete child;
        return;
    }
    m_pRoot = pArea;
    // Clears the map before entering names, so it holds only names from this root's tree.
    m_namedAreas.RemoveAll();
    EnterNames(pArea);
}

void CThemeLayout::EnterNames(CThemeArea* pArea)
{
    // Iterative, document order: a theme nested thousands deep must not exhaust the stack.
    std::vector<CThemeArea*> stack{pArea};
    while (!stack.empty())
    {
        CThemeArea* p = stack.back();
        stack.pop_back();
        const char16_t* pszName = nullptr;
        // ReadAttributes never stores null, so pszName is non-null here; an empty name is not
        // entered.
        if (p->GetAttribute(u"name", pszName) && pszName[0])
            m_namedAreas.Set(pszName, p);
        const std::vector<CThemeArea*>& children = p->GetChildren();
        // Pushing children in reverse makes the first child pop first, giving document order, so a
        // later area with the same name overwrites an earlier one.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

CThemeArea* CThemeLayout::FindNamedArea(const tstring& sName) const
{
    CThemeArea* pArea = nullptr;
    return m_namedAreas.Lookup(sName.c_str(), pArea) ? pArea : nullptr;
}

// ---- Theme ----

void CTheme::ReadAttributes(const XML_CTagAttributes& attributes) { attributes.GetString(u"name", m_sName); }

CThemeLayout* CTheme::GetLayout(int nIndex) const
{
    // Out-of-range indexes, negative included, give null instead of touching the vector.
    if (nIndex < 0 || nIndex >= GetLayoutCount())
        return nullptr;
    return m_items[static_cast<size_t>(nIndex)];
}

CThemeLayout* CTheme::FindLayout(const tstring& sName) const
{
    // Scans in document order, so the first layout with a matching name wins.
    for (CThemeLayout* p : m_items)
        if (p->GetName().Equals(sName, true))
            return p;
    return nullptr;
}

CThemeLayout* CTheme::ChooseLayout(bool bLandscape) const
{
    // Fallback order: the orientation name, then "Default", then the first layout that is not the
    // template.
    CThemeLayout* pLayout = FindLayout(bLandscape ? u"Horizontal" : u"Vertical");
    if (!pLayout)
        pLayout = FindLayout(u"Default");
    if (!pLayout)
    {
        // The template layout is never a screen, even when it comes first.
        for (CThemeLayout* p : m_items)
        {
            if (!p->GetName().Equals(u"GlobalTemplate", true))
            {
                pLayout = p;
                break;
            }
        }
    }
    // A chosen layout without a root area gives null; there is no further fallback to another
    // layout.
    return (pLayout && pLayout->GetRootArea()) ? pLayout : nullptr;
}

// ---- Parser ----

CThemeParser::CThemeParser(Core_CLogStream* pLog, const tstring& sThemeFolder)
    : XML_CGenericParser<CTheme>(pLog), m_sThemeFolder(sThemeFolder)
{
    // Areas may nest under areas; any other element is left to the generic parser.
    RegisterRootTag(u"theme", TAG_THEME);
    RegisterChildTag(TAG_THEME, u"layout", TAG_LAYOUT);
    RegisterChildTag(TAG_LAYOUT, u"area", TAG_AREA);
    RegisterChildTag(TAG_AREA, u"area", TAG_AREA);
}

CThemeParser::~CThemeParser() = default;

XML_CGenericItem* CThemeParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_THEME:
        return new CTheme(m_sThemeFolder);
    case TAG_LAYOUT:
        // Every area created until the next layout tag receives this pointer; the layout itself is
        // returned to the generic parser like any other item.
        m_pCurrentLayout = new CThemeLayout();
        return m_pCurrentLayout;
    case TAG_AREA:
        return new CThemeArea(m_pCurrentLayout);
    default:
        return nullptr;
    }
}

CTheme* CThemeParser::ParseFolder(Core_CLogStream* pLog, const tstring& sThemeFolder)
{
    CThemeParser parser(pLog, sThemeFolder);
    tstring sPath = sThemeFolder;
    // Adds a separator only when one is missing; an empty folder gives the bare relative path
    // "theme.xml".
    if (!sPath.IsEmpty() && sPath.back() != u'/' && sPath.back() != u'\\')
        sPath += u'/';
    sPath += u"theme.xml";
    Core_CFileStream stream(sPath.c_str(), CORE_FILESTREAM_READ);
    // The parser and the stream are locals; the returned theme belongs to the caller.
    return parser.ParseStream(&stream);
}

} // namespace GUI2
