#pragma once
// The navigation document ("/navigation"): the device's menu as a tree of pages. Inner nodes
// are folder pages; leaves open a display and carry its settings. The navigation owns its root
// folder, each folder owns its children, and the page map only points into the tree: a page
// leaves the map when the tree drops it. Used on the user-interface thread only.
//
// Values the document leaves out have defaults: ids and the cache id -1, counts 0, flags as
// listed per class.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CNavigation;
class CFolderPage;

// Page types: the display type that shows a page.
enum : int32_t
{
    XMLPAGE_TYPE_NONE = 0,
    XMLPAGE_TYPE_FOLDER = 4,
    XMLPAGE_TYPE_TAGS = 5,
    XMLPAGE_TYPE_ALARMS = 6,
    XMLPAGE_TYPE_REPORTS = 8,
    XMLPAGE_TYPE_LOGS = 9,
    XMLPAGE_TYPE_HISTDATA = 11,
};

// Time stamp mask of the list pages when the document gives none.
inline constexpr const char16_t* XMLPAGE_DEFAULT_TIMESTAMPFORMAT = u"dd/mm/yy hh:mm:ss";

class CXmlPage : public XML_CGenericItem
{
public:
    // pNavigation: the document the page belongs to (may be null outside a parse).
    explicit CXmlPage(CNavigation* pNavigation) : m_pNavigation(pNavigation) {}

    // Reads "id", "name", "text", "location" and "image".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    // The page that opens when this one is chosen: a leaf gives itself; see CFolderPage.
    virtual const CXmlPage* GetDisplayedPage() const { return this; }
    virtual int32_t GetPageType() const { return XMLPAGE_TYPE_NONE; }
    // The location (text) of the top-most folder that opens this very page, else the page's own.
    virtual tstring GetEffectiveLocation() const;
    virtual tstring GetEffectiveText() const;

    void SetParent(CFolderPage* pParent) { m_pParent = pParent; }
    CFolderPage* GetParent() const { return m_pParent; }
    // The nearest ancestor folder with at least two children; null when there is none.
    CFolderPage* GetVisibleParent() const;
    // "/" for a page without parent, else the parent's path, the id and "/" ("/5/7/").
    tstring GetPath() const;
    CNavigation* GetNavigation() const { return m_pNavigation; }

    int32_t m_nId = -1;
    tstring m_sName;
    tstring m_sImage;
    tstring m_sLocation;
    tstring m_sText;

protected:
    CFolderPage* m_pParent = nullptr;
    CNavigation* m_pNavigation;
};

class CFolderPage : public CXmlPage
{
public:
    explicit CFolderPage(CNavigation* pNavigation) : CXmlPage(pNavigation) {}
    ~CFolderPage() override;
    CFolderPage(const CFolderPage&) = delete;
    CFolderPage& operator=(const CFolderPage&) = delete;

    // Takes a page, except a folder without children (deleted like any non-page); the page is
    // appended and entered in the navigation's page map.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    // The root folder gives itself; a folder without children null; a folder with one child
    // that child's displayed page; a folder with several children itself.
    const CXmlPage* GetDisplayedPage() const override;
    int32_t GetPageType() const override { return XMLPAGE_TYPE_FOLDER; }

    const std::vector<CXmlPage*>& GetChildren() const { return m_children; }

private:
    std::vector<CXmlPage*> m_children; // owned, in document order
};

class CTagsPage : public CXmlPage
{
public:
    // Largest uimode room a page may ask for through "count"; beyond it a device's number
    // would size an allocation.
    static constexpr uint32_t MAX_UIMODES = 4096;

    explicit CTagsPage(CNavigation* pNavigation) : CXmlPage(pNavigation), m_groupTexts(4) {}

    // The page attributes, "tags", "units", "formats", "uimodes", "count", "shorttexts" and
    // every "group<N>" header text.
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    int32_t GetPageType() const override { return XMLPAGE_TYPE_TAGS; }

    // The mode of the tag at a list position; 0 (normal) for a position without a stored
    // value, so positions beyond the room are never read from the array.
    int32_t GetUiMode(uint32_t nPosition) const;
    // The header text shown before a position; false when there is none.
    bool GetGroupText(int32_t nPosition, tstring& text) const { return m_groupTexts.Lookup(nPosition, text); }

    tstring m_sTags;
    tstring m_sUnits;
    tstring m_sFormats;
    tstring m_sUiModes;
    int32_t m_nCount = 0; // as given; 0 when absent
    std::unique_ptr<int32_t[]> m_pUiModes;
    uint32_t m_nUiModeRoom = 0;  // values the array holds room for
    uint32_t m_nUiModeCount = 0; // values of the list, also those beyond the room
    bool m_bShortTexts = false;
    Core_CMap<int32_t, tstring> m_groupTexts;
};

class CAlarmsPage : public CXmlPage
{
public:
    explicit CAlarmsPage(CNavigation* pNavigation) : CXmlPage(pNavigation) {}
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    int32_t GetPageType() const override { return XMLPAGE_TYPE_ALARMS; }

    tstring m_sFilter;
    tstring m_sSortOrder;
    bool m_bTimestamp = true;
    tstring m_sTimestampFormat = XMLPAGE_DEFAULT_TIMESTAMPFORMAT;
};

class CReportsPage : public CXmlPage
{
public:
    explicit CReportsPage(CNavigation* pNavigation) : CXmlPage(pNavigation) {}
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    int32_t GetPageType() const override { return XMLPAGE_TYPE_REPORTS; }

    tstring m_sType;
    bool m_bTimestamp = true;
    tstring m_sTimestampFormat = XMLPAGE_DEFAULT_TIMESTAMPFORMAT;
};

class CLogsPage : public CXmlPage
{
public:
    explicit CLogsPage(CNavigation* pNavigation) : CXmlPage(pNavigation) {}
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    int32_t GetPageType() const override { return XMLPAGE_TYPE_LOGS; }

    tstring m_sFilter;
    bool m_bTimestamp = true;
    tstring m_sTimestampFormat = XMLPAGE_DEFAULT_TIMESTAMPFORMAT;
};

class CHistDataPage : public CXmlPage
{
public:
    explicit CHistDataPage(CNavigation* pNavigation) : CXmlPage(pNavigation) {}
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    int32_t GetPageType() const override { return XMLPAGE_TYPE_HISTDATA; }

    tstring m_sArchive;
    tstring m_sTimestampFormat = XMLPAGE_DEFAULT_TIMESTAMPFORMAT;
    bool m_bShortTexts = false;
};

class CNavigation : public XML_CGenericItem
{
public:
    typedef Core_CMap<int32_t, CXmlPage*> PageMap;

    CNavigation() : m_pages(4) {}
    ~CNavigation() override;
    CNavigation(const CNavigation&) = delete;
    CNavigation& operator=(const CNavigation&) = delete;

    // Reads "cacheid".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // A folder page becomes the root folder and enters the page map; a previous root is
    // deleted together with its pages' map entries. Any other child is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;

    // The page of an id, or null.
    CXmlPage* FindPage(int32_t nId) const;
    // Inserts or replaces; the page stays owned by the tree.
    void AddPage(int32_t nId, CXmlPage* pPage) { m_pages.Set(nId, pPage); }
    // The page whose path equals the given one (case-sensitive), walking down from the root
    // folder through the children whose paths are prefixes of it; null when none matches.
    CXmlPage* FindPageByPath(const tstring& path) const;

    CFolderPage* GetRootFolder() const { return m_pRootFolder; }
    int32_t GetCacheId() const { return m_nCacheId; }
    const PageMap& GetPages() const { return m_pages; }

private:
    void ForgetPagesOf(const CXmlPage* pTop);

    int32_t m_nCacheId = -1;
    CFolderPage* m_pRootFolder = nullptr; // owned
    PageMap m_pages;                      // not owning
};

// Root "navigation"; "folderpage" under it and under itself; the leaf pages under a folder.
class CNavigationParser : public XML_CGenericParser<CNavigation>
{
public:
    enum
    {
        TAG_NAVIGATION = 0,
        TAG_FOLDERPAGE = 1,
        TAG_TAGPAGE = 2,
        TAG_ALARMPAGE = 3,
        TAG_REPORTPAGE = 4,
        TAG_LOGPAGE = 5,
        TAG_HISTDATAPAGE = 6,
    };

    // log may be null.
    explicit CNavigationParser(Core_CLogStream* log);
    // The navigation for the root id (remembered for the pages that follow), a page for a page
    // id; null otherwise.
    XML_CGenericItem* CreateItem(int tagId) override;

private:
    CNavigation* m_pNavigation = nullptr; // the document being built; not owned
};

} // namespace GUI
