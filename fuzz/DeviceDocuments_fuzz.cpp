// Feeds arbitrary bytes to every device-document parser: the first byte picks the document
// kind, the rest is the body as a device would send it. Every document that parses is then
// walked the way the controller and the displays use it (page tree, paths, modes, unit
// children, device questions), so a document that parses into something unusable shows too.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/Stream.h"
#include "gui/model/Alarms.h"
#include "gui/model/Dashboard.h"
#include "gui/model/DeviceInfo.h"
#include "gui/model/Framework.h"
#include "gui/model/HistData.h"
#include "gui/model/Logs.h"
#include "gui/model/Navigation.h"
#include "gui/model/NumberList.h"
#include "gui/model/Reports.h"
#include "gui/model/Tags.h"
#include "gui/model/Units.h"
#include "gui/model/User.h"

namespace
{
enum
{
    KIND_FRAMEWORK,
    KIND_UNITS,
    KIND_NAVIGATION,
    KIND_DASHBOARD,
    KIND_USER,
    KIND_TAGS,
    KIND_TAGS_SHORT,
    KIND_ALARMS,
    KIND_LOGS,
    KIND_ARCHIVE,
    KIND_REPORTS,
    KIND_DEVICEINFO,
    KIND_COUNT
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Keeps the formatting of every log entry running without storing anything.
Core_CLogStream g_log;

template <class P> auto Parse(P& parser, Core_CMemStream& stream)
{
    using T = std::remove_pointer_t<decltype(parser.ParseStream(&stream))>;
    return std::unique_ptr<T>(parser.ParseStream(&stream));
}

// Pages whose path is also looked up from the root, in walk order: 1, 2, 4, 8, ... A lookup
// costs a path per sibling on the way down, so one per page would make the walk quadratic in
// the page count (a 20,000-page document would time out here, not in the program, which looks
// up one path at a time); the doubling steps still reach deep and late pages of any document.
bool IsLookedUp(uint32_t nIndex)
{
    return (nIndex & (nIndex - 1)) == 0;
}

void WalkPage(const GUI::CNavigation& navigation, const GUI::CXmlPage* pPage, const tstring& parentPath,
              uint32_t& nIndex)
{
    const tstring path = pPage->GetPath();
    // Every path is its parent's path and its own id: checked for each page at no cost.
    if (pPage->GetParent() != nullptr)
    {
        tstring expected(parentPath);
        expected.AppendLong(pPage->m_nId);
        expected += u'/';
        Check(path == expected);
    }
    // Sibling folders of one id make a path ambiguous, and the walk down follows the first of
    // them; whatever it finds must still carry the path asked for.
    if (IsLookedUp(++nIndex))
    {
        const GUI::CXmlPage* pFound = navigation.FindPageByPath(path);
        Check(pFound == nullptr || pFound->GetPath() == path);
    }
    pPage->GetDisplayedPage();
    pPage->GetEffectiveLocation();
    pPage->GetEffectiveText();
    pPage->GetVisibleParent();
    if (const auto* pTags = dynamic_cast<const GUI::CTagsPage*>(pPage))
    {
        for (uint32_t i = 0; i < pTags->m_nUiModeCount && i < 2 * GUI::CTagsPage::MAX_UIMODES; ++i)
            pTags->GetUiMode(i);
        int32_t ids[512];
        uint32_t nIds = 0;
        ParseNumberList(pTags->m_sTags.c_str(), ids, 512, nIds, u',', u'-', NUMBERLIST_TRIM_SET);
    }
    if (const auto* pFolder = dynamic_cast<const GUI::CFolderPage*>(pPage))
    {
        for (const GUI::CXmlPage* pChild : pFolder->GetChildren())
        {
            Check(pChild->GetParent() == pFolder);
            WalkPage(navigation, pChild, path, nIndex);
        }
    }
}

void WalkNavigation(const GUI::CNavigation& navigation)
{
    uint32_t nIndex = 0;
    if (navigation.GetRootFolder() != nullptr)
        WalkPage(navigation, navigation.GetRootFolder(), tstring(), nIndex);
    // Every page the map names must still be part of the tree.
    for (Core_POSITION pos = navigation.GetPages().GetStartPosition(); pos != nullptr;)
    {
        GUI::CXmlPage* pPage = nullptr;
        navigation.GetPages().GetNext(pos, pPage);
        const GUI::CXmlPage* pTop = pPage;
        while (pTop->GetParent() != nullptr)
            pTop = pTop->GetParent();
        Check(pTop == navigation.GetRootFolder());
    }
}

void WalkUnits(const GUI::CUnits& units)
{
    GUI::CUnits::Map map = units.GetMap();
    for (Core_POSITION pos = map.GetStartPosition(); pos != nullptr;)
    {
        const GUI::CUnit* pUnit = nullptr;
        map.GetNext(pos, pUnit);
        GUI::GetUnitKind(static_cast<uint32_t>(pUnit->m_nId));
        for (const GUI::CUnit* pChild : pUnit->GetChildren())
            Check(pChild != pUnit && units.Find(pChild->m_nId) == pChild);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const int kind = data[0] % KIND_COUNT;
    Core_CMemStream stream;
    if (size > 1)
        stream.Write(data + 1, static_cast<uint32_t>(size - 1));

    switch (kind)
    {
    case KIND_FRAMEWORK: {
        GUI::CFrameworkParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_UNITS: {
        GUI::CUnitsParser parser(&g_log);
        if (auto p = Parse(parser, stream))
            WalkUnits(*p);
        break;
    }
    case KIND_NAVIGATION: {
        GUI::CNavigationParser parser(&g_log);
        if (auto p = Parse(parser, stream))
            WalkNavigation(*p);
        break;
    }
    case KIND_DASHBOARD: {
        GUI::CDashboardParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_USER: {
        GUI::CUserParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_TAGS:
    case KIND_TAGS_SHORT: {
        GUI::CTagsParser parser(&g_log, kind == KIND_TAGS_SHORT);
        Parse(parser, stream);
        break;
    }
    case KIND_ALARMS: {
        GUI::CAlarmsParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_LOGS: {
        GUI::CLogsParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_ARCHIVE: {
        GUI::CHistDataParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_REPORTS: {
        GUI::CReportsParser parser(&g_log);
        Parse(parser, stream);
        break;
    }
    case KIND_DEVICEINFO: {
        GUI::CDeviceInfoParser parser;
        if (auto p = Parse(parser, stream))
        {
            Check(p->IsValid());
            p->IsMainModule();
            p->IsPanel();
            Check(p->GetDeviceName() != nullptr);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
