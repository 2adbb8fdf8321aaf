// The report display in the whole program against the simulator: the fetch of a report
// instance and its cache on the held clock, the answer read on the request queue's reader,
// paging over a three-page report, failed, empty and garbage answers, a late answer for a report
// the operator has left, bitmap names that try to leave the templates folder, the full-screen
// copy, printing with and without the right, a reset (or a device that vanishes) while a report
// is shown, and a report of 39,000 rows being read while requests go out, the display is left
// or the program stops.
//
// Report instances the simulator does not hold come from a peer in front of it.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DevicePeer.h"
#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "core/TestCaseName.h"
#include "core/TestTempDir.h"
#include "core/TestThreads.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/ReportDisplay.h"
#include "gui2/ReportPreview.h"
#include "gui2/ReportsDisplay.h"
#include "gui2/UpdateRegion.h"
#include "report/Instance.h"

namespace
{

using GUI2::CElement;
using GUI2::CReportDisplay;
using GUI2::CReportPreview;

const char16_t* const BATCH = u"/50/52/";
// The newest daily report of the simulator, as the list opens it.
const char* const NEWEST_DAILY = "1:daily_20260614.xml";

class ReportDisplayTest : public ::testing::Test
{
protected:
    ~ReportDisplayTest() override
    {
        if (!m_sConfigDir.empty())
        {
            if (m_bHadConfigHome)
                setenv("XDG_CONFIG_HOME", m_sOldConfigHome.c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            std::error_code ec;
            std::filesystem::remove_all(m_sConfigDir, ec);
        }
    }
    // Starts (with a user when given) on the report page and opens its newest report.
    bool OpenNewest(const char16_t* pszPage = REPORTS_DAILY, const char16_t* pszUser = nullptr,
                    const char16_t* pszPassword = nullptr)
    {
        m_program.SetUser(pszUser, pszPassword);
        return m_program.StartOn(pszPage) && OpenRow(0);
    }
    // A press on the row at that place of the list.
    bool OpenRow(uint32_t nIndex)
    {
        GUI2::CReportsDisplay* pList = nullptr;
        for (CElement* p = m_program.FindVisible(u"view.items"); p && !pList; p = p->GetParent())
            pList = dynamic_cast<GUI2::CReportsDisplay*>(p);
        GUI2::CItemView* pView = pList ? pList->GetItemView() : nullptr;
        CElement* pRow = nullptr;
        if (!pView || !pView->GetPageEntry(pView->GetCurrentPage(), nIndex, nullptr, &pRow) || !pRow)
            return false;
        const GUI2::RECT rc = pRow->GetRect();
        return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    Test_CDevicePeer& UsePeer()
    {
        m_pPeer = std::make_unique<Test_CDevicePeer>(m_program.Sim());
        EXPECT_TRUE(m_pPeer->Start());
        EXPECT_TRUE(m_program.SetDevicePort(m_pPeer->Port()));
        return *m_pPeer;
    }
    // Every /getreport answer becomes sBody (status 200).
    void AnswerReportsWith(const std::string& sBody)
    {
        UsePeer().SetBodyRewrite("/getreport", [sBody](const std::string&, std::string& sAnswer) { sAnswer = sBody; });
    }
    // The configuration folder of the program becomes a temporary one (before a start).
    std::string UseConfigDir()
    {
        const char* pszOld = std::getenv("XDG_CONFIG_HOME");
        m_bHadConfigHome = pszOld != nullptr;
        m_sOldConfigHome = pszOld ? pszOld : "";
        m_sConfigDir = Test_MakeTempDir("reportconfig-XXXXXX");
        setenv("XDG_CONFIG_HOME", m_sConfigDir.c_str(), 1);
        return m_sConfigDir + "/tarvo-gui/";
    }
    CReportDisplay* Display()
    {
        for (CElement* p = m_program.FindVisible(u"view.report"); p; p = p->GetParent())
            if (CReportDisplay* pDisplay = dynamic_cast<CReportDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    CReportPreview* Preview()
    {
        CReportDisplay* pDisplay = Display();
        return pDisplay ? pDisplay->GetPreview() : nullptr;
    }
    std::string State(const char16_t* pszName)
    {
        CElement* p = Display() ? Display()->FindByName(pszName) : nullptr;
        return p ? p->GetSelectedState().ToUTF8() : std::string("<none>");
    }
    std::string PagingStates()
    {
        std::string s;
        for (const char16_t* psz : {u"page.start", u"page.previous", u"page.next", u"page.end"})
            s += State(psz) == "normal" ? "n" : (State(psz) == "disabled" ? "d" : "?");
        return s;
    }
    std::string Parameter() { return m_program.View().GetLocationParameter().ToUTF8(); }
    size_t Fetches() { return m_program.Requests("/getreport").size(); }
    size_t Prints() { return m_program.Requests("/print").size(); }
    void Back()
    {
        m_program.View().GoBack();
        ASSERT_TRUE(m_program.Settle());
    }

    Test_CLiveProgram m_program;
    std::unique_ptr<Test_CDevicePeer> m_pPeer;
    std::string m_sConfigDir;
    bool m_bHadConfigHome = false;
    std::string m_sOldConfigHome;
};

// ---- Fetch, show and cache ----

TEST_F(ReportDisplayTest, OpensAReportOnItsFirstPage)
{
    ASSERT_TRUE(OpenNewest());
    ASSERT_NE(Display(), nullptr);
    ASSERT_EQ(Fetches(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/getreport", "report"), NEWEST_DAILY);
    EXPECT_EQ(m_program.LastQueryValue("/getreport", "type"), "xmlstream");
    EXPECT_EQ(m_program.LastQueryValue("/getreport", "userkey"), "<absent>");
    ASSERT_NE(Preview(), nullptr);
    ASSERT_NE(Preview()->GetReportInstance(), nullptr);
    EXPECT_TRUE(Preview()->IsRendered());
    EXPECT_EQ(Preview()->GetPage(), 1);
    EXPECT_EQ(Preview()->GetPageCount(), 1);
    EXPECT_EQ(m_program.TextOf(u"page.range"), "1 of 1");
    EXPECT_EQ(PagingStates(), "dddd");
    EXPECT_EQ(m_program.View().GetTitleText().ToUTF8(), "14/06/2026 06:00:00");
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_NE(m_program.FindVisible(u"button.print"), nullptr);
    EXPECT_NE(m_program.FindVisible(u"button.fullscreen"), nullptr);
}

TEST_F(ReportDisplayTest, PagesThroughAThreePageReportWithOneFetch)
{
    AnswerReportsWith(Test_ReportDocument("Long report", 130));
    ASSERT_TRUE(OpenNewest());
    ASSERT_NE(Preview(), nullptr);
    ASSERT_EQ(Preview()->GetPageCount(), 3);
    EXPECT_EQ(m_program.TextOf(u"page.range"), "1 of 3");
    EXPECT_EQ(PagingStates(), "ddnn");

    struct SStep
    {
        const char16_t* m_pszButton;
        const char* m_pszParameter;
        int m_nPage;
        const char* m_pszStates;
    } steps[] = {
        {u"page.next", "2", 2, "nnnn"},     {u"page.next", "3", 3, "nndd"},  {u"page.previous", "2", 2, "nnnn"},
        {u"page.end", "3", 3, "nndd"},      {u"page.start", "1", 1, "ddnn"}, {u"page.end", "3", 3, "nndd"},
        {u"page.previous", "2", 2, "nnnn"}, {u"page.start", "1", 1, "ddnn"},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(tstring(step.m_pszButton).ToUTF8() + " to " + step.m_pszParameter);
        ASSERT_TRUE(m_program.Click(step.m_pszButton));
        EXPECT_EQ(Parameter(), step.m_pszParameter);
        EXPECT_EQ(Preview()->GetPage(), step.m_nPage);
        EXPECT_EQ(m_program.TextOf(u"page.range"), std::to_string(step.m_nPage) + " of 3");
        EXPECT_EQ(PagingStates(), step.m_pszStates);
    }
    EXPECT_EQ(Fetches(), 1u);

    // Back walks the pages again, still without asking the device.
    Back();
    EXPECT_EQ(Preview()->GetPage(), 2);
    EXPECT_EQ(Fetches(), 1u);
}

// The report is read and laid out on the request queue's reader: the answer reaches the interface
// thread with the instance already parsed and paged (a report of many lines takes seconds to
// measure), and an answer that is no report still shows the display's failure.
struct SReaderRead
{
    const char* m_pszName;
    std::string m_sBody;
    // The answer carries a parsed instance when delivered.
    bool m_bDocument;
    // The message the display shows then; null: it shows the report.
    const char* m_pszMessage;
};

void PrintTo(const SReaderRead& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class ReportReadOnTheReader : public ReportDisplayTest, public ::testing::WithParamInterface<SReaderRead>
{
};

TEST_P(ReportReadOnTheReader, TheAnswerArrivesParsed)
{
    // The answer waits until the display has sent the fetch and this thread holds the delivery
    // in its hands, so the program cannot take it first.
    std::atomic<bool> bGate{false};
    const std::string sBody = GetParam().m_sBody;
    UsePeer().SetBodyRewrite("/getreport", [&bGate, sBody](const std::string&, std::string& sAnswer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!bGate.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sAnswer = sBody;
    });
    ASSERT_TRUE(m_program.StartOn(REPORTS_DAILY));
    m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_REPORT,
                                   CReportDisplay::MakeLocationName(u"Shift", u"1:daily_20260614.xml"), u"1", true);
    m_program.Pump();
    ASSERT_NE(Display(), nullptr);
    bGate.store(true);
    GUI::CWebRequestQueue* pQueue = m_program.App().GetRequestQueue();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pQueue->GetCompletedCount() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    GUI::CWebRequestBase* pRequest = pQueue->TakeCompleted();
    ASSERT_NE(pRequest, nullptr);
    EXPECT_EQ(pRequest->GetId(), GUI::WEBREQUEST_ID_GETREPORT);
    EXPECT_TRUE(pRequest->IsSucceeded());
    EXPECT_TRUE(pRequest->HasParse());
    EXPECT_EQ(pRequest->HasDocument(), GetParam().m_bDocument);
    if (const Report_CInstance* pInstance = pRequest->PeekDocument<Report_CInstance>())
    {
        EXPECT_EQ(pInstance->GetPageCount(), 3);
    }
    // Delivered as the program delivers it; its own notice then finds nothing left to take.
    GUI2::SResponseEvent event(pRequest);
    m_program.View().DispatchEvent(event);
    pQueue->ReleaseRequest(pRequest);
    ASSERT_TRUE(m_program.Settle());
    ASSERT_NE(Preview(), nullptr);
    if (GetParam().m_pszMessage)
    {
        EXPECT_EQ(Preview()->GetReportInstance(), nullptr);
        EXPECT_EQ(m_program.TextOf(u"view.message"), GetParam().m_pszMessage);
        EXPECT_EQ(Display()->GetCacheCount(), 0u);
    }
    else
    {
        ASSERT_NE(Preview()->GetReportInstance(), nullptr);
        EXPECT_EQ(Preview()->GetPageCount(), 3);
        EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
        EXPECT_EQ(Display()->GetCacheCount(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReportReadOnTheReader,
    ::testing::Values(SReaderRead{"Report", Test_ReportDocument("Long report", 130), true, nullptr},
                      SReaderRead{"Garbage", "<report><rows><row>", false, "Unable to read/process report."},
                      SReaderRead{"NoReport", "<?xml version=\"1.0\"?><reports/>", false,
                                  "Unable to read/process report."}),
    Test_NamedBy<&SReaderRead::m_pszName>());

// ---- A report of 39,000 rows being read ----

// The long report of a device that keeps a year of rows: about 3 MB, seconds of reading and
// laying out. Each test opens it and, once the device has given its answer, has the controller
// poll the dashboard as its timer does; the device notes, for each request that arrives after
// that, how many answers the program had finished by then.
class ReportReadThreads : public ReportDisplayTest
{
protected:
    static constexpr int BIG_REPORT_ROWS = 39000;

    // The peer goes before what its handlers note into.
    ~ReportReadThreads() override
    {
        m_pPeer.reset();
        if (!m_sLogDir.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(m_sLogDir, ec);
        }
    }

    // False (a test failure) when the program did not start or the poll never reached the
    // device (bounded; a request that waits for the read arrives seconds late, not never).
    bool OpenTheBigReportAndPoll()
    {
        m_sLogDir = Test_MakeTempDir("reportread-XXXXXX");
        m_sLogFile = m_sLogDir + "/gui.log";
        tstring sFile;
        sFile.FromUTF8(m_sLogFile);
        if (m_sLogDir.empty() || !m_program.Settings().m_logfile.Parse(sFile.c_str(), nullptr))
            return false;
        Test_CDevicePeer& peer = UsePeer();
        auto pReport = std::make_shared<const std::string>(Test_ReportDocument("Year", BIG_REPORT_ROWS));
        peer.SetBodyRewrite("/getreport", [this, pReport](const std::string&, std::string& sAnswer) {
            sAnswer = *pReport;
            m_bReportAnswered = true;
        });
        for (const char* pszPath : {"/dashboard", "/alarms"})
            peer.SetQueryRewrite(pszPath, [this, pszPath](std::string&) { NoteArrival(pszPath); });
        if (!m_program.StartOn(REPORTS_DAILY))
            return false;
        m_pQueue = m_program.App().GetRequestQueue();
        m_bNoting = true;
        m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_REPORT,
                                       CReportDisplay::MakeLocationName(u"Year", u"1:daily_20260614.xml"),
                                       u"1", true);
        m_program.Pump();
        if (!Test_WaitUntil([&] { return m_bReportAnswered.load(); }, 30000))
            return false;
        m_program.App().m_nNow += 2000;
        m_program.App().OnPollTimer();
        return Test_WaitUntil([&] { return CompletedAtArrival("/dashboard") >= 0; }, 30000);
    }
    // How many answers the queue had completed when the first request of the path arrived
    // after the report was opened; -1 when none arrived.
    int CompletedAtArrival(const std::string& sPath)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& arrival : m_arrivals)
            if (arrival.first == sPath)
                return arrival.second;
        return -1;
    }
    // The paths that arrived after the report was opened, in order.
    std::vector<std::string> Arrivals()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> paths;
        for (const auto& arrival : m_arrivals)
            paths.push_back(arrival.first);
        return paths;
    }

    // Checks that the report's read ended early: the log says so (its file is written by a
    // thread of its own: waited for, bounded), once. Either the read was given up as it ran
    // (while its document was read, or a layout stopped before its last row) or it never began
    // (the answer still waited for the reader). A read that went on to its end fails, given up
    // or not.
    void ExpectTheReadEndedEarly()
    {
        const char* const apszEnds[] = {"Report read given up", "16 dropped unread: nobody waits for its answer",
                                        "16 not read: the queue stops"};
        std::string sLog;
        size_t nAt = std::string::npos;
        Test_WaitUntil(
            [&] {
                sLog = Test_ReadFile(m_sLogFile);
                for (const char* pszEnd : apszEnds)
                    nAt = std::min(nAt, sLog.find(pszEnd));
                return nAt != std::string::npos;
            },
            10000);
        ASSERT_NE(nAt, std::string::npos) << "the read went on:\n" << sLog;
        const std::string sLine = sLog.substr(nAt, sLog.find('\n', nAt) - nAt);
        size_t nEnds = 0;
        for (const char* pszEnd : apszEnds)
            for (size_t n = sLog.find(pszEnd); n != std::string::npos; n = sLog.find(pszEnd, n + 1))
                ++nEnds;
        EXPECT_EQ(nEnds, 1u) << sLog;
        unsigned nLaidOut = 0, nRows = 0;
        if (std::sscanf(sLine.c_str(), "Report read given up: %u of its %u rows laid out", &nLaidOut, &nRows) == 2)
        {
            EXPECT_EQ(nRows, static_cast<unsigned>(BIG_REPORT_ROWS)) << sLine;
            EXPECT_LT(nLaidOut, nRows) << "the layout went on to its end";
        }
        else if (sLine.rfind(apszEnds[0], 0) == 0)
        {
            EXPECT_EQ(sLine.rfind("Report read given up while its document was read", 0), 0u) << sLine;
        }
    }

    GUI::CWebRequestQueue* m_pQueue = nullptr;

private:
    // On the peer's connection thread.
    void NoteArrival(const char* pszPath)
    {
        if (!m_bNoting.load())
            return;
        const int nCompleted = static_cast<int>(m_pQueue->GetCompletedCount());
        std::lock_guard<std::mutex> lock(m_lock);
        m_arrivals.emplace_back(pszPath, nCompleted);
    }

    std::string m_sLogDir;
    std::string m_sLogFile;
    std::atomic<bool> m_bReportAnswered{false};
    std::atomic<bool> m_bNoting{false};
    std::mutex m_lock;
    std::vector<std::pair<std::string, int>> m_arrivals;
};

// The device road never waits behind a document being read: the poll sent after the report's
// answer reaches the device while the report is still being read (nothing is finished yet; the
// poll's own answer waits behind the report's, as answers keep the order of sending).
TEST_F(ReportReadThreads, ARequestSentWhileTheReportIsReadReachesTheDeviceBeforeTheReadEnds)
{
    ASSERT_TRUE(OpenTheBigReportAndPoll());
    EXPECT_EQ(CompletedAtArrival("/dashboard"), 0) << "the poll waited until the report had been read";
}

// The operator opens the report and taps the alarm button while it is read: the alarms are
// asked for and shown, the report's read is given up, and the queue comes to rest.
TEST_F(ReportReadThreads, TheAlarmButtonWhileTheReportIsReadGivesTheReadUp)
{
    ASSERT_TRUE(OpenTheBigReportAndPoll());
    ASSERT_TRUE(m_program.Tap(u"alarmbutton"));
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    EXPECT_EQ(Arrivals(), (std::vector<std::string>{"/dashboard", "/alarms"}));
    EXPECT_EQ(m_pQueue->GetActiveCount(), 0u);
    EXPECT_EQ(m_pQueue->GetCompletedCount(), 0u);
    EXPECT_NE(m_program.FindVisible(u"view.items"), nullptr);
    ExpectTheReadEndedEarly();
}

// The program's stop while the report is read: the read ends, both threads of the queue are
// joined (none is left behind, nothing detached), and the report is delivered failed, without
// an instance.
TEST_F(ReportReadThreads, StoppingWhileTheReportIsReadEndsTheReadAndJoinsBothThreads)
{
    ASSERT_TRUE(OpenTheBigReportAndPoll());
    EXPECT_TRUE(m_pQueue->Stop());
    EXPECT_TRUE(Test_NoThreadNamed({"GUI_WebRequests", "GUI_WebReader"}));
    bool bReport = false;
    while (GUI::CWebRequestBase* pRequest = m_pQueue->TakeCompleted())
    {
        if (pRequest->GetId() == GUI::WEBREQUEST_ID_GETREPORT)
        {
            bReport = true;
            EXPECT_EQ(pRequest->GetState(), GUI::WEBREQUEST_FAILED);
            EXPECT_FALSE(pRequest->HasDocument());
        }
        m_pQueue->ReleaseRequest(pRequest);
    }
    EXPECT_TRUE(bReport);
    ExpectTheReadEndedEarly();
}

TEST_F(ReportDisplayTest, APageBeyondTheReportShowsTheFirst)
{
    ASSERT_TRUE(OpenNewest());
    GUI2::CAppView& view = m_program.View();
    ASSERT_TRUE(m_program.Navigate(GUI2::GUI2_DISPLAY_REPORT, view.GetLocationName(), u"7"));
    EXPECT_EQ(Preview()->GetPage(), 1);
    ASSERT_TRUE(m_program.Navigate(GUI2::GUI2_DISPLAY_REPORT, view.GetLocationName(), u"x"));
    EXPECT_EQ(Preview()->GetPage(), 1);
    EXPECT_EQ(Fetches(), 1u);
}

TEST_F(ReportDisplayTest, InstancesComeFromTheCacheForTenMinutes)
{
    ASSERT_TRUE(OpenNewest());
    ASSERT_EQ(Fetches(), 1u);
    std::shared_ptr<const Report_CInstance> pFirst = Preview()->GetReportInstance();

    Back();
    m_program.App().m_nNow += 600000 - 1000;
    ASSERT_TRUE(OpenRow(0));
    EXPECT_EQ(Fetches(), 1u);
    EXPECT_EQ(Preview()->GetReportInstance(), pFirst);

    Back();
    m_program.App().m_nNow += 2000;
    ASSERT_TRUE(OpenRow(0));
    EXPECT_EQ(Fetches(), 2u);
    ASSERT_NE(Preview()->GetReportInstance(), nullptr);
    EXPECT_NE(Preview()->GetReportInstance(), pFirst);
}

// ---- Failed answers ----

struct SFailedReport
{
    const char* m_pszFault;   // a simulator fault, or null
    const char* m_pszBody;    // a body the peer answers with (status 200), or null
    const char* m_pszMessage;
};
// The case as gtest and ctest name it.
void PrintTo(const SFailedReport& c, std::ostream* pOut)
{
    if (c.m_pszFault)
        *pOut << c.m_pszFault;
    else
        *pOut << "answer of " << std::string(c.m_pszBody).size() << " bytes";
}

class ReportFailedAnswer : public ReportDisplayTest, public ::testing::WithParamInterface<SFailedReport>
{
};

// A failed answer never reaches the parser, whatever it holds; an empty or unreadable body is
// no report. The preview shows nothing and the message says why.
TEST_P(ReportFailedAnswer, ShowsTheReasonAndNoReport)
{
    if (GetParam().m_pszBody)
        AnswerReportsWith(GetParam().m_pszBody);
    if (GetParam().m_pszFault)
    {
        ASSERT_TRUE(m_program.SetFault(GetParam().m_pszFault));
    }
    ASSERT_TRUE(OpenNewest());
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(Preview()->GetReportInstance(), nullptr);
    EXPECT_EQ(m_program.TextOf(u"view.message"), GetParam().m_pszMessage);
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(PagingStates(), "dddd");
    EXPECT_EQ(Display()->GetCacheCount(), 0u);
    // Nothing to show full-screen.
    ASSERT_TRUE(m_program.Click(u"button.fullscreen"));
    EXPECT_FALSE(m_program.View().IsFullscreenVisible());
}

const SFailedReport g_failedReports[] = {
    {"error500:Report archive locked@/getreport", nullptr, "Failed to obtain report.\r\n\r\n(Report archive locked)"},
    {"error500doc:Report archive locked@/getreport", nullptr,
     "Failed to obtain report.\r\n\r\n(Report archive locked)"},
    {"garbage@/getreport", nullptr, "Unable to read/process report."},
    {"truncated@/getreport", nullptr, "Failed to obtain report.\r\n\r\n(Operation failed.)"},
    {nullptr, "", "Unable to read/process report."},
    {nullptr, "<?xml version=\"1.0\"?><reports/>", "Unable to read/process report."},
    // A page header and footer taller than the printable area: every row would get a page of
    // its own below the paper.
    {nullptr,
     "<report><pagesetup paperlength=\"600\"/><pageheader><rows><row height=\"400\"><cell text=\"h\"/></row></rows>"
     "</pageheader><pagefooter><rows><row height=\"400\"><cell text=\"f\"/></row></rows></pagefooter>"
     "<rows><row><cell text=\"x\"/></row></rows></report>",
     "Unable to read/process report."},
};

INSTANTIATE_TEST_SUITE_P(Answers, ReportFailedAnswer, ::testing::ValuesIn(g_failedReports),
                         [](const ::testing::TestParamInfo<SFailedReport>& info) {
                             // The answers the peer gives have no fault to name them.
                             return info.param.m_pszFault ? Test_CaseName(info.param.m_pszFault)
                                                          : "Body" + std::to_string(info.index);
                         });

// A body that is no report is logged with the parser's reason and the line and column where it
// stopped, whether it was refused within its text, cut short or nested too deep.
struct SBrokenReport
{
    const char* m_pszName;
    std::string m_sBody;
    const char* m_pszLogged;
};
// The case as gtest and ctest name it.
void PrintTo(const SBrokenReport& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class ReportBrokenAnswer : public ReportDisplayTest, public ::testing::WithParamInterface<SBrokenReport>
{
};

TEST_P(ReportBrokenAnswer, IsLoggedWithTheParsersReasonAndPlace)
{
    const std::string sDir = Test_MakeTempDir("reportlog-XXXXXX");
    const std::string sLogFile = sDir + "/gui.log";
    tstring sFile;
    sFile.FromUTF8(sLogFile);
    ASSERT_TRUE(m_program.Settings().m_logfile.Parse(sFile.c_str(), nullptr));
    AnswerReportsWith(GetParam().m_sBody);
    ASSERT_TRUE(OpenNewest());
    EXPECT_EQ(m_program.TextOf(u"view.message"), "Unable to read/process report.");
    // The log file is written by a thread of its own.
    std::string sLog;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
    {
        sLog = Test_ReadFile(sLogFile);
        if (sLog.find(GetParam().m_pszLogged) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_NE(sLog.find(GetParam().m_pszLogged), std::string::npos) << sLog;
    std::error_code ec;
    std::filesystem::remove_all(sDir, ec);
}

std::string NestedReport(int nDepth)
{
    std::string s = "<report>";
    for (int i = 0; i < nDepth; ++i)
        s += "<u>";
    for (int i = 0; i < nDepth; ++i)
        s += "</u>";
    return s + "</report>";
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ReportBrokenAnswer,
    ::testing::Values(SBrokenReport{"CutShort", "<report>\n<rows><row>",
                                    "ParseStream: Malformed XML encountered: no element found (line 2, column 12)"},
                      SBrokenReport{"RefusedInItsText", "<report>\n<rows>\x01</rows></report>",
                                    "ParseStream: Malformed XML encountered: not well-formed (invalid token) (line 2, "
                                    "column 7)"},
                      SBrokenReport{"NestedTooDeep", NestedReport(40),
                                    "ParseStream: Report nested too deeply: more than 32 levels (line 1, column 102)"},
                      SBrokenReport{"Empty", "", "ParseStream: Malformed XML encountered: no element found (line 1, "
                                                 "column 1)"}),
    Test_NamedBy<&SBrokenReport::m_pszName>());

// The answer of a report the operator has left arrives while another report, already cached,
// is shown: it is kept under its own report and shown nowhere else.
TEST_F(ReportDisplayTest, ALateAnswerStaysWithItsReport)
{
    ASSERT_TRUE(OpenNewest());
    GUI2::CAppView& view = m_program.View();
    const tstring sNewest = view.GetLocationName();
    std::shared_ptr<const Report_CInstance> pNewest = Preview()->GetReportInstance();
    ASSERT_NE(pNewest, nullptr);
    Back();
    GUI2::CReportsDisplay* pList = nullptr;
    for (CElement* p = m_program.FindVisible(u"view.items"); p && !pList; p = p->GetParent())
        pList = dynamic_cast<GUI2::CReportsDisplay*>(p);
    ASSERT_TRUE(pList && pList->GetReports() && pList->GetReports()->GetItems().size() > 1);
    const GUI::CReport* pOther = pList->GetReports()->GetItems()[1];
    const tstring sOther = CReportDisplay::MakeLocationName(pOther->m_sTime, u"1:" + pOther->m_sFile);

    // The other report is opened and asked for; the operator is on the newest one, which is
    // cached, before its answer comes.
    view.NavigateChild(GUI2::GUI2_DISPLAY_REPORT, sOther, u"1", true);
    view.UpdateDisplay();
    view.GoBack();
    view.NavigateChild(GUI2::GUI2_DISPLAY_REPORT, sNewest, u"1", true);
    view.UpdateDisplay();
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Fetches(), 2u);
    EXPECT_EQ(view.GetLocationName(), sNewest);
    EXPECT_EQ(Preview()->GetReportInstance(), pNewest);
    EXPECT_EQ(view.GetTitleText().ToUTF8(), "14/06/2026 06:00:00");
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);

    // Kept under its own report.
    ASSERT_TRUE(m_program.Navigate(GUI2::GUI2_DISPLAY_REPORT, sOther, u"1"));
    EXPECT_EQ(Fetches(), 2u);
    ASSERT_NE(Preview()->GetReportInstance(), nullptr);
    EXPECT_NE(Preview()->GetReportInstance(), pNewest);
    EXPECT_EQ(view.GetTitleText(), pOther->m_sTime);
}

// ---- Bitmaps ----

// A bitmap is looked up in the configuration folder's "ReportTemplates/" only: a plain name
// there is drawn, a name that climbs out ("../") is drawn as a missing picture, even where the
// file it names exists.
TEST_F(ReportDisplayTest, BitmapsStayInsideTheTemplatesFolder)
{
    const std::string sConfig = UseConfigDir();
    std::filesystem::create_directories(sConfig + "ReportTemplates");
    auto writePng = [](const std::string& sPath, double r, double g, double b) {
        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
        cairo_t* pCr = cairo_create(pSurface);
        cairo_set_source_rgb(pCr, r, g, b);
        cairo_paint(pCr);
        cairo_destroy(pCr);
        EXPECT_EQ(cairo_surface_write_to_png(pSurface, sPath.c_str()), CAIRO_STATUS_SUCCESS) << sPath;
        cairo_surface_destroy(pSurface);
    };
    writePng(sConfig + "ReportTemplates/inside.png", 0, 1, 0);
    writePng(sConfig + "outside.png", 1, 0, 0);
    writePng(m_sConfigDir + "/outside.png", 1, 0, 0);
    AnswerReportsWith(Test_ReportDocument(
        "Pictures", 3,
        "<line><bitmap name=\"inside.png\" width=\"60\" height=\"60\"/><bitmap name=\"../outside.png\" width=\"60\" "
        "height=\"60\"/><bitmap name=\"../../outside.png\" width=\"60\" height=\"60\"/><bitmap name=\"" +
            sConfig + "outside.png\" width=\"60\" height=\"60\"/></line>"));
    ASSERT_TRUE(OpenNewest());
    EXPECT_EQ(CReportDisplay::GetTemplatesFolder().ToUTF8(), sConfig + "ReportTemplates/");
    ASSERT_NE(Preview(), nullptr);
    ASSERT_TRUE(Preview()->IsRendered());
    cairo_surface_t* pPage = Preview()->GetPageSurface();
    ASSERT_NE(pPage, nullptr);
    ASSERT_EQ(cairo_image_surface_get_format(pPage), CAIRO_FORMAT_RGB16_565);
    cairo_surface_flush(pPage);
    int nGreen = 0, nRed = 0;
    const unsigned char* pData = cairo_image_surface_get_data(pPage);
    const int nStride = cairo_image_surface_get_stride(pPage);
    for (int y = 0; y < cairo_image_surface_get_height(pPage); ++y)
    {
        const uint16_t* pRow = reinterpret_cast<const uint16_t*>(pData + y * nStride);
        for (int x = 0; x < cairo_image_surface_get_width(pPage); ++x)
        {
            nGreen += pRow[x] == 0x07E0;
            nRed += pRow[x] == 0xF800;
        }
    }
    EXPECT_GT(nGreen, 1000);
    EXPECT_EQ(nRed, 0);
}

// ---- Full screen ----

TEST_F(ReportDisplayTest, FullScreenShowsTheSamePageAndCloses)
{
    AnswerReportsWith(Test_ReportDocument("Long report", 130));
    ASSERT_TRUE(OpenNewest());
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_EQ(Preview()->GetPage(), 2);
    ASSERT_TRUE(m_program.Click(u"button.fullscreen"));
    ASSERT_TRUE(m_program.View().IsFullscreenVisible());
    CReportPreview* pFull = dynamic_cast<CReportPreview*>(m_program.FindVisible(u"view.fullscreen.report"));
    ASSERT_NE(pFull, nullptr);
    EXPECT_NE(pFull, Preview());
    EXPECT_EQ(pFull->GetReportInstance(), Preview()->GetReportInstance());
    EXPECT_EQ(pFull->GetPage(), 2);
    EXPECT_TRUE(pFull->IsRendered());
    // The copy covers the view; the display's own model stays hidden.
    const GUI2::RECT rc = pFull->GetRect();
    EXPECT_GE(rc.bottom - rc.top, 600);
    cairo_surface_t* pSurface = m_program.Paint();
    cairo_surface_destroy(pSurface);

    ASSERT_TRUE(m_program.Click(u"fullscreen.close"));
    EXPECT_FALSE(m_program.View().IsFullscreenVisible());
    EXPECT_EQ(m_program.FindVisible(u"view.fullscreen.report"), nullptr);
    EXPECT_EQ(Preview()->GetPage(), 2);
    EXPECT_EQ(Fetches(), 1u);
}

// More than ten minutes on one report: its cache entry has expired, yet it is the report
// shown. Full screen, page turns and Back keep to the instance the preview holds; nothing is
// emptied or fetched again.
struct SAfterExpiry
{
    const char* m_pszName;
    const char16_t* m_pszButton; // pressed on the display; null: Back
    int m_nPage;                 // the page shown afterwards
};
// The case as gtest and ctest name it.
void PrintTo(const SAfterExpiry& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class ReportAfterExpiry : public ReportDisplayTest, public ::testing::WithParamInterface<SAfterExpiry>
{
};

TEST_P(ReportAfterExpiry, UsesTheInstanceThePreviewHolds)
{
    AnswerReportsWith(Test_ReportDocument("Long report", 130));
    ASSERT_TRUE(OpenNewest());
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_EQ(Preview()->GetPage(), 2);
    const std::shared_ptr<const Report_CInstance> pShown = Preview()->GetReportInstance();
    ASSERT_NE(pShown, nullptr);
    m_program.App().m_nNow += 601000;

    if (GetParam().m_pszButton)
        ASSERT_TRUE(m_program.Click(GetParam().m_pszButton));
    else
        Back();
    EXPECT_EQ(Fetches(), 1u);
    EXPECT_EQ(Preview()->GetReportInstance(), pShown);
    EXPECT_EQ(Preview()->GetPage(), GetParam().m_nPage);
    EXPECT_EQ(m_program.TextOf(u"page.range"), std::to_string(GetParam().m_nPage) + " of 3");
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);

    ASSERT_TRUE(m_program.Click(u"button.fullscreen"));
    ASSERT_TRUE(m_program.View().IsFullscreenVisible());
    CReportPreview* pFull = dynamic_cast<CReportPreview*>(m_program.FindVisible(u"view.fullscreen.report"));
    ASSERT_NE(pFull, nullptr);
    EXPECT_EQ(pFull->GetReportInstance(), pShown);
    EXPECT_EQ(pFull->GetPage(), GetParam().m_nPage);
    ASSERT_TRUE(m_program.Click(u"fullscreen.close"));
    EXPECT_EQ(Fetches(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Moves, ReportAfterExpiry,
                         ::testing::Values(SAfterExpiry{"FullScreen", u"button.fullscreen", 2},
                                           SAfterExpiry{"Next", u"page.next", 3},
                                           SAfterExpiry{"Start", u"page.start", 1},
                                           SAfterExpiry{"Back", nullptr, 1}),
                         [](const ::testing::TestParamInfo<SAfterExpiry>& info) {
                             return std::string(info.param.m_pszName);
                         });

// Left for the list, the same report opened after the ten minutes is fetched again.
TEST_F(ReportDisplayTest, AReportOpenedAgainAfterExpiryIsFetched)
{
    ASSERT_TRUE(OpenNewest());
    Back();
    m_program.App().m_nNow += 601000;
    ASSERT_TRUE(OpenRow(0));
    EXPECT_EQ(Fetches(), 2u);
}

// ---- Print ----

TEST_F(ReportDisplayTest, PrintsWithTheRight)
{
    ASSERT_TRUE(OpenNewest(REPORTS_DAILY, u"operator", u"op-1234"));
    EXPECT_EQ(State(u"button.print"), "normal");
    ASSERT_TRUE(m_program.Click(u"button.print"));
    ASSERT_EQ(Prints(), 1u);
    const DevSim_SRecord print = m_program.Requests("/print").back();
    EXPECT_EQ(print.m_nStatus, 200);
    EXPECT_EQ(m_program.LastQueryValue("/print", "report"), NEWEST_DAILY);
    EXPECT_NE(m_program.LastQueryValue("/print", "userkey"), "");
    // The order is acknowledged with a short notice, not with the display's message.
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Print order sent.");
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "14/06/2026 06:00:00");
    ASSERT_TRUE(m_program.Tick(7));
    EXPECT_FALSE(m_program.View().IsNotificationVisible());

    // Enter prints too (the display's ok action), once the first order was answered.
    m_program.PressKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Prints(), 2u);
}

// Presses and Enter right after the first press (within the repeat time) are that press again: a
// double tap prints once.
TEST_F(ReportDisplayTest, ADoubleTapPrintsOnce)
{
    ASSERT_TRUE(OpenNewest(REPORTS_DAILY, u"operator", u"op-1234"));
    ASSERT_TRUE(m_program.Tap(u"button.print"));
    ASSERT_TRUE(m_program.Tap(u"button.print"));
    m_program.TapKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Prints(), 1u);
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Print order sent.");
    // Once the notice went, the next press is a new one.
    ASSERT_TRUE(m_program.Tick(7));
    ASSERT_FALSE(m_program.View().IsNotificationVisible());
    ASSERT_TRUE(m_program.Click(u"button.print"));
    EXPECT_EQ(Prints(), 2u);
}

// A device that answers at once: the notice of the order shows between the two taps of a double
// tap, and the second one leaves it shown.
TEST_F(ReportDisplayTest, TheSecondTapOfADoubleTapLeavesTheNoticeShown)
{
    ASSERT_TRUE(OpenNewest(REPORTS_DAILY, u"operator", u"op-1234"));
    ASSERT_TRUE(m_program.Tap(u"button.print"));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    ASSERT_TRUE(m_program.Tap(u"button.print"));
    ASSERT_TRUE(m_program.Settle());
    EXPECT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Print order sent.");
    EXPECT_EQ(Prints(), 1u);
    // Half a second on, a tap is the operator's: it closes the notice and prints nothing.
    ASSERT_TRUE(m_program.Tick(1));
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    ASSERT_TRUE(m_program.Tap(u"button.print"));
    ASSERT_TRUE(m_program.Settle());
    EXPECT_FALSE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(Prints(), 1u);
}

TEST_F(ReportDisplayTest, AFailedPrintShowsTheReason)
{
    ASSERT_TRUE(m_program.SetFault("error500:Printer out of paper@/print"));
    ASSERT_TRUE(OpenNewest(REPORTS_DAILY, u"operator", u"op-1234"));
    ASSERT_TRUE(m_program.Click(u"button.print"));
    EXPECT_EQ(Prints(), 1u);
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Failed to print report.\r\n\r\n(Printer out of paper)");
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "14/06/2026 06:00:00");
    // It stays until the operator closes it; the report stays too.
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_NE(Preview()->GetReportInstance(), nullptr);
}

// The answer of an order arrives wherever the operator is by then; a failure because the
// device forgot the user key is followed by the automatic login, which re-shows the start page.
TEST_F(ReportDisplayTest, AFailedPrintIsShownAfterLeavingAndAfterTheAutomaticLogin)
{
    ASSERT_TRUE(OpenNewest(REPORTS_DAILY, u"operator", u"op-1234"));
    m_program.Sim().GetDevice().ExpireKeys();
    ASSERT_TRUE(m_program.Tap(u"button.print"));
    m_program.View().GoBack();
    ASSERT_TRUE(m_program.Settle());
    ASSERT_NE(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_REPORT);
    ASSERT_EQ(Prints(), 1u);
    EXPECT_EQ(m_program.Requests("/print").back().m_nStatus, 403);
    const std::string sFailure = "Failed to print report.\r\n\r\n(Invalid user key)";
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.text"), sFailure);

    // The next dashboard tells of the forgotten key; the program logs in again and reloads.
    const size_t nLogins = m_program.Requests("/security").size();
    for (int i = 0; i < 20 && m_program.Requests("/security").size() == nLogins; ++i)
        ASSERT_TRUE(m_program.Tick(1));
    ASSERT_GT(m_program.Requests("/security").size(), nLogins);
    ASSERT_TRUE(m_program.Tick(4));
    ASSERT_TRUE(m_program.App().IsRunning());
    ASSERT_NE(m_program.App().GetUser(), nullptr);
    EXPECT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.text"), sFailure);
}

// Without the right the button is disabled; a press or Enter that reaches the display anyway
// (a button drawn before the right went) prints nothing.
TEST_F(ReportDisplayTest, PrintsNothingWithoutTheRight)
{
    ASSERT_TRUE(OpenNewest());
    EXPECT_EQ(State(u"button.print"), "disabled");
    m_program.PressKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Prints(), 0u);

    Display()->SetStateByName(u"button.print", u"normal", false);
    m_program.PressKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Prints(), 0u);
    EXPECT_EQ(State(u"button.print"), "disabled");
    Display()->SetStateByName(u"button.print", u"normal", false);
    ASSERT_TRUE(m_program.Click(u"button.print"));
    EXPECT_EQ(Prints(), 0u);
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_REPORT);
}

// ---- Reset ----

// The preview shares the instance it shows: emptying the cache (reset) leaves it drawing
// memory it still owns. Run under ASan, a preview that only borrowed would read freed memory.
TEST_F(ReportDisplayTest, AResetWhileAReportIsShownLeavesThePreviewItsReport)
{
    AnswerReportsWith(Test_ReportDocument("Long report", 130));
    ASSERT_TRUE(OpenNewest());
    ASSERT_TRUE(m_program.Click(u"button.fullscreen"));
    ASSERT_TRUE(m_program.View().IsFullscreenVisible());
    CReportPreview* pPreview = Preview();
    ASSERT_NE(pPreview, nullptr);
    const Report_CInstance* pShown = pPreview->GetReportInstance().get();

    GUI2::SEvent reset(GUI2::GUI2_EVENT_RESET);
    m_program.View().HandleEvent(reset);
    EXPECT_EQ(Display()->GetCacheCount(), 0u);
    EXPECT_EQ(pPreview->GetReportInstance().get(), pShown);
    // Painting and paging draw the report again.
    cairo_surface_t* pSurface = m_program.Paint();
    cairo_surface_destroy(pSurface);
    pPreview->SetPage(2);
    pPreview->Render(true);
    EXPECT_TRUE(pPreview->IsRendered());
    pSurface = m_program.Paint();
    cairo_surface_destroy(pSurface);

    // Shown again, the report is fetched anew.
    m_program.View().CloseFullscreen();
    m_program.View().UpdateDisplay();
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), 2u);
    EXPECT_NE(pPreview->GetReportInstance(), nullptr);
}

// The device vanishes while a report is shown: the program resets its displays and shows the
// disconnected screen; when the device is back, the report is shown again.
TEST_F(ReportDisplayTest, ADeviceThatVanishesWhileAReportIsShown)
{
    ASSERT_TRUE(OpenNewest());
    CReportPreview* pPreview = Preview();
    ASSERT_NE(pPreview, nullptr);
    ASSERT_TRUE(m_program.SetFault("error500:Gone"));
    for (int i = 0; i < 40 && m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_DISCONNECTED; ++i)
        ASSERT_TRUE(m_program.Tick());
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DISCONNECTED);
    cairo_surface_t* pSurface = m_program.Paint();
    cairo_surface_destroy(pSurface);
    ASSERT_NE(pPreview->GetReportInstance(), nullptr);
    pPreview->Render(true);

    ASSERT_TRUE(m_program.SetFault("off"));
    for (int i = 0; i < 40 && m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_DISCONNECTED; ++i)
        ASSERT_TRUE(m_program.Tick());
    ASSERT_NE(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DISCONNECTED);
    // Back on the report, which the reset dropped from the cache: fetched again.
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_REPORT);
    EXPECT_EQ(Fetches(), 2u);
    ASSERT_NE(Preview(), nullptr);
    EXPECT_NE(Preview()->GetReportInstance(), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
}

TEST_F(ReportDisplayTest, ALandscapeReportOpensFromTheBatchPage)
{
    ASSERT_TRUE(OpenNewest(BATCH));
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(m_program.LastQueryValue("/getreport", "report"), "2:batch_45.xml");
    // The header's 14-point title is 19 pixels high (points to pixels rounded): the total row
    // no longer fits on the second page.
    EXPECT_EQ(Preview()->GetPageCount(), 3);
    // Wider than tall.
    EXPECT_GT(Preview()->GetPageWidth(), Preview()->GetPageHeight());
    EXPECT_EQ(PagingStates(), "ddnn");
}

} // namespace
