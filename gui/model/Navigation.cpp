/*
 * Builds the menu tree from the navigation document and answers lookups on it. The parser creates
 * the CNavigation first and hands it to each page, so a folder taking a child also enters that
 * child in the navigation's id map. Folders delete their children recursively, and the map only
 * points into the tree, so replacing the root first clears the old tree's entries. Pages are found
 * by id through the map, or by path, descending from the root by prefix.
 */
#include "gui/model/Navigation.h"

#include <unordered_set>

#include "core/NumText.h"
#include "core/StrFunc.h"
#include "gui/model/NumberList.h"

namespace GUI
{

// ---------------------------------------------------------------------------------------------
// CXmlPage

void CXmlPage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"id", m_nId);
    attributes.GetString(u"name", m_sName);
    attributes.GetString(u"text", m_sText);
    attributes.GetString(u"location", m_sLocation);
    attributes.GetString(u"image", m_sImage);
}

namespace
{
// The top-most folder above the page that opens this very page; null when its parent does not.
const CFolderPage* TopOpeningFolder(const CXmlPage* pPage)
{
    // Keeps climbing while the parent would open this very page. Example: root R holds folder F,
    // which holds only leaf L; F shows L, so pTop is F, and R shows itself, which ends the walk.
    const CFolderPage* pTop = nullptr;
    for (const CFolderPage* pFolder = pPage->GetParent();
         pFolder != nullptr && pFolder->GetDisplayedPage() == pPage; pFolder = pFolder->GetParent())
        pTop = pFolder;
    return pTop;
}

// "group" in any case at the start of an attribute name.
bool StartsWithGroup(const char16_t* pszName)
{
    static const char16_t GROUP[] = u"group";
    // Returns at the first mismatch, so a shorter name stops at its terminator; only ASCII
    // capitals are folded, so "Group3" passes.
    for (int i = 0; i < 5; ++i)
    {
        char16_t ch = pszName[i];
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch + (u'a' - u'A'));
        if (ch != GROUP[i])
            return false;
    }
    return true;
}
} // namespace

tstring CXmlPage::GetEffectiveLocation() const
{
    const CFolderPage* pTop = TopOpeningFolder(this);
    return pTop != nullptr ? pTop->m_sLocation : m_sLocation;
}

tstring CXmlPage::GetEffectiveText() const
{
    const CFolderPage* pTop = TopOpeningFolder(this);
    return pTop != nullptr ? pTop->m_sText : m_sText;
}

CFolderPage* CXmlPage::GetVisibleParent() const
{
    // One-child and empty folders are skipped, the root too: for L under F (one child) under R
    // (three children), the result is R.
    for (CFolderPage* pFolder = m_pParent; pFolder != nullptr; pFolder = pFolder->GetParent())
    {
        if (pFolder->GetChildren().size() >= 2)
            return pFolder;
    }
    return nullptr;
}

tstring CXmlPage::GetPath() const
{
    if (m_pParent == nullptr)
        return tstring(u"/");
    std::vector<int32_t> ids;
    // Ids run from this page up to, but not including, the root and are then written in reverse:
    // leaf 7 in folder 5 under the root gives "/5/7/".
    for (const CXmlPage* pPage = this; pPage->GetParent() != nullptr; pPage = pPage->GetParent())
        ids.push_back(pPage->m_nId);
    tstring path(u"/");
    for (size_t i = ids.size(); i-- > 0;)
    {
        path.AppendLong(ids[i]);
        path += u'/';
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// CFolderPage

CFolderPage::~CFolderPage()
{
    // Child folders delete their own children, so deleting the root frees the whole tree.
    for (CXmlPage* pChild : m_children)
        delete pChild;
}

void CFolderPage::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    CXmlPage* pPage = dynamic_cast<CXmlPage*>(child);
    if (pPage == nullptr)
    {
        delete child;
        return;
    }
    // A folder handed over without children is dropped, so every kept folder below the root holds
    // at least one child.
    if (CFolderPage* pFolder = dynamic_cast<CFolderPage*>(pPage);
        pFolder != nullptr && pFolder->m_children.empty())
    {
        delete child;
        return;
    }
    // The map entry replaces any earlier page with the same id; without a navigation the page
    // joins only the tree.
    pPage->SetParent(this);
    m_children.push_back(pPage);
    if (m_pNavigation != nullptr)
        m_pNavigation->AddPage(pPage->m_nId, pPage);
}

const CXmlPage* CFolderPage::GetDisplayedPage() const
{
    if (m_pParent == nullptr)
        return this;
    if (m_children.empty())
        return nullptr;
    if (m_children.size() == 1)
        return m_children[0]->GetDisplayedPage();
    return this;
}

// ---------------------------------------------------------------------------------------------
// Leaf pages

void CTagsPage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    CXmlPage::ReadAttributes(attributes);
    attributes.GetString(u"tags", m_sTags);
    attributes.GetString(u"units", m_sUnits);
    attributes.GetString(u"formats", m_sFormats);
    attributes.GetString(u"uimodes", m_sUiModes);
    // The presence of "count" is checked on its own, as it chooses below how the uimode array is
    // sized.
    const char16_t* pszCount = nullptr;
    const bool bCountGiven = attributes.Lookup(u"count", pszCount);
    attributes.GetInt(u"count", m_nCount);
    attributes.GetBool(u"shorttexts", m_bShortTexts);

    for (uint32_t i = 0; i < attributes.GetCount(); ++i)
    {
        const char16_t* pszName = nullptr;
        const char16_t* pszValue = nullptr;
        // For example, group3="Pumps" stores "Pumps" under position 3; a name whose rest does not
        // convert is skipped, and a repeated number keeps the last text.
        if (!attributes.GetAt(i, pszName, pszValue) || !StartsWithGroup(pszName))
            continue;
        int32_t nGroup = 0;
        if (Core_TextToLong(pszName + 5, &nGroup, false) == CORE_RESULT_OK)
            m_groupTexts.Set(nGroup, tstring(pszValue));
    }

    // The room follows "count"; without it, the list itself. Either way it is bounded.
    uint32_t nRoom = 0;
    if (bCountGiven)
    {
        // A zero or negative count gives no room and a null array.
        nRoom = m_nCount > 0 ? static_cast<uint32_t>(m_nCount) : 0;
    }
    else
    {
        uint32_t nValues = 0;
        // Counting pass: with no buffer, the parse only reports how many values the list holds.
        ParseNumberList(m_sUiModes.c_str(), nullptr, 0, nValues, u',', u'-', NUMBERLIST_TRIM_SET);
        nRoom = nValues;
    }
    if (nRoom > MAX_UIMODES)
        nRoom = MAX_UIMODES;
    m_nUiModeCount = 0;
    // The array is zero-filled, so slots the list leaves unfilled read as mode 0.
    m_pUiModes.reset(nRoom > 0 ? new int32_t[nRoom]() : nullptr);
    m_nUiModeRoom = nRoom;
    // Example: count="2" with uimodes "1,0,2" gives a room of 2 but a count of 3.
    ParseNumberList(m_sUiModes.c_str(), m_pUiModes.get(), m_nUiModeRoom, m_nUiModeCount, u',', u'-',
                    NUMBERLIST_TRIM_SET);
}

int32_t CTagsPage::GetUiMode(uint32_t nPosition) const
{
    // Either bound can be the smaller one: with room 2 and count 3, position 2 gives 0; with room
    // 4 and count 3, position 3 gives 0.
    if (nPosition >= m_nUiModeRoom || nPosition >= m_nUiModeCount)
        return 0;
    return m_pUiModes[nPosition];
}

void CAlarmsPage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    CXmlPage::ReadAttributes(attributes);
    attributes.GetString(u"filter", m_sFilter);
    attributes.GetString(u"sortorder", m_sSortOrder);
    attributes.GetBool(u"timestamp", m_bTimestamp);
    attributes.GetString(u"timestampformat", m_sTimestampFormat);
}

void CReportsPage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    CXmlPage::ReadAttributes(attributes);
    attributes.GetString(u"type", m_sType);
    attributes.GetBool(u"timestamp", m_bTimestamp);
    attributes.GetString(u"timestampformat", m_sTimestampFormat);
}

void CLogsPage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    CXmlPage::ReadAttributes(attributes);
    attributes.GetString(u"filter", m_sFilter);
    attributes.GetBool(u"timestamp", m_bTimestamp);
    attributes.GetString(u"timestampformat", m_sTimestampFormat);
}

void CHistDataPage::ReadAttributes(const XML_CTagAttributes& attributes)
{
    CXmlPage::ReadAttributes(attributes);
    attributes.GetString(u"archive", m_sArchive);
    attributes.GetString(u"timestampformat", m_sTimestampFormat);
    attributes.GetBool(u"shorttexts", m_bShortTexts);
}

// ---------------------------------------------------------------------------------------------
// CNavigation

CNavigation::~CNavigation()
{
    delete m_pRootFolder;
}

void CNavigation::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetInt(u"cacheid", m_nCacheId);
}

void CNavigation::AddChild(const tstring& /*tagName*/, int /*tagId*/, XML_CGenericItem* child)
{
    CFolderPage* pFolder = dynamic_cast<CFolderPage*>(child);
    if (pFolder == nullptr)
    {
        delete child; // never entered in the map, so nothing points at it
        return;
    }
    // The old tree's entries are removed before deletion, since ForgetPagesOf reads the old
    // folders' children and the map must not keep freed pages.
    if (m_pRootFolder != nullptr)
    {
        ForgetPagesOf(m_pRootFolder);
        delete m_pRootFolder;
    }
    m_pRootFolder = pFolder;
    // The root enters the map here, as no folder's AddChild receives it.
    AddPage(pFolder->m_nId, pFolder);
}

void CNavigation::ForgetPagesOf(const CXmlPage* pTop)
{
    std::unordered_set<const CXmlPage*> doomed;
    // An explicit-stack walk collects every page of the subtree, the top included.
    std::vector<const CXmlPage*> pending{pTop};
    while (!pending.empty())
    {
        const CXmlPage* pPage = pending.back();
        pending.pop_back();
        doomed.insert(pPage);
        if (const CFolderPage* pFolder = dynamic_cast<const CFolderPage*>(pPage))
            pending.insert(pending.end(), pFolder->GetChildren().begin(), pFolder->GetChildren().end());
    }
    // Only entries that still point into the old tree go: a later page of the same id stays.
    std::vector<int32_t> ids;
    for (Core_POSITION pos = m_pages.GetStartPosition(); pos != nullptr;)
    {
        int32_t nId = 0;
        CXmlPage* pPage = nullptr;
        m_pages.GetNextAssoc(pos, nId, pPage);
        if (doomed.count(pPage) != 0)
            ids.push_back(nId);
    }
    // Removal waits until the walk over the map is done, so its positions are not changed
    // mid-walk.
    for (int32_t nId : ids)
        m_pages.Remove(nId);
}

CXmlPage* CNavigation::FindPage(int32_t nId) const
{
    CXmlPage* pPage = nullptr;
    m_pages.Lookup(nId, pPage);
    return pPage;
}

CXmlPage* CNavigation::FindPageByPath(const tstring& path) const
{
    // Each step matches the current page or moves to the first child whose path prefixes the
    // target; the trailing "/" keeps "/5/" from leading to "/50/". "/5/7/" goes from the root to
    // child 5 to child 7.
    CXmlPage* pCurrent = m_pRootFolder;
    while (pCurrent != nullptr)
    {
        if (pCurrent->GetPath() == path)
            return pCurrent;
        CFolderPage* pFolder = dynamic_cast<CFolderPage*>(pCurrent);
        if (pFolder == nullptr)
            return nullptr;
        CXmlPage* pNext = nullptr;
        for (CXmlPage* pChild : pFolder->GetChildren())
        {
            if (path.StartsWith(pChild->GetPath()))
            {
                pNext = pChild;
                break;
            }
        }
        // No prefix child leaves pNext null and ends the loop with null.
        pCurrent = pNext;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CNavigationParser

CNavigationParser::CNavigationParser(Core_CLogStream* log) : XML_CGenericParser<CNavigation>(log)
{
    RegisterRootTag(u"navigation", TAG_NAVIGATION);
    RegisterChildTag(TAG_NAVIGATION, u"folderpage", TAG_FOLDERPAGE);
    RegisterChildTag(TAG_FOLDERPAGE, u"folderpage", TAG_FOLDERPAGE);
    RegisterChildTag(TAG_FOLDERPAGE, u"tagpage", TAG_TAGPAGE);
    RegisterChildTag(TAG_FOLDERPAGE, u"alarmpage", TAG_ALARMPAGE);
    RegisterChildTag(TAG_FOLDERPAGE, u"reportpage", TAG_REPORTPAGE);
    RegisterChildTag(TAG_FOLDERPAGE, u"logpage", TAG_LOGPAGE);
    RegisterChildTag(TAG_FOLDERPAGE, u"histdatapage", TAG_HISTDATAPAGE);
}

XML_CGenericItem* CNavigationParser::CreateItem(int tagId)
{
    switch (tagId)
    {
    case TAG_NAVIGATION:
        // Remembered so that pages created afterwards enter their ids into this navigation's map.
        m_pNavigation = new CNavigation;
        return m_pNavigation;
    case TAG_FOLDERPAGE:
        return new CFolderPage(m_pNavigation);
    case TAG_TAGPAGE:
        return new CTagsPage(m_pNavigation);
    case TAG_ALARMPAGE:
        return new CAlarmsPage(m_pNavigation);
    case TAG_REPORTPAGE:
        return new CReportsPage(m_pNavigation);
    case TAG_LOGPAGE:
        return new CLogsPage(m_pNavigation);
    case TAG_HISTDATAPAGE:
        return new CHistDataPage(m_pNavigation);
    default:
        return nullptr;
    }
}

} // namespace GUI
