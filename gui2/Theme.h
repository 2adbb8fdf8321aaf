#pragma once
// The theme model: a theme.xml read into layouts of nested areas with their raw attributes.
//
// Ownership: a CTheme owns its layouts; a layout owns its root area; an area owns its child
// areas and copies of its attribute texts. The named-area map of a layout points into its
// own root's tree only: a second top-level area is discarded whole, names included, so a
// template lookup can never reach a deleted area. The model is read once and thrown away
// after the element tree is built. User-interface thread only.

#include <cstdint>
#include <vector>

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI2
{

class CThemeLayout;

// One entry of a word table: the attribute word and the value it gives.
struct tagSThemeWord
{
    int32_t m_nValue;
    const char16_t* m_pszWord;
};

class CThemeArea : public XML_CGenericCollection<CThemeArea*>
{
public:
    // pLayout: the layout the area is read into (not owned; may be null).
    explicit CThemeArea(CThemeLayout* pLayout);

    // Copies every attribute (a repeated name keeps the last value).
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    CThemeLayout* GetLayout() const { return m_pLayout; }
    const std::vector<CThemeArea*>& GetChildren() const { return m_items; }
    // Adds or replaces an attribute (used by tests and tools that build areas by hand).
    void SetAttribute(const char16_t* pszName, const char16_t* pszValue);

    // Each getter returns false, leaving the output as it was, when the attribute is missing or
    // does not have the form accepted.
    // The raw text; valid while the area lives.
    bool GetAttribute(const char16_t* pszName, const char16_t*& pszValue) const;
    bool GetStringAttribute(const char16_t* pszName, tstring& sValue) const;
    // A decimal integer, as the core number reader takes it (leading blanks and sign allowed).
    bool GetIntAttribute(const char16_t* pszName, int32_t& nValue) const;
    // An integer as above; true when not 0.
    bool GetBoolAttribute(const char16_t* pszName, bool& bValue) const;
    // A word of the table, without case; the table has nCount entries (an empty word is a word
    // like any other, so a table may start with one).
    bool GetEnumAttribute(const char16_t* pszName, const tagSThemeWord* pTable, int nCount, int32_t& nValue) const;
    // Digits only (pixels), or digits and "%" with a number of 0 to 100 (percent).
    bool GetSizeAttribute(const char16_t* pszName, int32_t& nValue, bool& bPercent) const;
    // The percent form of GetSizeAttribute only.
    bool GetPercentAttribute(const char16_t* pszName, int32_t& nValue) const;
    // Exactly "#rrggbb", as a COLORREF 0x00bbggrr.
    bool GetColorAttribute(const char16_t* pszName, uint32_t& crValue) const;

private:
    CThemeLayout* m_pLayout;
    Core_CCIStringMap<tstring, char16_t> m_attributes;
};

class CThemeLayout : public XML_CGenericItem
{
public:
    CThemeLayout() = default;
    ~CThemeLayout() override;
    CThemeLayout(const CThemeLayout&) = delete;
    CThemeLayout& operator=(const CThemeLayout&) = delete;

    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // Takes the first area as root and enters the names of its whole tree, in document order
    // (a later area of a name replaces an earlier one); deletes every later child.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    const tstring& GetName() const { return m_sName; }
    void SetName(const tstring& s) { m_sName = s; }
    CThemeArea* GetRootArea() const { return m_pRoot; }
    // The area of that name (without case) in this layout's root tree, or null.
    CThemeArea* FindNamedArea(const tstring& sName) const;

private:
    void EnterNames(CThemeArea* pArea);

    CThemeArea* m_pRoot = nullptr;
    tstring m_sName;
    Core_CCIStringMap<CThemeArea*, char16_t> m_namedAreas;
};

class CTheme : public XML_CGenericCollection<CThemeLayout*>
{
public:
    explicit CTheme(const tstring& sThemeFolder) : m_sThemeFolder(sThemeFolder) {}

    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    const tstring& GetName() const { return m_sName; }
    const tstring& GetThemeFolder() const { return m_sThemeFolder; }
    int GetLayoutCount() const { return static_cast<int>(m_items.size()); }
    // Null outside 0..count-1.
    CThemeLayout* GetLayout(int nIndex) const;
    // The first layout of that name without case, or null.
    CThemeLayout* FindLayout(const tstring& sName) const;
    // The screen layout for an orientation: "Horizontal" (landscape) or "Vertical", else
    // "Default", else the first layout that is not "GlobalTemplate". Null when that has no root
    // area or there is none.
    CThemeLayout* ChooseLayout(bool bLandscape) const;
    // "GlobalTemplate", or null.
    CThemeLayout* GetTemplateLayout() const { return FindLayout(u"GlobalTemplate"); }

private:
    tstring m_sName;
    tstring m_sThemeFolder;
};

// Reads theme.xml: theme (root) > layout > area > area ... Unknown elements are logged and
// skipped by the generic parser.
class CThemeParser : public XML_CGenericParser<CTheme>
{
public:
    enum : int
    {
        TAG_THEME = 0,
        TAG_LAYOUT = 1,
        TAG_AREA = 2,
    };

    // pLog receives parse messages (may be null; not owned).
    CThemeParser(Core_CLogStream* pLog, const tstring& sThemeFolder);
    ~CThemeParser() override;

    XML_CGenericItem* CreateItem(int tagId) override;

    // The folder's theme.xml parsed (folder '\' or '/' separated), owned by the caller; null
    // when missing or malformed.
    static CTheme* ParseFolder(Core_CLogStream* pLog, const tstring& sThemeFolder);

private:
    tstring m_sThemeFolder;
    CThemeLayout* m_pCurrentLayout = nullptr;
};

} // namespace GUI2
