// The logs and log entry displays in the whole program against the simulator: the chunked
// paging walk, the three-chunk window both ways (and the memory it holds), the iterators as the
// device receives them, one request out at a time on a slow device, failed and garbage answers,
// the refresh of the newest page, paging newer after new events whatever a device puts in its
// answer for newer events (the events just newer or the newest of them, in either order, after
// a refresh, with a refresh or the device's log moving on while requests are out), a log without
// end, paging older on devices whose iterators expire, come from a ring, are ignored or
// forgotten, or whose log is trimmed, the entry display, and their pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "core/TestCaseName.h"
#include "core/Stream.h"
#include "gui/model/Logs.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/LogEntryDisplay.h"
#include "gui2/LogsDisplay.h"

namespace
{

using GUI2::CElement;
using GUI2::CLogsDisplay;

// The log page "Event log" (alone in its folder).
const char16_t* const EVENTLOG = u"/30/31/";
// A window whose log shows eight events per page.
constexpr int32_t EIGHT_W = 480;
constexpr int32_t EIGHT_H = 640;

// The simulator on the held clock of the display tests, with a history of nEvents events (below
// 0: the whole history) that lists newer events oldest first when asked.
DevSim_SOptions WithEvents(int32_t nEvents = -1, bool bNewerOldestFirst = false)
{
    DevSim_SOptions options;
    options.m_device.m_nFixedTime = Test_SIMULATOR_TIME;
    options.m_device.m_nHistoryEvents = nEvents;
    options.m_device.m_bNewerOldestFirst = bNewerOldestFirst;
    return options;
}

class LogsDisplayTest : public ::testing::Test
{
protected:
    // The program on the simulator with those options, at that size, on the event log.
    bool StartOn(DevSim_SOptions options = WithEvents(), int32_t nWidth = 480, int32_t nHeight = 800)
    {
        m_pProgram = std::make_unique<Test_CLiveProgram>(std::move(options));
        return P().StartOn(EVENTLOG, nWidth, nHeight);
    }
    // The same with the program talking to the simulator through a peer that rewrites the body
    // of every good "/logs" answer.
    bool StartThroughPeer(DevSim_SOptions options, Test_CDevicePeer::BodyRewrite rewrite, int32_t nWidth = 480,
                          int32_t nHeight = 800)
    {
        m_pProgram = std::make_unique<Test_CLiveProgram>(std::move(options));
        m_pPeer = std::make_unique<Test_CDevicePeer>(P().Sim());
        m_pPeer->SetBodyRewrite("/logs", std::move(rewrite));
        return m_pPeer->Start() && P().SetDevicePort(m_pPeer->Port()) && P().StartOn(EVENTLOG, nWidth, nHeight);
    }
    Test_CLiveProgram& P() { return *m_pProgram; }
    CLogsDisplay* Display()
    {
        for (CElement* p = P().FindVisible(u"view.items"); p; p = p->GetParent())
            if (CLogsDisplay* pDisplay = dynamic_cast<CLogsDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    std::vector<CElement*> Rows()
    {
        CLogsDisplay* pDisplay = Display();
        return Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr);
    }
    std::string Shown(CElement* pRow, const char16_t* pszName)
    {
        CElement* p = pRow ? pRow->FindByName(pszName) : nullptr;
        return p ? p->GetText().ToUTF8() : std::string("<none>");
    }
    // The time stamps of the rows shown, as the operator reads them (date and time).
    std::vector<std::string> ShownTimes()
    {
        std::vector<std::string> times;
        for (CElement* pRow : Rows())
            times.push_back(Shown(pRow, u"view.item.date.text") + " " + Shown(pRow, u"view.item.time.text"));
        return times;
    }
    // Time stamp and text of each row shown.
    std::vector<std::string> ShownRows()
    {
        std::vector<std::string> rows = ShownTimes();
        std::vector<CElement*> elements = Rows();
        for (size_t i = 0; i < rows.size() && i < elements.size(); ++i)
            rows[i] += " " + Shown(elements[i], u"view.item.text");
        return rows;
    }
    // The number of a row of "New event <n>", else 0.
    static int NewNumber(const std::string& sRow)
    {
        const size_t nAt = sRow.rfind(" New event ");
        return nAt == std::string::npos ? 0 : std::stoi(sRow.substr(nAt + 11));
    }
    std::string State(const char16_t* pszName)
    {
        CElement* p = P().FindVisible(pszName);
        return p ? p->GetSelectedState().ToUTF8() : std::string("<none>");
    }
    std::vector<DevSim_SRecord> LogsRequests() { return P().Requests("/logs"); }
    static std::string Value(const DevSim_SRecord& record, const std::string& sKey)
    {
        for (const DevSim_SQueryItem& item : record.m_items)
            if (item.m_sKey == sKey)
                return item.m_sValue;
        return "<absent>";
    }

    std::unique_ptr<Test_CLiveProgram> m_pProgram;
    std::unique_ptr<Test_CDevicePeer> m_pPeer;
};

// ---- The paging walk ----

// Eight events per page, a first answer of 100 events: eleven presses of "page.next" walk the
// chunk, the twelfth fetches the older chunk, or, when the device said the log ends there,
// shows the last eight events and goes no further.
class PagingWalk : public LogsDisplayTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PagingWalk, TheTwelfthNextFetchesOrClamps)
{
    const bool bEndReached = GetParam();
    ASSERT_TRUE(StartOn(WithEvents(bEndReached ? 100 : -1), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_EQ(pDisplay->ItemsPerPage(), 8);
    ASSERT_EQ(pDisplay->GetTotal(), 100u);
    ASSERT_EQ(LogsRequests().size(), 1u);
    EXPECT_EQ(Value(LogsRequests()[0], "max"), "100");
    EXPECT_EQ(Value(LogsRequests()[0], "chrondir"), "0");
    EXPECT_EQ(Value(LogsRequests()[0], "iterator"), "<absent>");
    EXPECT_EQ(State(u"page.start"), "disabled");
    EXPECT_EQ(State(u"page.previous"), "disabled");
    EXPECT_EQ(State(u"page.next"), "normal");
    EXPECT_EQ(State(u"page.end"), "disabled");
    EXPECT_EQ(P().TextOf(u"page.range"), "");
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);

    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    EXPECT_EQ(pDisplay->GetOffset(), 88u);
    std::vector<CElement*> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front()->GetUserData(), 88u);
    EXPECT_EQ(rows.back()->GetUserData(), 95u);
    EXPECT_EQ(State(u"page.previous"), "normal");
    EXPECT_EQ(LogsRequests().size(), 1u);

    const tstring sIterator = pDisplay->GetChunk(0)->m_pLogs->m_sIterator;
    ASSERT_TRUE(P().Click(u"page.next"));
    if (bEndReached)
    {
        EXPECT_EQ(LogsRequests().size(), 1u);
        EXPECT_EQ(pDisplay->GetOffset(), 92u);
        EXPECT_EQ(Rows().front()->GetUserData(), 92u);
        EXPECT_EQ(Rows().back()->GetUserData(), 99u);
        EXPECT_EQ(State(u"page.next"), "disabled");
        P().Click(u"page.next");
        EXPECT_EQ(pDisplay->GetOffset(), 92u);
        return;
    }
    ASSERT_EQ(LogsRequests().size(), 2u);
    const DevSim_SRecord older = LogsRequests()[1];
    EXPECT_EQ(Value(older, "iterator"), sIterator.ToUTF8());
    EXPECT_EQ(Value(older, "chrondir"), "0");
    EXPECT_EQ(Value(older, "max"), "100");
    EXPECT_EQ(pDisplay->GetChunkCount(), 2u);
    EXPECT_EQ(pDisplay->GetOffset(), 96u);
    EXPECT_EQ(Rows().front()->GetUserData(), 96u);
    EXPECT_EQ(Rows().back()->GetUserData(), 103u);
    EXPECT_EQ(State(u"page.next"), "normal");
}

INSTANTIATE_TEST_SUITE_P(EndOfLog, PagingWalk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "EndReached" : "MoreToCome";
                         });

// The device's iterators hold '+': the path carries them percent-encoded, so the device reads
// back exactly the iterator it gave and no raw '+' reaches it.
TEST_F(LogsDisplayTest, AnIteratorWithPlusArrivesIntact)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const std::string sIterator = pDisplay->GetTailIterator().ToUTF8();
    ASSERT_NE(sIterator.find('+'), std::string::npos);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_EQ(LogsRequests().size(), 2u);
    EXPECT_EQ(Value(LogsRequests()[1], "iterator"), sIterator);
    EXPECT_EQ(LogsRequests()[1].m_nStatus, 200);
    EXPECT_EQ(P().Sim().GetWarningCount(), 0u);
}

// ---- The three-chunk window, and the memory it holds ----

// Fifty pages towards older events and back again, on a device that lists newer events either
// way round: at most three chunks are held at any time and the held documents do not grow
// once three are held; going back, every page is the one seen at that place going forward,
// so each press of "page.previous" shows the events just newer than those shown before.
class ChunkWindow : public LogsDisplayTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ChunkWindow, FiftyPagesAndBackHoldAtMostThreeChunks)
{
    ASSERT_TRUE(StartOn(WithEvents(-1, GetParam()), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_EQ(pDisplay->ItemsPerPage(), 8);

    std::vector<std::vector<std::string>> pages{ShownTimes()};
    size_t nBytesAtThree = 0;
    size_t nMostBytes = 0;
    for (int i = 1; i < 50; ++i)
    {
        ASSERT_TRUE(P().Click(u"page.next"));
        ASSERT_LE(pDisplay->GetChunkCount(), GUI::LOGPAGER_KEEP_CHUNKS) << "page " << i;
        if (pDisplay->GetChunkCount() == GUI::LOGPAGER_KEEP_CHUNKS && nBytesAtThree == 0)
            nBytesAtThree = pDisplay->GetHeldBytes();
        nMostBytes = std::max(nMostBytes, pDisplay->GetHeldBytes());
        pages.push_back(ShownTimes());
        ASSERT_EQ(pages.back().size(), 8u) << "page " << i;
        ASSERT_NE(pages.back(), pages[pages.size() - 2]) << "page " << i;
    }
    // 400 events seen: five chunks fetched, the first two dropped again.
    EXPECT_EQ(LogsRequests().size(), 4u);
    EXPECT_EQ(pDisplay->GetChunkCount(), 3u);
    ASSERT_GT(nBytesAtThree, 0u);
    // Three chunks of 100 events are all the display holds: later chunks replace earlier ones.
    EXPECT_LE(nMostBytes, nBytesAtThree + nBytesAtThree / 10);
    EXPECT_EQ(State(u"page.previous"), "normal");
    EXPECT_TRUE(pDisplay->HasNewer());
    const size_t nForward = LogsRequests().size();

    for (int i = 48; i >= 0; --i)
    {
        ASSERT_TRUE(P().Click(u"page.previous"));
        ASSERT_LE(pDisplay->GetChunkCount(), GUI::LOGPAGER_KEEP_CHUNKS) << "page " << i;
        nMostBytes = std::max(nMostBytes, pDisplay->GetHeldBytes());
        ASSERT_EQ(ShownTimes(), pages[static_cast<size_t>(i)]) << "page " << i;
    }
    EXPECT_LE(nMostBytes, nBytesAtThree + nBytesAtThree / 10);
    // Back at the newest events: nothing newer to ask for.
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_EQ(State(u"page.previous"), "disabled");
    EXPECT_EQ(State(u"page.start"), "disabled");
    const std::vector<DevSim_SRecord> requests = LogsRequests();
    for (const DevSim_SRecord& record : requests)
        EXPECT_EQ(Value(record, "chrondir"), "0");
    // The newest chunk came back, in place of the oldest of the three, by the newest events and
    // the chunk below them (where they meet the events loaded), and on the top page one request
    // found nothing newer.
    EXPECT_EQ(requests.size() - nForward, 3u);
    EXPECT_EQ(pDisplay->GetChunkCount(), 3u);
    EXPECT_EQ(pDisplay->GetTotal(), 300u);
}

INSTANTIATE_TEST_SUITE_P(NewerOrder, ChunkWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OldestFirst" : "NewestFirst";
                         });

// "page.start" far down the log reloads the newest events and shows them from the top.
TEST_F(LogsDisplayTest, FirstPageReloadsTheNewestEvents)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const std::vector<std::string> newest = ShownTimes();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_GE(pDisplay->GetChunkCount(), 2u);
    const size_t nBefore = LogsRequests().size();
    ASSERT_TRUE(P().Click(u"page.start"));
    ASSERT_EQ(LogsRequests().size(), nBefore + 1);
    EXPECT_EQ(Value(LogsRequests().back(), "iterator"), "<absent>");
    EXPECT_EQ(pDisplay->GetChunkCount(), 1u);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_EQ(ShownTimes(), newest);
    EXPECT_EQ(State(u"page.start"), "disabled");
}

// ---- Refresh of the newest page ----

TEST_F(LogsDisplayTest, OnlyTheNewestPageIsRefreshedEveryFiveSeconds)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_TRUE(P().Tick(9));
    EXPECT_EQ(LogsRequests().size(), 1u);
    ASSERT_TRUE(P().Tick(1));
    ASSERT_EQ(LogsRequests().size(), 2u);
    EXPECT_EQ(Value(LogsRequests()[1], "max"), "24");
    EXPECT_EQ(Value(LogsRequests()[1], "iterator"), "<absent>");
    // The shorter chunk has another iterator: it replaces the list once.
    EXPECT_EQ(pDisplay->GetTotal(), 24u);

    // The same answer again changes nothing: the rows stay the same elements.
    const std::vector<CElement*> rows = Rows();
    ASSERT_TRUE(P().Tick(10));
    ASSERT_EQ(LogsRequests().size(), 3u);
    EXPECT_EQ(Rows(), rows);

    // A new event reaches the top of the newest page at the next refresh.
    P().Sim().GetDevice().AddEvent("Flow computer restarted");
    ASSERT_TRUE(P().Tick(10));
    ASSERT_EQ(LogsRequests().size(), 4u);
    EXPECT_EQ(Shown(Rows().at(0), u"view.item.text"), "Flow computer restarted");

    // Away from the newest page nothing is asked.
    ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_TRUE(P().Tick(20));
    EXPECT_EQ(LogsRequests().size(), 4u);
}

// A device whose handles come from a ring gives the newest answer's handle again with other
// events: the refresh tells "nothing changed" by the events, not by the handle. Here every
// answer carries one and the same handle.
TEST_F(LogsDisplayTest, ARefreshWithTheSameHandleAndNewEventsShowsThem)
{
    ASSERT_TRUE(StartThroughPeer(
        WithEvents(),
        [](const std::string&, std::string& sBody) {
            const size_t nStart = sBody.find("iterator=\"");
            const size_t nEnd = nStart == std::string::npos ? nStart : sBody.find('"', nStart + 10);
            if (nEnd != std::string::npos)
                sBody.replace(nStart + 10, nEnd - nStart - 10, "C+0");
        },
        EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    // The same events again with the same handle change nothing: the rows stay the same elements.
    const std::vector<CElement*> rows = Rows();
    ASSERT_TRUE(P().Tick(10));
    ASSERT_EQ(LogsRequests().size(), 2u);
    EXPECT_EQ(Rows(), rows);
    P().Sim().GetDevice().AddEvent("Flow computer restarted");
    ASSERT_TRUE(P().Tick(10));
    ASSERT_EQ(LogsRequests().size(), 3u);
    EXPECT_EQ(Shown(Rows().at(0), u"view.item.text"), "Flow computer restarted");
}

// ---- Paging newer while the log grows ----

// Two pages down the log, new events arrive (a second apart, or all within one second so their
// stamps are equal), fewer than a page, a page and a bit, or more than a chunk of them, and in
// some cases one more between every two presses; the device lists newer events newest or
// oldest first, or sends only the newest of them (the events between fetched older than
// those). The operator pages newer up to the top, pressing at once or lingering on each page
// (so that the poll on the old top page fetches the new events before the press). Each press
// shows the page just newer than the one shown: read top first, the pages hold every event
// once, in order, the old top page among them, and the top page is the newest events as the
// refresh has them.
enum ENewerOrder
{
    NEWEST_FIRST,
    OLDEST_FIRST,
    NEWEST_ONLY,
};

struct SNewerCase
{
    const char* m_pszName;
    ENewerOrder m_nOrder;
    int m_nNew;
    bool m_bLinger;
    // Every new event stamped with the same second.
    bool m_bOneSecond = false;
    // One more event arrives after each of the first presses that leave a newer page to go to.
    bool m_bBetweenPresses = false;
    // The panel (0: a window of eight events a page).
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // The operator reads the top page until its refresh has replaced the list with three pages
    // of events, before paging older.
    bool m_bRefreshedFirst = false;
    // The top page's refresh is out, its answer not yet taken, when the operator pages older.
    bool m_bRefreshOutAtNext = false;
    // One more event arrives just after the device answered the first request of the first
    // fetch of newer events (the newest events), while that fetch is still going on.
    bool m_bArriveInWalk = false;
};

void PrintTo(const SNewerCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

class NewerAfterNewEvents : public LogsDisplayTest, public ::testing::WithParamInterface<SNewerCase>
{
};

TEST_P(NewerAfterNewEvents, EachPressShowsThePageJustNewer)
{
    const SNewerCase& c = GetParam();
    DevSim_SOptions options = WithEvents(-1, c.m_nOrder == OLDEST_FIRST);
    options.m_device.m_bNewerNewestOnly = c.m_nOrder == NEWEST_ONLY;
    options.m_device.m_nEventPeriodS = 0;
    // Only the test's events come (an alarm that came as the clock moves on would be one more).
    options.m_device.m_bAlarmFollowsFlow = false;
    const int32_t nWidth = c.m_nWidth ? c.m_nWidth : EIGHT_W;
    const int32_t nHeight = c.m_nHeight ? c.m_nHeight : EIGHT_H;
    // The number of the event to add once the device has answered a request for the newest
    // events (0: none).
    auto pArmed = std::make_shared<std::atomic<int>>(0);
    if (c.m_bArriveInWalk)
    {
        Test_CDevicePeer::BodyRewrite arrive = [this, pArmed](const std::string& sQuery, std::string&) {
            if (sQuery.find("iterator=") != std::string::npos || sQuery.find("max=100") == std::string::npos)
                return;
            if (const int n = pArmed->exchange(0); n > 0)
                P().Sim().GetDevice().AddEvent("New event " + std::to_string(n));
        };
        ASSERT_TRUE(StartThroughPeer(options, std::move(arrive), nWidth, nHeight));
    }
    else
        ASSERT_TRUE(StartOn(options, nWidth, nHeight));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const size_t nPerPage = static_cast<size_t>(pDisplay->ItemsPerPage());
    ASSERT_GE(nPerPage, 3u);
    if (c.m_bRefreshedFirst)
    {
        const size_t nRequests = LogsRequests().size();
        ASSERT_TRUE(P().Tick(12));
        ASSERT_GT(LogsRequests().size(), nRequests);
        ASSERT_EQ(pDisplay->GetTotal(), 3 * nPerPage);
    }
    std::vector<std::string> expected = ShownRows();
    if (c.m_bRefreshOutAtNext)
    {
        // The press comes before the refresh's answer is taken.
        P().App().m_nNow += GUI2::GUI2_LOGS_PERIOD_MS;
        P().App().OnPollTimer();
        ASSERT_EQ(pDisplay->GetKindOut(), GUI2::GUI2_LOGS_KIND_REFRESH);
    }
    ASSERT_TRUE(P().Click(u"page.next"));
    const std::vector<std::string> second = ShownRows();
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_TRUE(P().Click(u"page.next"));

    int nAdded = 0;
    const auto add = [&] {
        ++nAdded;
        P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + (c.m_bOneSecond ? 1 : nAdded));
        P().Sim().GetDevice().AddEvent("New event " + std::to_string(nAdded));
    };
    for (int i = 1; i <= c.m_nNew; ++i)
        add();
    const int nTicks = c.m_bLinger ? 12 : 0;
    ASSERT_TRUE(P().Tick(nTicks));
    if (c.m_bArriveInWalk)
    {
        ++nAdded;
        P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + nAdded);
        pArmed->store(nAdded);
    }
    // Read top first, so each press's page goes in front of those seen before.
    std::vector<std::string> seen;
    for (int nPresses = 0; State(u"page.previous") == "normal"; ++nPresses)
    {
        ASSERT_LT(nPresses, 120);
        ASSERT_TRUE(P().Click(u"page.previous"));
        const std::vector<std::string> page = ShownRows();
        ASSERT_FALSE(page.empty());
        seen.insert(seen.begin(), page.begin(), page.end());
        // Lingering moves nothing; only the top page follows the device.
        ASSERT_TRUE(P().Tick(nTicks));
        if (State(u"page.previous") == "normal")
        {
            EXPECT_EQ(ShownRows(), page);
            if (c.m_bBetweenPresses && nPresses < 20)
                add();
        }
    }
    // The new events seen are the newest first, each once, down to the first of them; below
    // them the pages read before they came.
    size_t nNewSeen = 0;
    while (nNewSeen < seen.size() && NewNumber(seen[nNewSeen]) != 0)
        ++nNewSeen;
    ASSERT_GE(nNewSeen, static_cast<size_t>(c.m_nNew));
    for (size_t i = 0; i < nNewSeen; ++i)
        EXPECT_EQ(NewNumber(seen[i]), static_cast<int>(nNewSeen - i)) << "row " << i << ": " << seen[i];
    EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<std::ptrdiff_t>(nNewSeen), seen.end()), expected);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_EQ(State(u"page.start"), "disabled");
    EXPECT_EQ(pArmed->load(), 0) << "the event meant to arrive during the fetch never did";
    // Newer events come from answers every device lists alike: none asks for chrondir 1.
    for (const DevSim_SRecord& record : LogsRequests())
        EXPECT_EQ(Value(record, "chrondir"), "0");

    // At the top the refresh runs again and the page is the newest events, whole: the events
    // that came after the last fetch among them.
    const size_t nRequests = LogsRequests().size();
    ASSERT_TRUE(P().Tick(12));
    EXPECT_GT(LogsRequests().size(), nRequests);
    EXPECT_EQ(Value(LogsRequests().back(), "iterator"), "<absent>");
    const std::vector<std::string> top = ShownRows();
    ASSERT_EQ(top.size(), nPerPage);
    EXPECT_EQ(NewNumber(top.front()), nAdded);
    EXPECT_LE(static_cast<size_t>(nAdded) - nNewSeen, nPerPage - 1);
}

INSTANTIATE_TEST_SUITE_P(
    OrdersAndCounts, NewerAfterNewEvents,
    ::testing::Values(SNewerCase{"FewerThanAPageNewestFirst", NEWEST_FIRST, 5, false},
                      SNewerCase{"FewerThanAPageOldestFirstLingering", OLDEST_FIRST, 5, true},
                      SNewerCase{"APageAndABitNewestFirst", NEWEST_FIRST, 14, false},
                      SNewerCase{"APageAndABitNewestFirstLingering", NEWEST_FIRST, 14, true},
                      SNewerCase{"APageAndABitOldestFirst", OLDEST_FIRST, 14, false},
                      SNewerCase{"APageAndABitOldestFirstLingering", OLDEST_FIRST, 14, true},
                      SNewerCase{"TwentyOldestFirst", OLDEST_FIRST, 20, false},
                      SNewerCase{"MoreThanAChunkNewestFirstLingering", NEWEST_FIRST, 150, true},
                      SNewerCase{"MoreThanAChunkOldestFirst", OLDEST_FIRST, 150, false},
                      SNewerCase{"AChunkExactlyNewestFirst", NEWEST_FIRST, 100, false},
                      SNewerCase{"FewerThanAPageNewestOnly", NEWEST_ONLY, 5, false},
                      SNewerCase{"APageAndABitNewestOnlyLingering", NEWEST_ONLY, 14, true},
                      SNewerCase{"AChunkExactlyNewestOnly", NEWEST_ONLY, 100, false},
                      SNewerCase{"MoreThanAChunkNewestOnly", NEWEST_ONLY, 150, false},
                      SNewerCase{"MoreThanAChunkNewestOnlyLingering", NEWEST_ONLY, 150, true},
                      SNewerCase{"MoreThanTwoChunksNewestOnly", NEWEST_ONLY, 250, false},
                      SNewerCase{"AGapLongerThanThreeChunksNewestOnly", NEWEST_ONLY, 450, false}),
    [](const ::testing::TestParamInfo<SNewerCase>& info) { return std::string(info.param.m_pszName); });

// The same walk with the new events' stamps all in one second, and with one more event coming
// between every two presses, in each order and on the panel sizes operators use.
INSTANTIATE_TEST_SUITE_P(
    WithinASecondAndBetweenPresses, NewerAfterNewEvents,
    ::testing::Values(SNewerCase{"InOneSecondNewestFirst", NEWEST_FIRST, 14, false, true},
                      SNewerCase{"InOneSecondOldestFirst", OLDEST_FIRST, 14, false, true},
                      SNewerCase{"InOneSecondOldestFirstPortrait", OLDEST_FIRST, 14, false, true, false, 480, 800},
                      SNewerCase{"InOneSecondOldestFirstLandscape", OLDEST_FIRST, 14, true, true, false, 800, 480},
                      SNewerCase{"InOneSecondNewestOnly", NEWEST_ONLY, 14, false, true},
                      SNewerCase{"MoreThanAChunkInOneSecondOldestFirst", OLDEST_FIRST, 150, false, true},
                      SNewerCase{"MoreThanAChunkInOneSecondNewestOnly", NEWEST_ONLY, 150, false, true},
                      SNewerCase{"BetweenPressesNewestFirst", NEWEST_FIRST, 14, false, false, true},
                      SNewerCase{"BetweenPressesNewestFirstWide", NEWEST_FIRST, 14, false, false, true, 1024, 600},
                      SNewerCase{"BetweenPressesNewestFirstLingering", NEWEST_FIRST, 14, true, false, true},
                      SNewerCase{"BetweenPressesNewestFirstLingeringWide", NEWEST_FIRST, 14, true, false, true, 1280, 800},
                      SNewerCase{"BetweenPressesFewNewestFirstWide", NEWEST_FIRST, 3, false, false, true, 1024, 600},
                      SNewerCase{"BetweenPressesOldestFirst", OLDEST_FIRST, 14, false, false, true},
                      SNewerCase{"BetweenPressesInOneSecondOldestFirst", OLDEST_FIRST, 14, false, true, true, 800, 480},
                      SNewerCase{"BetweenPressesNewestOnly", NEWEST_ONLY, 14, false, false, true},
                      SNewerCase{"BetweenPressesMoreThanAChunkNewestFirst", NEWEST_FIRST, 150, false, false, true},
                      SNewerCase{"BetweenPressesMoreThanAChunkNewestOnly", NEWEST_ONLY, 150, false, false, true}),
    [](const ::testing::TestParamInfo<SNewerCase>& info) { return std::string(info.param.m_pszName); });

// The same after the top page's refresh has replaced the loaded chunk with three pages of
// events, fewer than a newer answer holds below the new events: the answer then reaches below
// the events loaded. With nothing new, a burst, a burst and one more event between presses, in
// each order, on the landscape panel and in the window.
INSTANTIATE_TEST_SUITE_P(
    AfterARefresh, NewerAfterNewEvents,
    ::testing::Values(SNewerCase{"NothingNewNewestFirst", NEWEST_FIRST, 0, false, false, false, 800, 480, true},
                      SNewerCase{"FourteenNewestFirst", NEWEST_FIRST, 14, false, false, false, 800, 480, true},
                      SNewerCase{"FourteenOldestFirstLingering", OLDEST_FIRST, 14, true, false, false, 0, 0, true},
                      SNewerCase{"FourteenNewestOnly", NEWEST_ONLY, 14, false, false, false, 800, 480, true},
                      SNewerCase{"FourteenNewestOnlyBetweenPresses", NEWEST_ONLY, 14, false, false, true, 800, 480, true},
                      SNewerCase{"FourteenInOneSecondBetweenPresses", NEWEST_FIRST, 14, false, true, true, 0, 0, true},
                      SNewerCase{"MoreThanAChunkNewestOnly", NEWEST_ONLY, 150, false, false, false, 800, 480, true}),
    [](const ::testing::TestParamInfo<SNewerCase>& info) { return std::string(info.param.m_pszName); });

// The same with requests out at the moments that matter: the top page's refresh out when the
// operator leaves the top (its answer comes after the press), and one more event arriving just
// after the device answered the first request of the fetch of newer events (it is newer than
// everything that fetch brings).
INSTANTIATE_TEST_SUITE_P(
    RequestsOut, NewerAfterNewEvents,
    ::testing::Values(
        SNewerCase{"RefreshOutWhenLeaving", NEWEST_FIRST, 14, false, false, false, 800, 480, false, true},
        SNewerCase{"RefreshedAndRefreshOutWhenLeaving", NEWEST_FIRST, 14, false, false, false, 800, 480, true, true},
        SNewerCase{"ArrivingInTheFetch", NEWEST_FIRST, 14, false, false, false, 800, 480, false, false, true},
        SNewerCase{"ArrivingInTheFetchAfterARefresh", OLDEST_FIRST, 14, false, false, false, 800, 480, true, false,
                   true},
        SNewerCase{"ArrivingInALongFetchNewestOnly", NEWEST_ONLY, 150, false, false, false, 0, 0, false, false, true},
        SNewerCase{"ArrivingInTheFetchLingering", NEWEST_FIRST, 14, true, false, false, 800, 480, true, true, true}),
    [](const ::testing::TestParamInfo<SNewerCase>& info) { return std::string(info.param.m_pszName); });

// The oldest and the newest of the new events look alike (same second, text and tags), so the
// ends of a newer answer cannot tell its order: every event still shows once, in order, in
// each order a device sends them.
class NewerEndsAlike : public LogsDisplayTest, public ::testing::WithParamInterface<ENewerOrder>
{
};

TEST_P(NewerEndsAlike, EveryEventShowsOnceInOrder)
{
    DevSim_SOptions options = WithEvents(-1, GetParam() == OLDEST_FIRST);
    options.m_device.m_bNewerNewestOnly = GetParam() == NEWEST_ONLY;
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_bAlarmFollowsFlow = false;
    ASSERT_TRUE(StartOn(options, EIGHT_W, EIGHT_H));
    std::vector<std::string> expected;
    for (int nPage = 0; nPage < 2; ++nPage)
    {
        for (CElement* pRow : Rows())
            expected.push_back(Shown(pRow, u"view.item.time.text") + " " + Shown(pRow, u"view.item.text"));
        ASSERT_TRUE(P().Click(u"page.next"));
    }
    std::vector<std::string> added;
    for (int i = 1; i <= 14; ++i)
    {
        const bool bEnd = i == 1 || i == 14;
        P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + (bEnd ? 1 : i));
        const std::string text = bEnd ? "Pump P-2 stopped" : "New event " + std::to_string(i);
        P().Sim().GetDevice().AddEvent(text);
        added.insert(added.begin(), text);
    }
    std::vector<std::string> seen;
    for (int nPresses = 0; State(u"page.previous") == "normal"; ++nPresses)
    {
        ASSERT_LT(nPresses, 20);
        ASSERT_TRUE(P().Click(u"page.previous"));
        std::vector<std::string> page;
        for (CElement* pRow : Rows())
            page.push_back(Shown(pRow, u"view.item.time.text") + " " + Shown(pRow, u"view.item.text"));
        seen.insert(seen.begin(), page.begin(), page.end());
    }
    ASSERT_EQ(seen.size(), added.size() + expected.size()) << ::testing::PrintToString(seen) << ::testing::PrintToString(expected);
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(seen[i].substr(seen[i].find(' ') + 1), added[i]) << "row " << i;
    EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<std::ptrdiff_t>(added.size()), seen.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, NewerEndsAlike, ::testing::Values(NEWEST_FIRST, OLDEST_FIRST, NEWEST_ONLY),
                         [](const ::testing::TestParamInfo<ENewerOrder>& info) {
                             return std::string(info.param == NEWEST_FIRST   ? "NewestFirst"
                                                : info.param == OLDEST_FIRST ? "OldestFirst"
                                                                             : "NewestOnly");
                         });

// Nothing about a device's order of newer events is carried over: a device listing a burst
// newest first and, after it, one oldest first (switched between them, as the end-to-end
// session does) shows both bursts in order, the page of the oldest new events and then the
// top page.
TEST_F(LogsDisplayTest, BurstsInEitherOrderShowInOrder)
{
    ASSERT_TRUE(StartOn(WithEvents(), 480, 800));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const size_t nPerPage = static_cast<size_t>(pDisplay->ItemsPerPage());
    ASSERT_GT(nPerPage, 3u);
    ASSERT_LT(nPerPage, 14u);
    for (const bool bOldestFirst : {false, true})
    {
        P().Sim().GetDevice().SetNewerOldestFirst(bOldestFirst);
        const std::string sBurst = bOldestFirst ? "Oldest first " : "Newest first ";
        ASSERT_TRUE(P().Click(u"page.next"));
        ASSERT_TRUE(P().Click(u"page.next"));
        for (int i = 1; i <= 14; ++i)
        {
            P().Sim().GetDevice().AdvanceClock(1);
            P().Sim().GetDevice().AddEvent(sBurst + std::to_string(i));
        }
        ASSERT_TRUE(P().Click(u"page.previous"));
        ASSERT_TRUE(P().Click(u"page.previous"));
        ASSERT_TRUE(P().Tick(12));
        std::vector<std::vector<std::string>> pages;
        for (int nPage = 0; nPage < 2; ++nPage)
        {
            ASSERT_TRUE(P().Click(u"page.previous"));
            pages.emplace_back();
            for (CElement* pRow : Rows())
                pages.back().push_back(Shown(pRow, u"view.item.text"));
        }
        std::vector<std::string> oldest, top;
        for (size_t i = 14 % nPerPage; i >= 1; --i)
            oldest.push_back(sBurst + std::to_string(i));
        for (size_t i = 14; i > 14 % nPerPage; --i)
            top.push_back(sBurst + std::to_string(i));
        top.resize(nPerPage);
        EXPECT_EQ(pages[0], oldest);
        EXPECT_EQ(pages[1], top);
        EXPECT_EQ(State(u"page.previous"), "disabled");
    }
}

// A device that sends only the newest newer events, and logs only the test's events (no
// routine events, no alarms as its clock moves on).
DevSim_SOptions OnlyTestEventsNewestOnly()
{
    DevSim_SOptions options = WithEvents();
    options.m_device.m_bNewerNewestOnly = true;
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_bAlarmFollowsFlow = false;
    return options;
}

// More new events than one answer holds: the events below the newest fail to come. What was
// read of them goes with the error (nothing shown twice or out of order, the page read stays),
// and the next "newer" press asks again and shows the page just newer, the oldest new events.
TEST_F(LogsDisplayTest, AGapThatFailsIsAskedForAgain)
{
    ASSERT_TRUE(StartOn(OnlyTestEventsNewestOnly(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_TRUE(P().Click(u"page.next"));
    for (int i = 1; i <= 150; ++i)
    {
        P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + i);
        P().Sim().GetDevice().AddEvent("New event " + std::to_string(i));
    }
    // Back on the top page the display asks at once for newer events: the newest come slowly;
    // once the device has that request, the next one, the events below them, fails.
    const size_t nBefore = LogsRequests().size();
    ASSERT_TRUE(P().SetFault("slow:1000@/logs*1"));
    pDisplay->PreviousPage();
    ASSERT_EQ(pDisplay->GetOffset(), 0u);
    const std::vector<std::string> top = ShownTimes();
    for (int i = 0; i < 500 && LogsRequests().size() < nBefore + 1; ++i)
    {
        P().Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(LogsRequests().size(), nBefore + 1);
    EXPECT_EQ(Value(LogsRequests().back(), "iterator"), "<absent>");
    ASSERT_TRUE(P().SetFault("error500:Busy@/logs*1"));
    ASSERT_TRUE(P().Settle());
    ASSERT_EQ(LogsRequests().size(), nBefore + 2);
    EXPECT_EQ(Value(LogsRequests().back(), "chrondir"), "0");
    EXPECT_NE(Value(LogsRequests().back(), "iterator"), "<absent>");
    EXPECT_NE(P().FindVisible(u"view.message"), nullptr);
    EXPECT_EQ(pDisplay->GetChunkCount(), 1u);
    EXPECT_EQ(pDisplay->GetTotal(), 100u);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_EQ(ShownTimes(), top);

    ASSERT_TRUE(P().Click(u"page.previous"));
    std::vector<std::string> texts;
    for (CElement* pRow : Rows())
        texts.push_back(Shown(pRow, u"view.item.text"));
    // Pages count from the newest event: 150 new events leave six on the page just newer.
    EXPECT_EQ(texts, (std::vector<std::string>{"New event 6", "New event 5", "New event 4", "New event 3",
                                               "New event 2", "New event 1"}));
    EXPECT_EQ(pDisplay->GetTotal(), 250u);
}

// Among the events newer than those loaded is one that looks like the newest one loaded (same
// second, text and tags): amid the gap below newest-only newer events, or as the last event of
// a gap answer (200 new events: the newer answer holds the newest 100, the first gap answer the
// other 100, whose oldest is the lookalike; the next answer, which the device names as coming
// below it, starts with the real one). The gap still ends at the events loaded, not at the
// lookalike, and every event shows once, in order.
struct SLookalikeCase
{
    const char* m_pszName;
    int m_nNew;
    int m_nLookalike; // which of the new events looks like the newest one loaded
};

class GapLookalike : public LogsDisplayTest, public ::testing::WithParamInterface<SLookalikeCase>
{
};

TEST_P(GapLookalike, TheGapEndsAtTheEventsLoaded)
{
    const SLookalikeCase& c = GetParam();
    ASSERT_TRUE(StartOn(OnlyTestEventsNewestOnly(), EIGHT_W, EIGHT_H));
    P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 1);
    P().Sim().GetDevice().AddEvent("Pump P-1 started");
    ASSERT_TRUE(P().Tick(12));
    ASSERT_EQ(Shown(Rows().at(0), u"view.item.text"), "Pump P-1 started");
    ASSERT_TRUE(P().Click(u"page.next"));
    std::vector<std::string> expected;
    for (int i = 1; i <= c.m_nNew; ++i)
    {
        const bool bLookalike = i == c.m_nLookalike;
        const std::string text = bLookalike ? "Pump P-1 started" : "New event " + std::to_string(i);
        P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + (bLookalike ? 1 : i + 1));
        P().Sim().GetDevice().AddEvent(text);
        expected.insert(expected.begin(), text);
    }
    expected.push_back("Pump P-1 started");
    std::vector<std::string> seen;
    for (int nPresses = 0; State(u"page.previous") == "normal"; ++nPresses)
    {
        ASSERT_LT(nPresses, 40);
        ASSERT_TRUE(P().Click(u"page.previous"));
        std::vector<std::string> page;
        for (CElement* pRow : Rows())
            page.push_back(Shown(pRow, u"view.item.text"));
        seen.insert(seen.begin(), page.begin(), page.end());
    }
    ASSERT_GE(seen.size(), expected.size());
    seen.resize(expected.size());
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Places, GapLookalike,
                         ::testing::Values(SLookalikeCase{"AmidTheGap", 150, 20},
                                           SLookalikeCase{"EndingAGapAnswer", 200, 1}),
                         [](const ::testing::TestParamInfo<SLookalikeCase>& info) {
                             return std::string(info.param.m_pszName);
                         });

// A device whose answers to an iterator continue from that very iterator would be asked the
// same thing forever: older events while paging older, or the events of a gap below newer
// ones. The display takes no such answer, closes that way and says why; presses after it ask
// nothing more.
class StuckIterator : public LogsDisplayTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(StuckIterator, StopsAndTellsTheOperator)
{
    const bool bGap = std::string(GetParam()) == "GapBelowNewerEvents";
    DevSim_SOptions options = bGap ? OnlyTestEventsNewestOnly() : WithEvents();
    // Every answer to chrondir 0 with an iterator names that iterator again.
    ASSERT_TRUE(StartThroughPeer(
        options,
        [](const std::string& sQuery, std::string& sBody) {
            std::string sAsked = Test_QueryValue(sQuery, "iterator");
            if (sAsked.empty() || Test_QueryValue(sQuery, "chrondir") != "0")
                return;
            for (size_t nAt = sAsked.find("%2B"); nAt != std::string::npos; nAt = sAsked.find("%2B", nAt))
                sAsked.replace(nAt, 3, "+");
            const size_t nStart = sBody.find("iterator=\"");
            const size_t nEnd = nStart == std::string::npos ? nStart : sBody.find('"', nStart + 10);
            if (nEnd != std::string::npos)
                sBody.replace(nStart + 10, nEnd - nStart - 10, sAsked);
        },
        EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const char16_t* const pszButton = bGap ? u"page.previous" : u"page.next";
    if (bGap)
    {
        ASSERT_TRUE(P().Click(u"page.next"));
        for (int i = 1; i <= 150; ++i)
        {
            P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + i);
            P().Sim().GetDevice().AddEvent("New event " + std::to_string(i));
        }
    }
    // Towards the answer that does not advance.
    for (int i = 0; i < 20 && !P().FindVisible(u"view.message"); ++i)
        ASSERT_TRUE(P().Click(pszButton));
    EXPECT_EQ(P().TextOf(u"view.message"),
              "Failed to obtain events.\r\n\r\n(The device's event iterator does not advance.)");
    const size_t nTotal = pDisplay->GetTotal();
    const size_t nRequests = LogsRequests().size();
    for (int i = 0; i < 3; ++i)
        P().Click(pszButton);
    ASSERT_TRUE(P().Settle());
    EXPECT_EQ(LogsRequests().size(), nRequests);
    EXPECT_EQ(pDisplay->GetTotal(), nTotal);
    EXPECT_EQ(State(pszButton), "disabled");
    // What was loaded still reads in order, each event once.
    std::vector<std::string> times;
    for (size_t i = 0; i < nTotal; ++i)
        times.push_back(pDisplay->GetEvent(i)->m_sTime.ToUTF8() + pDisplay->GetEvent(i)->m_sText.ToUTF8());
    EXPECT_EQ(std::set<std::string>(times.begin(), times.end()).size(), times.size());
}

INSTANTIATE_TEST_SUITE_P(Ways, StuckIterator, ::testing::Values("OlderEvents", "GapBelowNewerEvents"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// With nothing new, "newer" from the top page finds nothing, and the newest page is followed
// again.
TEST_F(LogsDisplayTest, NewerAtTheTopWithNothingNewEndsAtTheNewest)
{
    DevSim_SOptions options = WithEvents();
    options.m_device.m_nEventPeriodS = 0;
    ASSERT_TRUE(StartOn(options, EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const std::vector<std::string> top = ShownTimes();
    ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_TRUE(P().Click(u"page.previous"));
    EXPECT_EQ(ShownTimes(), top);
    ASSERT_TRUE(P().Click(u"page.previous"));
    EXPECT_EQ(ShownTimes(), top);
    EXPECT_EQ(State(u"page.previous"), "disabled");
    EXPECT_FALSE(pDisplay->HasNewer());
    P().Sim().GetDevice().AddEvent("Flow computer restarted");
    ASSERT_TRUE(P().Tick(10));
    EXPECT_EQ(Shown(Rows().at(0), u"view.item.text"), "Flow computer restarted");
}

// A "newer" press while the older chunk is on its way: the page it shows stays when the chunk
// lands (the chunk is added below), and "older" then walks on from there.
TEST_F(LogsDisplayTest, ANewerPressWhileOlderEventsComeStays)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    std::vector<std::vector<std::string>> pages;
    for (int i = 0; i < 11; ++i)
    {
        pages.push_back(ShownTimes());
        ASSERT_TRUE(P().Click(u"page.next"));
    }
    ASSERT_EQ(pDisplay->GetOffset(), 88u);
    ASSERT_TRUE(P().SetFault("slow:1500@/logs*1"));
    pDisplay->NextPage();
    P().Pump();
    ASSERT_EQ(pDisplay->GetKindOut(), GUI2::GUI2_LOGS_KIND_OLDER);
    pDisplay->PreviousPage();
    P().Pump();
    EXPECT_EQ(pDisplay->GetOffset(), 80u);
    ASSERT_TRUE(P().Settle());
    EXPECT_EQ(pDisplay->GetChunkCount(), 2u);
    EXPECT_EQ(pDisplay->GetOffset(), 80u);
    EXPECT_EQ(ShownTimes(), pages[10]);
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);
    ASSERT_TRUE(P().Click(u"page.next"));
    EXPECT_EQ(pDisplay->GetOffset(), 88u);
    ASSERT_TRUE(P().Click(u"page.next"));
    EXPECT_EQ(pDisplay->GetOffset(), 96u);
    EXPECT_EQ(LogsRequests().size(), 2u);
}

// ---- Devices that answer newer events with the newest of them ----

// Two pages down the log, new events arrive (within one second, or a second apart): more than a
// page, more than a chunk, or far more than the chunks held. The device answers a request for
// newer events with the newest max of them, in either order, and says the end is reached only
// when nothing newer was left out. Paging newer up to the top shows every new event once, newest
// first, above the pages read, none skipped; no press costs more than gap / max + 2 requests.
struct SNewestMaxCase
{
    const char* m_pszName;
    int m_nNew;
    bool m_bOneSecond;
    bool m_bOldestFirst;
    int32_t m_nWidth;
    int32_t m_nHeight;
};

void PrintTo(const SNewestMaxCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

// A device whose newer answers hold the newest max events newer than the iterator, oldest or
// newest first; only the test's events are logged.
DevSim_SOptions NewestMaxDevice(bool bOldestFirst)
{
    DevSim_SOptions options = WithEvents(-1, bOldestFirst);
    options.m_device.m_bNewerNewestOnly = true;
    options.m_device.m_bNewerEndWhenAll = true;
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_bAlarmFollowsFlow = false;
    return options;
}

class NewestMaxNewer : public LogsDisplayTest, public ::testing::WithParamInterface<SNewestMaxCase>
{
};

TEST_P(NewestMaxNewer, EveryNewEventOnceNewestFirst)
{
    const SNewestMaxCase& c = GetParam();
    ASSERT_TRUE(StartOn(NewestMaxDevice(c.m_bOldestFirst), c.m_nWidth, c.m_nHeight));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const size_t nPerPage = static_cast<size_t>(pDisplay->ItemsPerPage());
    std::vector<std::string> expected = ShownRows();
    ASSERT_TRUE(P().Click(u"page.next"));
    const std::vector<std::string> second = ShownRows();
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_TRUE(P().Click(u"page.next"));
    for (int i = 1; i <= c.m_nNew; ++i)
    {
        P().Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + (c.m_bOneSecond ? 1 : i));
        P().Sim().GetDevice().AddEvent("New event " + std::to_string(i));
    }
    const uint32_t nMostPerPress = static_cast<uint32_t>(c.m_nNew / 100 + 2);
    std::vector<std::string> seen;
    for (size_t nPresses = 0; State(u"page.previous") == "normal"; ++nPresses)
    {
        ASSERT_LT(nPresses, c.m_nNew / nPerPage + 10);
        const uint32_t nBefore = pDisplay->GetLogsSlot().GetSequenceCount();
        ASSERT_TRUE(P().Click(u"page.previous"));
        EXPECT_LE(pDisplay->GetLogsSlot().GetSequenceCount() - nBefore, nMostPerPress) << "press " << nPresses;
        ASSERT_EQ(P().FindVisible(u"view.message"), nullptr) << P().TextOf(u"view.message");
        ASSERT_EQ(P().FindVisible(u"view.loading"), nullptr);
        const std::vector<std::string> page = ShownRows();
        ASSERT_FALSE(page.empty());
        seen.insert(seen.begin(), page.begin(), page.end());
    }
    ASSERT_EQ(seen.size(), expected.size() + static_cast<size_t>(c.m_nNew));
    size_t nWrong = 0;
    for (int i = 0; i < c.m_nNew; ++i)
        if (NewNumber(seen[static_cast<size_t>(i)]) != c.m_nNew - i && nWrong++ < 5)
            ADD_FAILURE() << "row " << i << ": " << seen[static_cast<size_t>(i)];
    EXPECT_EQ(nWrong, 0u);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + c.m_nNew, seen.end()), expected);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    // The top page is the newest events, and its refresh asks for nothing else.
    const uint32_t nBefore = pDisplay->GetLogsSlot().GetSequenceCount();
    ASSERT_TRUE(P().Tick(24));
    EXPECT_LE(pDisplay->GetLogsSlot().GetSequenceCount() - nBefore, 3u);
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(NewNumber(ShownRows().front()), c.m_nNew);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewestMaxNewer,
    ::testing::Values(SNewestMaxCase{"FourteenInOneSecondNewestFirstPortrait", 14, true, false, 480, 800},
                      SNewestMaxCase{"FourteenInOneSecondOldestFirstPortrait", 14, true, true, 480, 800},
                      SNewestMaxCase{"FourteenInOneSecondNewestFirstLandscape", 14, true, false, 800, 480},
                      SNewestMaxCase{"FourteenInOneSecondOldestFirstLandscape", 14, true, true, 800, 480},
                      SNewestMaxCase{"HundredTwentyNewestFirstPortrait", 120, false, false, 480, 800},
                      SNewestMaxCase{"HundredTwentyOldestFirstPortrait", 120, false, true, 480, 800},
                      SNewestMaxCase{"HundredTwentyNewestFirstLandscape", 120, false, false, 800, 480},
                      SNewestMaxCase{"HundredTwentyOldestFirstLandscape", 120, false, true, 800, 480},
                      SNewestMaxCase{"ThreeThousandNewestFirstPortrait", 3000, false, false, 480, 800},
                      SNewestMaxCase{"ThreeThousandOldestFirstPortrait", 3000, false, true, 480, 800},
                      SNewestMaxCase{"ThreeThousandNewestFirstLandscape", 3000, false, false, 800, 480},
                      SNewestMaxCase{"ThreeThousandOldestFirstLandscape", 3000, false, true, 800, 480}),
    Test_NamedBy<&SNewestMaxCase::m_pszName>());

// A device whose log has no end: every answer is a full chunk of events never sent before, with
// a new iterator. After 25 presses older and 25 newer, no press has asked for more than a
// bounded number of chunks, the display has said that the log could not be followed, nothing
// is left loading, and without a press only the top page's refresh asks the device anything.
class EndlessLog : public LogsDisplayTest, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
};

TEST_P(EndlessLog, PressesAreBoundedAndNothingAsksByItself)
{
    ASSERT_TRUE(StartOn(WithEvents(), GetParam().first, GetParam().second));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    P().Sim().GetDevice().SetLogsAnswer(DEVSIM_LOGS_ENDLESS);
    bool bSaid = false;
    for (int i = 0; i < 50; ++i)
    {
        const uint32_t nBefore = pDisplay->GetLogsSlot().GetSequenceCount();
        ASSERT_TRUE(P().Click(i < 25 ? u"page.next" : u"page.previous"));
        EXPECT_LE(pDisplay->GetLogsSlot().GetSequenceCount() - nBefore, 50u) << "press " << i;
        bSaid = bSaid || P().TextOf(u"view.message") == "Failed to obtain events.\r\n\r\n(The device's event log "
                                                          "could not be followed: the newest events are shown.)";
    }
    EXPECT_TRUE(bSaid);
    ASSERT_TRUE(P().Settle());
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);
    const uint32_t nBefore = pDisplay->GetLogsSlot().GetSequenceCount();
    const size_t nRecorded = LogsRequests().size();
    // A minute without a press: at most the refresh of the top page, every five seconds.
    ASSERT_TRUE(P().Tick(120));
    const uint32_t nAsked = pDisplay->GetLogsSlot().GetSequenceCount() - nBefore;
    EXPECT_LE(nAsked, 13u);
    const std::vector<DevSim_SRecord> records = LogsRequests();
    for (size_t i = records.size() - std::min<size_t>(nAsked, records.size() - nRecorded); i < records.size(); ++i)
        EXPECT_EQ(Value(records[i], "iterator"), "<absent>") << "request " << i;
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Panels, EndlessLog,
                         ::testing::Values(std::make_pair(480, 800), std::make_pair(800, 480)),
                         [](const ::testing::TestParamInfo<std::pair<int32_t, int32_t>>& info) {
                             return info.param.first < info.param.second ? "Portrait" : "Landscape";
                         });

// ---- Every chunk joins the list ----

// Each chunk put above the list must go on with the list's top event by event, however it was
// fetched: by the walk down from the newest, or again by the iterator saved when it was let go.
// Devices that make a saved iterator name something else: a chunk once trimmed where it held the
// list's top again (its iterator fetches it whole), cursor handles from a small ring given again
// with later chunks, handles the device forgot (a restart), a gap longer than a walk may read, a
// run of identical events longer than the match. The operator dives down the log, events come,
// and climbs back with "newer" up to the top: the pages read in the climb are the device's log
// from its newest event down, each event once, and no press costs more than the case allows.
enum EJoinCase
{
    JOIN_TRIMMED_CHUNK,    // a chunk trimmed by an overlap, let go above and fetched again
    JOIN_RING_HANDLES,     // a saved handle the device gave again with a later chunk
    JOIN_FORGOTTEN,        // saved handles the device forgot
    JOIN_PAST_THE_CAP,     // more new events than a walk reads
    JOIN_BURST,            // a run of identical events at the top, more of them arriving
    JOIN_BURST_LONGER,     // the same, the run longer than the events loaded
};

struct SJoinCase
{
    const char* m_pszName;
    EJoinCase m_nCase;
    bool m_bOldestFirst;
    // Requests one press may cost at most, and the requests of all the climbs' presses.
    uint32_t m_nMostPerPress;
    uint32_t m_nClimbRequests;
    // The run of identical events at the top of a burst's log.
    uint32_t m_nRun = 120;
};

void PrintTo(const SJoinCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

// The operator's walks up and down the log, and the device's own log to compare them with.
class LogWalkTest : public LogsDisplayTest
{
protected:
    // The events of the page shown, as time and text.
    std::vector<std::string> PageEvents()
    {
        std::vector<std::string> events;
        for (CElement* pRow : Rows())
            if (const GUI::CLog* pLog = Display()->GetEvent(pRow->GetUserData()))
                events.push_back(pLog->m_sTime.ToUTF8() + " " + pLog->m_sText.ToUTF8());
        return events;
    }
    // The device's log newest first, asked past the program (and its request records).
    std::vector<std::string> DeviceLog()
    {
        DevSim_CQuery query;
        query.Parse("userkey=&language=1&filter=&max=1000&chrondir=0&datetimeformat=" +
                    DevSim_CQuery::Encode(Value(LogsRequests().front(), "datetimeformat")));
        DevSim_SResponse response;
        P().Sim().GetDevice().Handle("/logs", query, response);
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(response.m_sBody.data()),
                     static_cast<uint32_t>(response.m_sBody.size()));
        GUI::CLogsParser parser(nullptr);
        std::unique_ptr<GUI::CLogs> pLogs(parser.ParseStream(&stream));
        std::vector<std::string> events;
        for (const GUI::CLog* pLog : pLogs ? pLogs->GetItems() : std::vector<GUI::CLog*>())
            events.push_back(pLog->m_sTime.ToUTF8() + " " + pLog->m_sText.ToUTF8());
        return events;
    }
    // Presses "page.next" n times.
    void Dive(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(P().Click(u"page.next"));
    }
    // Presses "page.previous" until it is disabled; the pages read, top first, from the one
    // shown before the first press; the requests of each press in m_perPress.
    std::vector<std::string> Climb()
    {
        std::vector<std::string> seen = PageEvents();
        // Three presses in a row that leave the page with a message end it: the climb is stuck.
        for (int nPresses = 0, nStuck = 0; State(u"page.previous") == "normal" && nPresses < 120 && nStuck < 3;
             ++nPresses)
        {
            const uint32_t nBefore = Display()->GetLogsSlot().GetSequenceCount();
            const std::vector<std::string> before = PageEvents();
            const uint32_t nOffsetBefore = Display()->GetOffset();
            if (!P().Click(u"page.previous"))
                break;
            m_perPress.push_back(Display()->GetLogsSlot().GetSequenceCount() - nBefore);
            const std::vector<std::string> page = PageEvents();
            if (P().FindVisible(u"view.message"))
                m_messages.push_back(P().TextOf(u"view.message"));
            // Identical events make identical pages: a page moved when its offset did too.
            const bool bMoved = page != before || Display()->GetOffset() != nOffsetBefore;
            nStuck = P().FindVisible(u"view.message") && !bMoved ? nStuck + 1 : 0;
            if (bMoved)
                seen.insert(seen.begin(), page.begin(), page.end());
        }
        return seen;
    }
    // The pages of a climb read as the device's log from its newest event down to the page the
    // climb started from, whose first event is the nStart-th of the device's log.
    void ExpectTheLog(const std::vector<std::string>& seen, size_t nStart, const char* pszClimb, size_t nShown = 8)
    {
        const std::vector<std::string> log = DeviceLog();
        EXPECT_EQ(seen.size(), nStart + nShown) << pszClimb;
        ASSERT_LE(seen.size(), log.size()) << pszClimb;
        size_t nWrong = 0;
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i] != log[i] && nWrong++ < 3)
                ADD_FAILURE() << pszClimb << ", row " << i << ": " << seen[i] << " where the device has " << log[i];
        EXPECT_EQ(nWrong, 0u) << pszClimb << ": " << seen.size() << " rows read";
    }
    std::string PerPress() const
    {
        std::string s;
        for (uint32_t n : m_perPress)
            s += std::to_string(n) + " ";
        return s;
    }

    std::vector<uint32_t> m_perPress;
    std::vector<std::string> m_messages;
};

class EveryChunkJoins : public LogWalkTest, public ::testing::WithParamInterface<SJoinCase>
{
};

const char* const LOG_NOT_FOLLOWED =
    "Failed to obtain events.\r\n\r\n(The device's event log could not be followed: the newest events are shown.)";

TEST_P(EveryChunkJoins, TheClimbReadsTheDevicesLog)
{
    const SJoinCase& c = GetParam();
    DevSim_SOptions options = WithEvents(-1, c.m_bOldestFirst);
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_bAlarmFollowsFlow = false;
    if (c.m_nCase == JOIN_RING_HANDLES)
        options.m_device.m_nLogHandles = 3;
    if (c.m_nCase == JOIN_FORGOTTEN)
        options.m_device.m_nLogHandleLifeS = 600;
    if (c.m_nCase == JOIN_BURST || c.m_nCase == JOIN_BURST_LONGER)
        options.m_device.m_nBurstEvents = c.m_nRun;
    ASSERT_TRUE(StartOn(options, EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_EQ(pDisplay->ItemsPerPage(), 8);
    DevSim_CDevice& device = P().Sim().GetDevice();
    const auto addNew = [&](int n) {
        for (int i = 1; i <= n; ++i)
            device.AddEvent("New event " + std::to_string(i));
    };

    switch (c.m_nCase)
    {
    case JOIN_TRIMMED_CHUNK:
    {
        // The walk's last answer holds 70 events of the list's top again: that chunk is
        // trimmed. The second dive lets it go above the list, and the second climb fetches it
        // and the one above it again.
        Dive(40);
        addNew(30);
        ExpectTheLog(Climb(), 40 * 8 + 30, "first climb");
        Dive(60);
        ExpectTheLog(Climb(), 60 * 8, "second climb");
        break;
    }
    case JOIN_RING_HANDLES:
    case JOIN_FORGOTTEN:
    {
        // Two chunks let go above the list; their saved handles name other chunks by the time
        // the climb asks for them, or nothing at all.
        Dive(60);
        addNew(30);
        if (c.m_nCase == JOIN_FORGOTTEN)
            device.ForgetLogHandles();
        ExpectTheLog(Climb(), 60 * 8 + 30, "climb");
        // A refused handle is never asked for again.
        std::set<std::string> refused;
        for (const DevSim_SRecord& record : LogsRequests())
        {
            EXPECT_EQ(refused.count(Value(record, "iterator")), 0u) << Value(record, "iterator");
            if (record.m_nStatus != 200)
                refused.insert(Value(record, "iterator"));
        }
        break;
    }
    case JOIN_PAST_THE_CAP:
    {
        // Ten pages down, 4500 new events: more than a walk reads. The press that gives up shows
        // the newest page and says so; nothing is asked again for the same outcome, and older
        // paging from the newest page goes on down the device's log.
        Dive(10);
        addNew(4500);
        Climb();
        ASSERT_FALSE(m_messages.empty());
        EXPECT_EQ(m_messages.back(), LOG_NOT_FOLLOWED);
        const std::vector<std::string> log = DeviceLog();
        EXPECT_EQ(PageEvents(), std::vector<std::string>(log.begin(), log.begin() + 8));
        EXPECT_EQ(pDisplay->GetOffset(), 0u);
        // Two presses on a page that stays where it is would be the same requests again.
        size_t nWalks = 0;
        for (uint32_t n : m_perPress)
            nWalks += n >= GUI::LOGPAGER_MAX_ASKS ? 1 : 0;
        EXPECT_LE(nWalks, 1u) << PerPress();
        EXPECT_EQ(State(u"page.previous"), "disabled");
        const uint32_t nAtTop = pDisplay->GetLogsSlot().GetSequenceCount();
        for (int i = 0; i < 3; ++i)
            P().Click(u"page.previous");
        EXPECT_EQ(pDisplay->GetLogsSlot().GetSequenceCount(), nAtTop);
        std::vector<std::string> older;
        for (int i = 0; i < 14; ++i)
        {
            const std::vector<std::string> page = PageEvents();
            older.insert(older.end(), page.begin(), page.end());
            ASSERT_TRUE(P().Click(u"page.next"));
        }
        EXPECT_EQ(older, std::vector<std::string>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(older.size())));
        break;
    }
    case JOIN_BURST:
    case JOIN_BURST_LONGER:
    {
        // A run of identical events at the top of the log; the operator leaves the top with one
        // chunk loaded (all of it the run) or two (the run's end among them), and 30 more arrive
        // in the run's second. Where the list holds only the run, the events under it tell
        // where the run ends, however long it is.
        Dive(c.m_nCase == JOIN_BURST ? 13 : 2);
        device.SetFixedTime(Test_SIMULATOR_TIME - 1);
        device.AddEvents("Pressure sensor fault", "", 30);
        ExpectTheLog(Climb(), (c.m_nCase == JOIN_BURST ? 13 : 2) * 8 + 30, "climb");
        break;
    }
    }
    std::printf("[ requests  ] %s: %s\n", c.m_pszName, PerPress().c_str());
    uint32_t nClimbRequests = 0;
    for (uint32_t n : m_perPress)
    {
        EXPECT_LE(n, c.m_nMostPerPress) << PerPress();
        nClimbRequests += n;
    }
    EXPECT_EQ(nClimbRequests, c.m_nClimbRequests) << PerPress();
    if (c.m_nCase != JOIN_PAST_THE_CAP)
    {
        EXPECT_EQ(State(u"page.previous"), "disabled");
    }
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);
    if (c.m_nCase != JOIN_PAST_THE_CAP)
    {
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryChunkJoins,
    ::testing::Values(SJoinCase{"TrimmedChunkNewestFirst", JOIN_TRIMMED_CHUNK, false, 2, 9},
                      SJoinCase{"TrimmedChunkOldestFirst", JOIN_TRIMMED_CHUNK, true, 2, 9},
                      SJoinCase{"RingHandlesNewestFirst", JOIN_RING_HANDLES, false, 4, 5},
                      SJoinCase{"RingHandlesOldestFirst", JOIN_RING_HANDLES, true, 4, 5},
                      SJoinCase{"ForgottenHandlesNewestFirst", JOIN_FORGOTTEN, false, 4, 5},
                      SJoinCase{"ForgottenHandlesOldestFirst", JOIN_FORGOTTEN, true, 4, 5},
                      SJoinCase{"PastTheCapNewestFirst", JOIN_PAST_THE_CAP, false, GUI::LOGPAGER_MAX_ASKS,
                                GUI::LOGPAGER_MAX_ASKS},
                      SJoinCase{"PastTheCapOldestFirst", JOIN_PAST_THE_CAP, true, GUI::LOGPAGER_MAX_ASKS,
                                GUI::LOGPAGER_MAX_ASKS},
                      SJoinCase{"BurstNewestFirst", JOIN_BURST, false, 2, 4},
                      SJoinCase{"BurstOldestFirst", JOIN_BURST, true, 2, 4},
                      SJoinCase{"BurstLongerThanTheListNewestFirst", JOIN_BURST_LONGER, false, 3, 6},
                      SJoinCase{"BurstLongerThanTheListOldestFirst", JOIN_BURST_LONGER, true, 3, 6},
                      SJoinCase{"Burst150LongerThanTheList", JOIN_BURST_LONGER, false, 3, 6, 150},
                      SJoinCase{"Burst400LongerThanTheList", JOIN_BURST_LONGER, false, 9, 17, 400}),
    Test_NamedBy<&SJoinCase::m_pszName>());

// ---- Every chunk below the list follows it ----

// Devices that break the way down: iterators forgotten two or eight seconds after they were
// given (the operator presses every four or five seconds), cursor handles from a ring of three,
// a device that answers every iterator with the newest events, one that restarts twice (forgets
// every handle), one that trims its oldest events as new ones come. 40 pages down, 30 new
// events, up to the top, 60 down, up to the top, 30 down: every page a piece of the device's log
// just below the one before (nothing skipped, nothing twice, nothing invented), a dive that
// stops ends at the log's oldest event or tells why, every climb reads the log from its newest
// event down, and no iterator the device refused is sent again. One panel size per device (the
// pager's own tests take every device at six, eight and eleven events a page).
enum EOlderDevice
{
    OLDER_EXPIRE_2S,
    OLDER_EXPIRE_8S,
    OLDER_RING,
    OLDER_IGNORES,
    OLDER_RESTARTS,
    OLDER_TRIMS,
};

struct SOlderCase
{
    const char* m_pszName;
    EOlderDevice m_nDevice;
    int32_t m_nHeight; // 640: eight events a page, 800: eleven
};

void PrintTo(const SOlderCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

class OlderPaging : public LogWalkTest, public ::testing::WithParamInterface<SOlderCase>
{
protected:
    // Where an event stands in the device's log (the events of these logs all differ).
    static size_t Where(const std::vector<std::string>& log, const std::string& sEvent)
    {
        return static_cast<size_t>(std::find(log.begin(), log.end(), sEvent) - log.begin());
    }
    // n presses of "page.next", the device's clock four or five seconds on before each.
    void DiveChecked(int n, const char* pszDive)
    {
        const std::vector<std::string> log = DeviceLog();
        std::vector<std::string> page = PageEvents();
        size_t nAt = Where(log, page.at(0));
        bool bStopped = false;
        std::string sPresses;
        for (int i = 0; i < n; ++i)
        {
            P().Sim().GetDevice().AdvanceClock(4 + m_nPresses++ % 2);
            const uint32_t nBefore = Display()->GetLogsSlot().GetSequenceCount();
            ASSERT_TRUE(P().Click(u"page.next")) << pszDive;
            const uint32_t nAsks = Display()->GetLogsSlot().GetSequenceCount() - nBefore;
            sPresses += " " + std::to_string(nAsks);
            EXPECT_LE(nAsks, GUI::LOGPAGER_MAX_ASKS + 2) << pszDive << ", press " << i;
            if (P().FindVisible(u"view.message"))
                m_messages.push_back(P().TextOf(u"view.message"));
            const std::vector<std::string> next = PageEvents();
            ASSERT_FALSE(next.empty()) << pszDive;
            const size_t nNextAt = Where(log, next.front());
            ASSERT_LE(nNextAt + next.size(), log.size()) << pszDive << ", press " << i << ": " << next.front();
            EXPECT_EQ(next, std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(nNextAt),
                                                     log.begin() + static_cast<std::ptrdiff_t>(nNextAt + next.size())))
                << pszDive << ", press " << i;
            // Just below the page before: nothing skipped; a page that did not move a whole page
            // is the last one.
            EXPECT_GE(nNextAt, nAt) << pszDive << ", press " << i;
            EXPECT_LE(nNextAt, nAt + page.size()) << pszDive << ", press " << i;
            bStopped = nNextAt + next.size() <= nAt + page.size();
            nAt = nNextAt;
            page = next;
        }
        if (bStopped)
        {
            EXPECT_TRUE(!m_messages.empty() || page.back() == log.back()) << pszDive << " stopped at " << page.back();
        }
        EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr) << pszDive;
        m_sPresses += std::string(pszDive) + ":" + sPresses + "\n";
    }
    void ClimbChecked(const char* pszClimb)
    {
        const std::vector<std::string> log = DeviceLog();
        const std::vector<std::string> page = PageEvents();
        const size_t nStart = Where(log, page.at(0));
        const size_t nFirst = m_perPress.size();
        ExpectTheLog(Climb(), nStart, pszClimb, page.size());
        m_sPresses += std::string(pszClimb) + ":";
        for (size_t i = nFirst; i < m_perPress.size(); ++i)
            m_sPresses += " " + std::to_string(m_perPress[i]);
        m_sPresses += "\n";
    }

    uint32_t m_nPresses = 0;
    std::string m_sPresses;
};

TEST_P(OlderPaging, EveryOlderPageFollows)
{
    const SOlderCase& c = GetParam();
    DevSim_SOptions options = WithEvents();
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_bAlarmFollowsFlow = false;
    switch (c.m_nDevice)
    {
    case OLDER_EXPIRE_2S: options.m_device.m_nLogHandleLifeS = 2; break;
    case OLDER_EXPIRE_8S: options.m_device.m_nLogHandleLifeS = 8; break;
    case OLDER_RING: options.m_device.m_nLogHandles = 3; break;
    case OLDER_IGNORES: options.m_device.m_nLogsAnswer = DEVSIM_LOGS_NEWEST; break;
    case OLDER_RESTARTS: options.m_device.m_nLogHandleLifeS = 3600; break;
    case OLDER_TRIMS: options.m_device.m_nLogCapacity = 500; break;
    }
    ASSERT_TRUE(StartOn(options, EIGHT_W, c.m_nHeight));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_EQ(pDisplay->ItemsPerPage(), c.m_nHeight == EIGHT_H ? 8 : 11);
    DevSim_CDevice& device = P().Sim().GetDevice();

    DiveChecked(40, "40 down");
    for (int i = 1; i <= 30; ++i)
        device.AddEvent("New event " + std::to_string(i));
    if (c.m_nDevice == OLDER_RESTARTS)
        device.ForgetLogHandles();
    ClimbChecked("to the top");
    DiveChecked(60, "60 down");
    ClimbChecked("to the top again");
    if (c.m_nDevice == OLDER_RESTARTS)
        device.ForgetLogHandles();
    DiveChecked(30, "30 down");
    std::printf("[ requests  ] %s\n%s", c.m_pszName, m_sPresses.c_str());

    // Only a device that does not follow its iterators down is said to; the others are
    // followed to the oldest end.
    for (const std::string& sMessage : m_messages)
        EXPECT_EQ(sMessage, "Failed to obtain events.\r\n\r\n(Older events cannot be fetched from the device.)");
    EXPECT_EQ(!m_messages.empty(), c.m_nDevice == OLDER_IGNORES);
    // A refused iterator is never sent again.
    std::set<std::string> refused;
    for (const DevSim_SRecord& record : LogsRequests())
    {
        EXPECT_EQ(refused.count(Value(record, "iterator")), 0u) << Value(record, "iterator");
        if (record.m_nStatus != 200)
            refused.insert(Value(record, "iterator"));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, OlderPaging,
                         ::testing::Values(SOlderCase{"Expiring2sElevenAPage", OLDER_EXPIRE_2S, 800},
                                           SOlderCase{"Expiring8sEightAPage", OLDER_EXPIRE_8S, EIGHT_H},
                                           SOlderCase{"RingOfThreeEightAPage", OLDER_RING, EIGHT_H},
                                           SOlderCase{"IgnoringTheIteratorElevenAPage", OLDER_IGNORES, 800},
                                           SOlderCase{"RestartingElevenAPage", OLDER_RESTARTS, 800},
                                           SOlderCase{"TrimmingItsOldestEightAPage", OLDER_TRIMS, EIGHT_H}),
                         Test_NamedBy<&SOlderCase::m_pszName>());

// ---- One request out ----

// On a slow device a request stays out for several ticks: the display never sends a second
// one before the first is answered (refreshes included), and an operator's move made meanwhile
// goes out after it; the late answer of the earlier request does not replace what the move
// fetched.
TEST_F(LogsDisplayTest, ASlowDeviceNeverHasTwoLogsRequestsOut)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_EQ(pDisplay->GetChunkCount(), 2u);
    ASSERT_TRUE(P().SetFault("slow:1200@/logs"));

    const uint32_t nFirstSequence = pDisplay->GetLogsSlot().GetSequenceCount();
    const uint32_t nFirstAnswers = pDisplay->GetAnswerCount();
    int nMostOut = 0;
    bool bPressedStart = false;
    // 40 ticks of the controller's clock, each 100 ms of real time, answers handled as they
    // come; the operator's presses go straight to the display, as the input would, without
    // waiting for anything.
    for (int i = 0; i < 40; ++i)
    {
        if (i == 1)
            pDisplay->NextPage();
        if (i == 4)
            pDisplay->NextPage();
        if (i == 6)
        {
            pDisplay->FirstPage();
            bPressedStart = true;
        }
        P().App().m_nNow += 500;
        P().App().OnPollTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        P().Pump();
        const int nOut = static_cast<int>(pDisplay->GetLogsSlot().GetSequenceCount() - nFirstSequence) -
                         static_cast<int>(pDisplay->GetAnswerCount() - nFirstAnswers);
        nMostOut = std::max(nMostOut, nOut);
        ASSERT_LE(nOut, 1) << "tick " << i;
    }
    ASSERT_TRUE(bPressedStart);
    ASSERT_TRUE(P().SetFault("off"));
    ASSERT_TRUE(P().Settle());
    EXPECT_EQ(nMostOut, 1);
    // The first-page press won: the newest events, from the top.
    EXPECT_EQ(pDisplay->GetChunkCount(), 1u);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_FALSE(pDisplay->HasNewer());
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);
}

// ---- Failed answers ----

struct SLogsFault
{
    const char* m_pszFault;
    const char* m_pszMessage;
};
// The case as gtest and ctest name it.
void PrintTo(const SLogsFault& c, std::ostream* pOut)
{
    *pOut << c.m_pszFault;
}

class LogsFailure : public LogsDisplayTest, public ::testing::WithParamInterface<SLogsFault>
{
};

// A failed first answer leaves an empty list with the reason; one failing later keeps the rows
// shown, and a good answer afterwards ends the error.
TEST_P(LogsFailure, ShowsTheReasonAndKeepsWhatIsShown)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const std::vector<std::string> shown = ShownTimes();
    ASSERT_EQ(shown.size(), 8u);

    // A later answer: the older chunk.
    ASSERT_TRUE(P().SetFault((std::string(GetParam().m_pszFault) + "@/logs*1").c_str()));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    EXPECT_EQ(P().TextOf(u"view.message"), GetParam().m_pszMessage);
    EXPECT_EQ(pDisplay->GetChunkCount(), 1u);
    EXPECT_EQ(pDisplay->GetOffset(), 88u);
    EXPECT_EQ(Rows().front()->GetUserData(), 88u);
    // Asked again, it comes.
    ASSERT_TRUE(P().Click(u"page.next"));
    EXPECT_EQ(P().FindVisible(u"view.message"), nullptr);
    EXPECT_EQ(pDisplay->GetChunkCount(), 2u);
    EXPECT_EQ(pDisplay->GetOffset(), 96u);

    // A first answer.
    ASSERT_TRUE(P().SetFault((std::string(GetParam().m_pszFault) + "@/logs*1").c_str()));
    ASSERT_TRUE(P().Click(u"page.start"));
    EXPECT_EQ(P().TextOf(u"view.message"), GetParam().m_pszMessage);
    EXPECT_EQ(pDisplay->GetChunkCount(), 2u);
    ASSERT_TRUE(P().GoToPath(u"/"));
    ASSERT_TRUE(P().SetFault((std::string(GetParam().m_pszFault) + "@/logs*1").c_str()));
    ASSERT_TRUE(P().GoToPath(EVENTLOG));
    EXPECT_EQ(P().TextOf(u"view.message"), GetParam().m_pszMessage);
    EXPECT_EQ(pDisplay->GetTotal(), 0u);
    EXPECT_TRUE(Rows().empty());
    // The refresh of the newest page brings them.
    ASSERT_TRUE(P().Tick(10));
    EXPECT_EQ(P().FindVisible(u"view.message"), nullptr);
    EXPECT_EQ(pDisplay->GetTotal(), 24u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogsFailure,
    ::testing::Values(SLogsFault{"error500:Device busy", "Failed to obtain events.\r\n\r\n(Device busy)"},
                      SLogsFault{"error500doc:Event store locked",
                                 "Failed to obtain events.\r\n\r\n(Event store locked)"},
                      SLogsFault{"garbage", "Failed to obtain events.\r\n\r\n(Unable to parse response)"},
                      SLogsFault{"reset", "Failed to obtain events.\r\n\r\n(Operation failed.)"}),
    Test_NamedBy<&SLogsFault::m_pszFault>());

// ---- Empty log ----

TEST_F(LogsDisplayTest, AnEmptyLogSaysSo)
{
    DevSim_SOptions options = WithEvents(0);
    options.m_device.m_nEventPeriodS = 0;
    ASSERT_TRUE(StartOn(options, EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(P().TextOf(u"view.empty"), "No events.");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(State(u"page.next"), "disabled");
    EXPECT_EQ(State(u"page.previous"), "disabled");
    // Refreshes with the same answer keep saying so.
    ASSERT_TRUE(P().Tick(20));
    EXPECT_EQ(P().TextOf(u"view.empty"), "No events.");
}

// ---- The log entry display ----

TEST_F(LogsDisplayTest, AnEventOpensItsEntryAndBackReturnsToTheSamePage)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    const std::vector<std::string> shown = ShownTimes();
    const uint32_t nOffset = pDisplay->GetOffset();
    // Events with attached tags are every seventh one; find one on this page.
    CElement* pWithTags = nullptr;
    CElement* pWithout = nullptr;
    for (CElement* pRow : Rows())
    {
        const GUI::CLog* pLog = pDisplay->GetEvent(pRow->GetUserData());
        ASSERT_NE(pLog, nullptr);
        (pLog->m_sTot.IsEmpty() ? pWithout : pWithTags) = pRow;
    }
    ASSERT_NE(pWithTags, nullptr);
    ASSERT_NE(pWithout, nullptr);
    const GUI::CLog* pLog = pDisplay->GetEvent(pWithTags->GetUserData());
    const std::string sText = pLog->m_sText.ToUTF8();
    const std::string sTime = pLog->m_sTime.ToUTF8();
    const GUI2::RECT rc = pWithTags->GetRect();
    ASSERT_TRUE(P().ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGENTRY);
    EXPECT_EQ(P().TextOf(u"item.text"), sText);
    EXPECT_EQ(P().TextOf(u"item.timestamp.text"), sTime);
    EXPECT_EQ(P().TextOf(u"item.tags.text"), "4.5 -> 5.0 m\xC2\xB3/h");
    EXPECT_EQ(P().View().GetTitleText().ToUTF8(), sText);

    ASSERT_TRUE(P().Click(u"back"));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGS);
    EXPECT_EQ(pDisplay->GetOffset(), nOffset);
    EXPECT_EQ(ShownTimes(), shown);

    // An event without tags: no tags box.
    pWithout = nullptr;
    for (CElement* pRow : Rows())
        if (pDisplay->GetEvent(pRow->GetUserData())->m_sTot.IsEmpty())
            pWithout = pRow;
    ASSERT_NE(pWithout, nullptr);
    const GUI2::RECT rc2 = pWithout->GetRect();
    ASSERT_TRUE(P().ClickAt((rc2.left + rc2.right) / 2, (rc2.top + rc2.bottom) / 2));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGENTRY);
    EXPECT_EQ(P().FindVisible(u"item.tags"), nullptr);
    EXPECT_EQ(P().FindVisible(u"item.tags.text"), nullptr);
}

struct SEntryName
{
    const char* m_pszName;
    const char* m_pszTime;
    const char* m_pszText;
};
// The case as gtest and ctest name it.
void PrintTo(const SEntryName& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class LogEntryName : public ::testing::TestWithParam<SEntryName>
{
};

TEST_P(LogEntryName, SplitsAtTheFirstAmpersand)
{
    tstring sName, sTime, sText;
    sName.FromUTF8(GetParam().m_pszName);
    GUI2::CLogEntryDisplay::ParseLocationName(sName, sTime, sText);
    EXPECT_EQ(sTime.ToUTF8(), GetParam().m_pszTime);
    EXPECT_EQ(sText.ToUTF8(), GetParam().m_pszText);
}

INSTANTIATE_TEST_SUITE_P(Names, LogEntryName,
                         ::testing::Values(SEntryName{"15/06/26 09:30:00&Valve A & B closed",
                                                      "15/06/26 09:30:00", "Valve A & B closed"},
                                           SEntryName{"No stamp at all", "", "No stamp at all"},
                                           SEntryName{"&text", "", "text"}, SEntryName{"time&", "time", ""}),
                         Test_NamedBy<&SEntryName::m_pszName>());

TEST(LogEntryLocation, MadeAndReadBack)
{
    const tstring sName = GUI2::CLogEntryDisplay::MakeLocationName(u"15/06/26 09:30:00", u"A & B");
    tstring sTime, sText;
    GUI2::CLogEntryDisplay::ParseLocationName(sName, sTime, sText);
    EXPECT_EQ(sTime, tstring(u"15/06/26 09:30:00"));
    EXPECT_EQ(sText, tstring(u"A & B"));
}

// ---- Walks of the operator ----

// A detour to the device list and back loads the newest events again (the log may have moved on
// meanwhile); entries opened one after another each come back to the page they were opened
// from; Back from the log leaves it for the station's folder, and the log asks nothing more.
TEST_F(LogsDisplayTest, DetourRepeatAndBackOut)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const std::vector<std::string> newest = ShownTimes();
    ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_EQ(pDisplay->GetOffset(), 16u);

    ASSERT_TRUE(P().Navigate(GUI2::GUI2_DISPLAY_DEVICES, tstring()));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_DEVICES);
    ASSERT_TRUE(P().Click(u"back"));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGS);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_EQ(ShownTimes(), newest);
    EXPECT_EQ(P().FindVisible(u"view.loading"), nullptr);

    ASSERT_TRUE(P().Click(u"page.next"));
    for (size_t nRow : {0u, 5u, 7u})
    {
        SCOPED_TRACE(nRow);
        const std::vector<std::string> shown = ShownTimes();
        const GUI2::RECT rc = Rows().at(nRow)->GetRect();
        ASSERT_TRUE(P().ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGENTRY);
        EXPECT_EQ(P().TextOf(u"item.timestamp.text"), shown[nRow].substr(0, 10) + " " + shown[nRow].substr(11));
        ASSERT_TRUE(P().Click(u"back"));
        ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGS);
        EXPECT_EQ(ShownTimes(), shown);
    }

    ASSERT_TRUE(P().Click(u"back"));
    EXPECT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_FOLDER);
    const size_t nRequests = LogsRequests().size();
    ASSERT_TRUE(P().Tick(30));
    EXPECT_EQ(LogsRequests().size(), nRequests);
}

// ---- A device that vanishes ----

TEST_F(LogsDisplayTest, ADeviceThatVanishesDropsTheLogAndItComesBackFresh)
{
    ASSERT_TRUE(StartOn(WithEvents(), EIGHT_W, EIGHT_H));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(P().Click(u"page.next"));
    ASSERT_EQ(pDisplay->GetChunkCount(), 2u);
    ASSERT_TRUE(P().SetFault("away:3000"));
    // Two failed dashboard polls make the connection lost.
    for (int i = 0; i < 40 && P().View().GetLocationType() != GUI2::GUI2_DISPLAY_DISCONNECTED; ++i)
        ASSERT_TRUE(P().Tick(1));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_DISCONNECTED);
    EXPECT_EQ(pDisplay->GetChunkCount(), 0u);
    ASSERT_TRUE(P().SetFault("off"));
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    for (int i = 0; i < 40 && P().View().GetLocationType() == GUI2::GUI2_DISPLAY_DISCONNECTED; ++i)
        ASSERT_TRUE(P().Tick(1));
    ASSERT_NE(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_DISCONNECTED);
    ASSERT_TRUE(P().GoToPath(EVENTLOG));
    EXPECT_EQ(pDisplay->GetChunkCount(), 1u);
    EXPECT_EQ(pDisplay->GetOffset(), 0u);
    EXPECT_EQ(Rows().size(), 8u);
}

// ---- Pictures ----

class LogsPicture : public LogsDisplayTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(LogsPicture, ListAndEntryMatchTheReferences)
{
    const bool bLandscape = std::string(GetParam()) == "landscape";
    ASSERT_TRUE(StartOn(WithEvents(), bLandscape ? 1024 : 480, bLandscape ? 768 : 800));
    CLogsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_TRUE(P().Click(u"page.next"));
    cairo_surface_t* pSurface = P().Paint();
    std::string sName = std::string("display-") + GetParam() + "-logs";
    EXPECT_EQ(Test_MatchReference(pSurface, sName.c_str()), "");
    cairo_surface_destroy(pSurface);

    // The entry of the first event on that page with attached tags.
    CElement* pWithTags = nullptr;
    for (CElement* pRow : Rows())
        if (!pWithTags && !pDisplay->GetEvent(pRow->GetUserData())->m_sTot.IsEmpty())
            pWithTags = pRow;
    ASSERT_NE(pWithTags, nullptr);
    const GUI2::RECT rc = pWithTags->GetRect();
    ASSERT_TRUE(P().ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    ASSERT_EQ(P().View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGENTRY);
    pSurface = P().Paint();
    sName = std::string("display-") + GetParam() + "-logentry";
    EXPECT_EQ(Test_MatchReference(pSurface, sName.c_str()), "");
    cairo_surface_destroy(pSurface);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LogsPicture, ::testing::Values("portrait", "landscape"));

} // namespace
