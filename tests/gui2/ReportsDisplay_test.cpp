// The reports display in the whole program against the simulator: the page it asks for, paging
// by report position both ways and to both ends, the cache on the held clock, the newest check
// that finds a new report (made through the simulator's control path), the jump to the newest
// page and its bound on a device that answers short pages, late answers, and failed answers.
//
// The simulator's "daily" report page (/50/51/) holds 21 daily reports, more than two screens.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "core/CombiningMarks.h"
#include "core/StrFunc.h"
#include "core/TestCaseName.h"
#include "gui/model/Navigation.h"
#include "gui/model/Reports.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/ReportDisplay.h"
#include "gui2/ReportsDisplay.h"
#include "gui2/TextDraw.h"

namespace
{

using GUI2::CElement;
using GUI2::CReportsDisplay;

// The positions of a shown page.
struct SPositions
{
    tstring m_sOldest, m_sLatest, m_sFirst, m_sLast;
};

class ReportsDisplayTest : public ::testing::Test
{
protected:
    ReportsDisplayTest() = default;
    explicit ReportsDisplayTest(DevSim_SOptions options) : m_program(std::move(options)) {}
    // Starts on the daily reports page; through the peer when one was made.
    bool StartOnDaily() { return m_program.StartOn(REPORTS_DAILY); }
    // The program talks to the device through the peer (before a start).
    Test_CDevicePeer& UsePeer()
    {
        m_pPeer = std::make_unique<Test_CDevicePeer>(m_program.Sim());
        EXPECT_TRUE(m_pPeer->Start());
        EXPECT_TRUE(m_program.SetDevicePort(m_pPeer->Port()));
        return *m_pPeer;
    }
    CReportsDisplay* Display()
    {
        for (CElement* p = m_program.FindVisible(u"view.items"); p; p = p->GetParent())
            if (CReportsDisplay* pDisplay = dynamic_cast<CReportsDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    const GUI::CReports* Shown()
    {
        CReportsDisplay* pDisplay = Display();
        return pDisplay ? pDisplay->GetReports() : nullptr;
    }
    SPositions Positions()
    {
        const GUI::CReports* p = Shown();
        EXPECT_NE(p, nullptr);
        return p ? SPositions{p->m_sOldest, p->m_sLatest, p->m_sFirst, p->m_sLast} : SPositions();
    }
    // The texts of the shown rows, top down.
    std::vector<std::string> RowTexts()
    {
        std::vector<std::string> texts;
        CReportsDisplay* pDisplay = Display();
        for (CElement* pElement : Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr))
        {
            CElement* pText = pElement ? pElement->FindByName(u"view.item.text") : nullptr;
            texts.push_back(pText ? pText->GetText().ToUTF8() : std::string("<none>"));
        }
        return texts;
    }
    // A press on the row at that place of the page.
    bool ClickRow(uint32_t nIndex)
    {
        CReportsDisplay* pDisplay = Display();
        GUI2::CItemView* pView = pDisplay ? pDisplay->GetItemView() : nullptr;
        CElement* pRow = nullptr;
        if (!pView || !pView->GetPageEntry(pView->GetCurrentPage(), nIndex, nullptr, &pRow) || !pRow)
            return false;
        const GUI2::RECT rc = pRow->GetRect();
        return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    std::string State(const char16_t* pszName)
    {
        CElement* p = Display() ? Display()->FindByName(pszName) : nullptr;
        return p ? p->GetSelectedState().ToUTF8() : std::string("<none>");
    }
    // "start previous next end" states, each "n" (normal) or "d" (disabled).
    std::string PagingStates()
    {
        std::string s;
        for (const char16_t* psz : {u"page.start", u"page.previous", u"page.next", u"page.end"})
            s += State(psz) == "normal" ? "n" : (State(psz) == "disabled" ? "d" : "?");
        return s;
    }
    std::vector<DevSim_SRecord> PageRequests()
    {
        std::vector<DevSim_SRecord> pages;
        for (const DevSim_SRecord& record : m_program.Requests("/reports"))
            if (Value(record, "count") != "0")
                pages.push_back(record);
        return pages;
    }
    size_t CheckCount()
    {
        return m_program.Requests("/reports").size() - PageRequests().size();
    }
    static std::string Value(const DevSim_SRecord& record, const std::string& sKey)
    {
        for (const DevSim_SQueryItem& item : record.m_items)
            if (item.m_sKey == sKey)
                return item.m_sValue;
        return "<absent>";
    }
    std::string Parameter() { return m_program.View().GetLocationParameter().ToUTF8(); }
    // The simulator's control path, as a tool would call it.
    void Control(const std::string& sPath)
    {
        DevSim_SRequest request;
        request.m_sMethod = "GET";
        request.m_sPath = sPath;
        request.m_sTarget = sPath;
        request.m_sRemote = "127.0.0.1";
        DevSim_SResponse response;
        m_program.Sim().Handle(request, response);
        EXPECT_EQ(response.m_nStatus, 200) << sPath;
    }
    void Back()
    {
        m_program.View().GoBack();
        ASSERT_TRUE(m_program.Settle());
    }

    Test_CLiveProgram m_program;
    std::unique_ptr<Test_CDevicePeer> m_pPeer;
};

// ---- The location parameter ----

TEST(ReportsPageParameter, SplitsDirectionAndPosition)
{
    struct SCase
    {
        const char16_t* m_pszParameter;
        bool m_bParsed;
        bool m_bBefore;
        const char16_t* m_pszSkip;
        bool m_bKeep;
    } cases[] = {
        {u"1|1012", true, true, u"1012", false},  {u"0|1012", true, false, u"1012", false},
        {u"2|1012", true, true, u"1012", true},   {u"3|1012", true, false, u"1012", true},
        {u"0|", false, true, u"now", false},      {u"1|", false, true, u"now", false},
        {u"", false, true, u"now", false},        {u"4|1012", false, true, u"now", false},
        {u"01|7", false, true, u"now", false},    {u"0|a|b", true, false, u"a|b", false},
        {u"1|now", true, true, u"now", false},    {u"/|7", false, true, u"now", false},
    };
    for (const SCase& c : cases)
    {
        bool bBefore = false;
        bool bKeep = true;
        tstring sSkip;
        EXPECT_EQ(CReportsDisplay::ParsePageParameter(c.m_pszParameter, bBefore, sSkip, &bKeep), c.m_bParsed)
            << tstring(c.m_pszParameter).ToUTF8();
        EXPECT_EQ(bBefore, c.m_bBefore) << tstring(c.m_pszParameter).ToUTF8();
        EXPECT_EQ(sSkip, tstring(c.m_pszSkip)) << tstring(c.m_pszParameter).ToUTF8();
        EXPECT_EQ(bKeep, c.m_bKeep) << tstring(c.m_pszParameter).ToUTF8();
    }
}

TEST(ReportLocationName, JoinsAndSplitsAtTheFirstAmpersand)
{
    const tstring sName = GUI2::CReportDisplay::MakeLocationName(u"14/12/2026 06:00", u"2:batch & co.xml");
    EXPECT_EQ(sName, tstring(u"14/12/2026 06:00&2:batch & co.xml"));
    tstring sTitle, sReport;
    EXPECT_TRUE(GUI2::CReportDisplay::ParseLocationName(sName, sTitle, sReport));
    EXPECT_EQ(sTitle, tstring(u"14/12/2026 06:00"));
    EXPECT_EQ(sReport, tstring(u"2:batch & co.xml"));
    sTitle = u"x";
    EXPECT_FALSE(GUI2::CReportDisplay::ParseLocationName(u"no ampersand", sTitle, sReport));
    EXPECT_TRUE(sTitle.IsEmpty());
    EXPECT_TRUE(sReport.IsEmpty());
}

// ---- Pages ----

TEST_F(ReportsDisplayTest, FirstShowAsksForTheNewestScreenful)
{
    ASSERT_TRUE(StartOnDaily());
    CReportsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const std::vector<DevSim_SRecord> pages = PageRequests();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Value(pages[0], "filter"), "daily");
    EXPECT_EQ(Value(pages[0], "skip"), "now");
    EXPECT_EQ(Value(pages[0], "before"), "1");
    EXPECT_EQ(Value(pages[0], "count"), std::to_string(pDisplay->ItemsPerPage()));
    const GUI::CXmlPage* pPage = m_program.View().GetCurrentPage();
    ASSERT_TRUE(pPage && pPage->GetPageType() == GUI::XMLPAGE_TYPE_REPORTS);
    EXPECT_EQ(Value(pages[0], "datetimeformat"),
              static_cast<const GUI::CReportsPage*>(pPage)->m_sTimestampFormat.ToUTF8());
    EXPECT_GE(pDisplay->ItemsPerPage(), 5);

    const GUI::CReports* pReports = Shown();
    ASSERT_NE(pReports, nullptr);
    EXPECT_EQ(pReports->m_sLast, pReports->m_sLatest);
    const std::vector<std::string> rows = RowTexts();
    ASSERT_EQ(rows.size(), static_cast<size_t>(pDisplay->ItemsPerPage()));
    EXPECT_EQ(rows[0], "Daily report 14/06/2026");
    EXPECT_EQ(rows[1], "Daily report 13/06/2026");
    EXPECT_EQ(PagingStates(), "ddnn");
    EXPECT_EQ(m_program.TextOf(u"page.range"),
              pReports->m_sFirst.ToUTF8() + "\r\n-\r\n" + pReports->m_sLast.ToUTF8());
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    // Time stamps: the page shows them; date and time apart.
    EXPECT_EQ(m_program.TextOf(u"view.item.date.text"), "14/06/2026");
}

// The reports list's range of three lines (first position, "-", last) is the display's own: the
// location bar has room for one line of a page indicator and shrank it to a few pixels.
class ReportsRangeTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>>
{
};

TEST_P(ReportsRangeTest, TheDatedRangeStaysInTheDisplaysOwnIndicator)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.StartOn(REPORTS_DAILY, GetParam().first, GetParam().second));
    const std::string sRange = program.TextOf(u"page.range");
    ASSERT_NE(sRange.find("\r\n-\r\n"), std::string::npos) << sRange;
    EXPECT_EQ(program.TextOf(u"location.range"), "");
    cairo_surface_destroy(program.Paint());
    CElement* pRange = program.FindVisible(u"page.range");
    ASSERT_NE(pRange, nullptr);
    EXPECT_EQ(pRange->GetTextPart(false)->GetPainted().GetDrawnPixels(), GUI2::PointsToPixels(10));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReportsRangeTest,
                         ::testing::Values(std::make_pair(480, 800), std::make_pair(800, 480),
                                           std::make_pair(1024, 768)),
                         [](const ::testing::TestParamInfo<std::pair<int32_t, int32_t>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST_F(ReportsDisplayTest, PagesByPositionBothWaysAndToBothEnds)
{
    ASSERT_TRUE(StartOnDaily());
    ASSERT_NE(Shown(), nullptr);
    const SPositions newest = Positions();
    const std::string sFirstRow = RowTexts().at(0);

    // Oldest end: the reports after (and at) the oldest position.
    ASSERT_TRUE(m_program.Click(u"page.end"));
    EXPECT_EQ(Parameter(), "0|" + newest.m_sOldest.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "skip"), newest.m_sOldest.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "before"), "0");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sFirst, Shown()->m_sOldest);
    EXPECT_EQ(RowTexts().back(), "Daily report 25/05/2026");
    EXPECT_EQ(PagingStates(), "nndd");

    // Newer: the reports after the page's last position (the device's answer holds the report
    // at it too, which the oldest page showed: it is left out).
    const SPositions oldest = Positions();
    const std::string sOldestTop = RowTexts().at(0);
    ASSERT_TRUE(m_program.Click(u"page.previous"));
    EXPECT_EQ(Parameter(), "0|" + oldest.m_sLast.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "skip"), oldest.m_sLast.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "before"), "0");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sFirst, oldest.m_sLast);
    EXPECT_NE(RowTexts().back(), sOldestTop);

    // Two screens hold the 21 reports: that page reaches the newest end.
    EXPECT_EQ(Shown()->m_sLast, Shown()->m_sLatest);
    EXPECT_EQ(PagingStates(), "ddnn");

    // Older: the reports before and at the page's first position, whose report this page left
    // out.
    const SPositions newer = Positions();
    ASSERT_TRUE(m_program.Click(u"page.next"));
    EXPECT_EQ(Parameter(), "2|" + newer.m_sFirst.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "skip"), newer.m_sFirst.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "before"), "1");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sLast, newer.m_sFirst);
    EXPECT_EQ(RowTexts().at(0), sOldestTop);
    EXPECT_EQ(PagingStates(), "nndd");

    // Newest end: the reports before (and at) the latest position.
    ASSERT_TRUE(m_program.Click(u"page.start"));
    EXPECT_EQ(Parameter(), "1|" + newest.m_sLatest.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "skip"), newest.m_sLatest.ToUTF8());
    EXPECT_EQ(m_program.LastQueryValue("/reports", "before"), "1");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sLast, Shown()->m_sLatest);
    EXPECT_EQ(RowTexts().at(0), sFirstRow);
    EXPECT_EQ(PagingStates(), "ddnn");
    EXPECT_EQ(PageRequests().size(), 5u);
}

TEST_F(ReportsDisplayTest, PagesComeFromTheCacheForTenMinutes)
{
    ASSERT_TRUE(StartOnDaily());
    ASSERT_TRUE(m_program.Click(u"page.next"));
    const size_t nPages = PageRequests().size();
    ASSERT_EQ(nPages, 2u);
    EXPECT_EQ(Display()->GetCacheCount(), 2u);

    // Back to the newest page and forward again: both from the cache.
    Back();
    EXPECT_EQ(Parameter(), "");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sLast, Shown()->m_sLatest);
    m_program.View().GoForward();
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(PageRequests().size(), nPages);
    ASSERT_NE(Shown(), nullptr);

    // At 600 s a page is still used; past it the device is asked again.
    m_program.App().m_nNow += 600000 - 1000;
    Back();
    EXPECT_EQ(PageRequests().size(), nPages);
    m_program.App().m_nNow += 2000;
    m_program.View().GoForward();
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(PageRequests().size(), nPages + 1);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Parameter(), "1|" + Value(PageRequests().back(), "skip"));
}

TEST_F(ReportsDisplayTest, AnotherReportPageEmptiesTheCache)
{
    ASSERT_TRUE(StartOnDaily());
    ASSERT_TRUE(m_program.Click(u"page.next"));
    EXPECT_EQ(Display()->GetCacheCount(), 2u);
    ASSERT_TRUE(m_program.GoToPath(u"/50/52/"));
    EXPECT_EQ(Display()->GetCacheCount(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/reports", "filter"), "TYPE=batch;TYPE2=monthly");
    // This page shows no time stamps.
    EXPECT_EQ(m_program.FindVisible(u"view.item.datetime"), nullptr);
    EXPECT_EQ(RowTexts().at(0), "Batch report 10/06/2026");
}

// ---- Each report once ----

// Paging older from the newest page to the oldest and newer back again, on a device whose page
// bounds include the report at the position and on one whose bounds do not: the older walk
// shows every report once, in order; the newer walk shows each report once until the newest
// page, which is the full newest screenful.
class ReportsBounds : public ReportsDisplayTest, public ::testing::WithParamInterface<bool>
{
protected:
    ReportsBounds() : ReportsDisplayTest(Options(GetParam())) {}
    static DevSim_SOptions Options(bool bInclusive)
    {
        DevSim_SOptions options;
        options.m_device.m_nFixedTime = Test_SIMULATOR_TIME;
        options.m_device.m_bReportBoundsInclusive = bInclusive;
        return options;
    }
};

TEST_P(ReportsBounds, EachReportIsShownOnce)
{
    ASSERT_TRUE(StartOnDaily());
    std::vector<std::string> older = RowTexts();
    for (int i = 0; i < 30 && PagingStates().substr(2) == "nn"; ++i)
    {
        ASSERT_TRUE(m_program.Click(u"page.next"));
        const std::vector<std::string> rows = RowTexts();
        ASSERT_FALSE(rows.empty());
        older.insert(older.end(), rows.begin(), rows.end());
    }
    std::vector<std::string> expected;
    for (int nDay = 14; nDay >= 1; --nDay)
        expected.push_back("Daily report " + std::string(nDay < 10 ? "0" : "") + std::to_string(nDay) + "/06/2026");
    for (int nDay = 31; nDay >= 25; --nDay)
        expected.push_back("Daily report " + std::to_string(nDay) + "/05/2026");
    EXPECT_EQ(older, expected);

    // Newer again: the pages join without a report twice, up to the newest page.
    std::vector<std::string> page = RowTexts();
    std::vector<std::string> newer(page.rbegin(), page.rend());
    for (int i = 0; i < 30 && PagingStates().substr(0, 2) == "nn"; ++i)
    {
        ASSERT_TRUE(m_program.Click(u"page.previous"));
        page = RowTexts();
        ASSERT_FALSE(page.empty());
        if (PagingStates().substr(0, 2) == "dd")
            break;
        newer.insert(newer.end(), page.rbegin(), page.rend());
    }
    // The newest page: the newest screenful, joined to what was seen below it.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front(), expected.front());
    const std::vector<std::string> oldestFirst(expected.rbegin(), expected.rend());
    ASSERT_LE(newer.size(), oldestFirst.size());
    EXPECT_EQ(newer, std::vector<std::string>(oldestFirst.begin(), oldestFirst.begin() + newer.size()));
    EXPECT_NE(std::find(page.begin(), page.end(), newer.empty() ? std::string() : expected[expected.size() - newer.size() - 1]),
              page.end());
}

INSTANTIATE_TEST_SUITE_P(Device, ReportsBounds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Inclusive" : "Exclusive");
                         });

// ---- The newest check ----

TEST_F(ReportsDisplayTest, NewestCheckFindsANewReportAndJumpsOnce)
{
    ASSERT_TRUE(StartOnDaily());
    const SPositions before = Positions();
    const int nHistory = m_program.View().GetHistory().GetCount();

    // Every ten seconds, while the newest page is shown: the positions only.
    ASSERT_TRUE(m_program.Tick(20));
    ASSERT_EQ(CheckCount(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/reports", "skip"), "now");
    EXPECT_EQ(m_program.LastQueryValue("/reports", "before"), "<absent>");
    EXPECT_EQ(PageRequests().size(), 1u);
    EXPECT_EQ(Parameter(), "");

    // A new report: the next check jumps to the newest page, which shows it first.
    Control("/_sim/report");
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(CheckCount(), 2u);
    ASSERT_EQ(PageRequests().size(), 2u);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_NE(Shown()->m_sLatest, before.m_sLatest);
    EXPECT_EQ(Parameter(), "1|" + Shown()->m_sLatest.ToUTF8());
    EXPECT_EQ(Shown()->m_sLast, Shown()->m_sLatest);
    EXPECT_EQ(RowTexts().at(0), "Daily report 15/06/2026");
    EXPECT_EQ(m_program.View().GetHistory().GetCount(), nHistory + 1);

    // The same latest position again changes nothing.
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(CheckCount(), 3u);
    EXPECT_EQ(PageRequests().size(), 2u);
    EXPECT_EQ(m_program.View().GetHistory().GetCount(), nHistory + 1);
}

TEST_F(ReportsDisplayTest, OlderPagesAreNotChecked)
{
    ASSERT_TRUE(StartOnDaily());
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_TRUE(m_program.Tick(60));
    EXPECT_EQ(CheckCount(), 0u);
    EXPECT_EQ(PageRequests().size(), 2u);
}

// A device that answers fewer reports than asked: every newest page is short. The display asks
// once more from the latest position and then shows what it got.
TEST_F(ReportsDisplayTest, AShortNewestPageIsAskedAgainOnlyOnce)
{
    UsePeer().SetQueryRewrite("/reports", [](std::string& sQuery) {
        const std::string sCount = Test_QueryValue(sQuery, "count");
        if (!sCount.empty() && std::stoi(sCount) > 3)
            sQuery = Test_SetQueryValue(sQuery, "count", "3");
    });
    ASSERT_TRUE(StartOnDaily());
    const std::vector<DevSim_SRecord> pages = PageRequests();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Value(pages[0], "skip"), "now");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Value(pages[1], "skip"), Shown()->m_sLatest.ToUTF8());
    EXPECT_EQ(Value(pages[1], "before"), "1");
    EXPECT_EQ(Parameter(), "1|" + Shown()->m_sLatest.ToUTF8());
    EXPECT_EQ(RowTexts().size(), 3u);
    EXPECT_EQ(PagingStates(), "ddnn");

    // Checks and newer pages do not start it again.
    ASSERT_TRUE(m_program.Tick(40));
    EXPECT_EQ(PageRequests().size(), 2u);
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_TRUE(m_program.Click(u"page.previous"));
    EXPECT_EQ(PageRequests().size(), 4u);
    EXPECT_EQ(Shown()->m_sLast, Shown()->m_sLatest);

    // A new report is a new latest position: one jump for it.
    Control("/_sim/report");
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(PageRequests().size(), 5u);
    EXPECT_EQ(RowTexts().at(0), "Daily report 15/06/2026");
}

// ---- Answers ----

// A page asked for a position the operator has already left: kept, never shown under the
// location that is current when it arrives.
TEST_F(ReportsDisplayTest, ALateAnswerIsNotShownUnderAnotherPosition)
{
    ASSERT_TRUE(StartOnDaily());
    const SPositions newest = Positions();
    GUI2::CAppView& view = m_program.View();
    // The older page is shown and asked for; the operator is back before its answer comes.
    view.NavigateSibling(view.GetLocationType(), view.GetLocationName(), u"1|" + newest.m_sFirst, true);
    view.UpdateDisplay();
    view.GoBack();
    view.UpdateDisplay();
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(PageRequests().size(), 2u);
    EXPECT_EQ(Parameter(), "");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sLast, newest.m_sLast);
    EXPECT_EQ(PagingStates(), "ddnn");

    // Kept for when the operator goes there.
    view.GoForward();
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(PageRequests().size(), 2u);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->m_sLast, newest.m_sFirst);
}

struct SFailedAnswer
{
    const char* m_pszFault;
    const char* m_pszMessage;
};
// The case as gtest and ctest name it.
void PrintTo(const SFailedAnswer& c, std::ostream* pOut)
{
    *pOut << c.m_pszFault;
}

class ReportsFailedAnswer : public ReportsDisplayTest, public ::testing::WithParamInterface<SFailedAnswer>
{
};

// Neither a failed answer (whatever its body) nor garbage reaches the rows; the message names
// the device's reason, and the next due tick asks again.
TEST_P(ReportsFailedAnswer, ShowsTheReasonAndKeepsNoData)
{
    ASSERT_TRUE(m_program.SetFault(GetParam().m_pszFault));
    ASSERT_TRUE(StartOnDaily());
    ASSERT_NE(Display(), nullptr);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_TRUE(RowTexts().empty());
    EXPECT_EQ(m_program.TextOf(u"view.message"), GetParam().m_pszMessage);
    EXPECT_EQ(PagingStates(), "dddd");

    ASSERT_TRUE(m_program.SetFault("off"));
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(PageRequests().size(), 2u);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_FALSE(RowTexts().empty());
}

const SFailedAnswer g_failedAnswers[] = {
    {"error500:Report store busy@/reports", "Failed to obtain reports.\r\n\r\n(Report store busy)"},
    {"error500doc:Report store busy@/reports", "Failed to obtain reports.\r\n\r\n(Report store busy)"},
    {"garbage@/reports", "Failed to obtain reports.\r\n\r\n(Unable to parse response)"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ReportsFailedAnswer, ::testing::ValuesIn(g_failedAnswers),
                         Test_NamedBy<&SFailedAnswer::m_pszFault>());

TEST_F(ReportsDisplayTest, ADeviceWithoutReportsSaysSo)
{
    UsePeer().SetBodyRewrite("/reports", [](const std::string&, std::string& sBody) {
        sBody = "<?xml version=\"1.0\"?><reports oldest=\"\" latest=\"\" first=\"\" last=\"\" skip=\"now\" "
                "before=\"1\"/>";
    });
    ASSERT_TRUE(StartOnDaily());
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "No reports");
    EXPECT_EQ(PagingStates(), "dddd");
    EXPECT_EQ(m_program.TextOf(u"page.range"), "");
}

// A first position that begins with 1,000 combining accents: the range still shows it (with the
// bounded number of accents), the dash and the last position; the range was cut to its length
// inside the accents. What the display keeps to page by stays whole.
TEST_F(ReportsDisplayTest, TheRangeKeepsWhatFollowsARunOfMarks)
{
    std::string sMarks;
    for (int i = 0; i < 1000; ++i)
        sMarks += "\xCC\x81";
    UsePeer().SetBodyRewrite("/reports", [sMarks](const std::string&, std::string& sBody) {
        const size_t nAt = sBody.find(" first=\"");
        if (nAt != std::string::npos)
            sBody.insert(nAt + 8, sMarks);
    });
    ASSERT_TRUE(StartOnDaily());
    const GUI::CReports* pReports = Shown();
    ASSERT_NE(pReports, nullptr);
    ASSERT_GT(pReports->m_sFirst.size(), 1000u) << "the first position whole, marks and all";
    const std::u16string sExpected = std::u16string(CORE_MAX_MARKS_PER_BASE, u'\u0301') +
                                     pReports->m_sFirst.AsStdString().substr(1000) + u"\r\n-\r\n" +
                                     pReports->m_sLast.AsStdString();
    EXPECT_EQ(m_program.TextOf(u"page.range"), Core_Utf16ToUtf8(sExpected));
}

TEST_F(ReportsDisplayTest, PressingAReportOpensItOnItsFirstPage)
{
    ASSERT_TRUE(StartOnDaily());
    ASSERT_TRUE(ClickRow(0));
    GUI2::CAppView& view = m_program.View();
    EXPECT_EQ(view.GetLocationType(), GUI2::GUI2_DISPLAY_REPORT);
    EXPECT_EQ(view.GetLocationName().ToUTF8(), "14/06/2026 06:00:00&1:daily_20260614.xml");
    EXPECT_EQ(Parameter(), "1");
    EXPECT_EQ(m_program.LastQueryValue("/getreport", "report"), "1:daily_20260614.xml");

    // Back shows the list again from the cache.
    const size_t nPages = PageRequests().size();
    Back();
    EXPECT_EQ(view.GetLocationType(), GUI2::GUI2_DISPLAY_REPORTS);
    EXPECT_EQ(PageRequests().size(), nPages);
    EXPECT_EQ(RowTexts().at(0), "Daily report 14/06/2026");
}

} // namespace
