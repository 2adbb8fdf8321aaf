// The way to newer events without the view: a small device in the test keeps an event log and
// answers the pager's requests (the newest events, or those older than an iterator) as a
// device would, sound or faulty. A list stands in for the display: it loads the newest events,
// the operator leaves the top, new events come, and the pager brings what lies above the list
// until nothing is left; the list must then read as the device's log, each event once, newest
// first, within the requests a gap may take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/TestCaseName.h"
#include "gui/model/LogPager.h"

namespace
{

using GUI::CLog;
using GUI::CLogPager;
using GUI::CLogs;

struct SEvent
{
    std::string m_sTime;
    std::string m_sText;
};

// How the device answers.
enum EFault
{
    SOUND,
    STUCK,   // an answer to an iterator names that iterator again
    ENDLESS, // every answer a full chunk of events never sent before, a new iterator, no end
};

// The device's log, oldest first; an iterator "I<n>" stands for the position just above the
// event at index n (the events older than it are those below n).
class CFakeLog
{
public:
    void Add(const std::string& sTime, const std::string& sText) { m_events.push_back({sTime, sText}); }
    // Forgets every event (a log cleared): iterators given before name nothing any more.
    void Clear()
    {
        m_nCleared += m_events.size();
        m_events.clear();
    }
    EFault m_nFault = SOUND;
    uint32_t m_nAnswers = 0;

    std::unique_ptr<CLogs> Answer(const tstring& sIterator, int32_t nMax)
    {
        ++m_nAnswers;
        auto pLogs = std::make_unique<CLogs>();
        if (m_nFault == ENDLESS)
        {
            for (int32_t i = 0; i < nMax; ++i)
                Push(*pLogs, {"09:30", "Endless " + std::to_string(++m_nEndless)});
            pLogs->m_sIterator.FromUTF8("X" + std::to_string(m_nEndless));
            return pLogs;
        }
        // Absolute positions, so that a cleared log leaves old iterators pointing nowhere.
        size_t nTop = m_nCleared + m_events.size();
        if (!sIterator.IsEmpty())
            nTop = std::stoul(sIterator.ToUTF8().substr(1));
        size_t n = nTop;
        while (n > m_nCleared && pLogs->GetItems().size() < static_cast<size_t>(nMax))
            Push(*pLogs, m_events[--n - m_nCleared]);
        pLogs->m_bEndReached = n <= m_nCleared;
        pLogs->m_sIterator.FromUTF8("I" + std::to_string(n));
        if (m_nFault == STUCK && !sIterator.IsEmpty())
            pLogs->m_sIterator = sIterator;
        return pLogs;
    }
    // The device's log newest first, as the operator should read it.
    std::vector<std::string> NewestFirst() const
    {
        std::vector<std::string> events;
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
            events.push_back(it->m_sTime + " " + it->m_sText);
        return events;
    }

private:
    static void Push(CLogs& logs, const SEvent& event)
    {
        CLog* pLog = new CLog;
        pLog->m_sTime.FromUTF8(event.m_sTime);
        pLog->m_sText.FromUTF8(event.m_sText);
        logs.GetItems().push_back(pLog);
    }
    std::vector<SEvent> m_events;
    size_t m_nCleared = 0;
    uint32_t m_nEndless = 0;
};

// The display's list as the pager sees it: events newest first.
class CList
{
public:
    void Load(std::unique_ptr<CLogs> pLogs) { m_docs.insert(m_docs.begin(), std::move(pLogs)); }
    std::vector<const CLog*> Top() const
    {
        std::vector<const CLog*> top;
        for (const auto& pDoc : m_docs)
            top.insert(top.end(), pDoc->GetItems().begin(), pDoc->GetItems().end());
        return top;
    }
    std::vector<std::string> Read() const
    {
        std::vector<std::string> events;
        for (const CLog* pLog : Top())
            events.push_back(pLog->m_sTime.ToUTF8() + " " + pLog->m_sText.ToUTF8());
        return events;
    }
    // Event i of the list (empty when there is none).
    std::string ReadAt(size_t nIndex) const
    {
        for (const auto& pDoc : m_docs)
        {
            if (nIndex < pDoc->GetItems().size())
            {
                const CLog* pLog = pDoc->GetItems()[nIndex];
                return pLog->m_sTime.ToUTF8() + " " + pLog->m_sText.ToUTF8();
            }
            nIndex -= pDoc->GetItems().size();
        }
        return std::string();
    }
    // The pager's chunks go above the list in place of the top events they hold again.
    void PlaceAbove(std::vector<GUI::tagSLogPagerChunk> chunks, size_t nOverlap)
    {
        while (nOverlap > 0 && !m_docs.empty())
        {
            std::vector<CLog*>& top = m_docs.front()->GetItems();
            delete top.front();
            top.erase(top.begin());
            --nOverlap;
            if (top.empty())
                m_docs.erase(m_docs.begin());
        }
        for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
            Load(std::move(it->m_pLogs));
    }

private:
    std::vector<std::unique_ptr<CLogs>> m_docs;
};

// One fetch: Begin, then ask and answer until the pager ends it. The result and the requests.
struct SFetch
{
    int32_t m_nResult = -1;
    uint32_t m_nAsks = 0;
};

SFetch Fetch(CLogPager& pager, CFakeLog& device, CList& list, int nArriveAfterFirst = 0)
{
    SFetch fetch;
    if (!pager.Begin(list.Top()))
        return fetch;
    for (;;)
    {
        pager.OnAsked();
        ++fetch.m_nAsks;
        std::unique_ptr<CLogs> pLogs = device.Answer(pager.GetAskIterator(), pager.GetAskMax());
        // Events that arrive while the pager reads on: they belong to a later fetch.
        for (; nArriveAfterFirst > 0; --nArriveAfterFirst)
            device.Add("10:00", "Late " + std::to_string(nArriveAfterFirst));
        fetch.m_nResult = pager.OnAnswer(std::move(pLogs));
        if (fetch.m_nResult != GUI::LOGPAGER_RESULT_ASK || fetch.m_nAsks > 1000)
            break;
    }
    if (fetch.m_nResult == GUI::LOGPAGER_RESULT_DONE)
    {
        // The list's top event is where the display keeps its page: just below the new events.
        const std::string sTop = list.ReadAt(0);
        const size_t nOverlap = pager.GetLoadedOverlap();
        const size_t nNew = pager.GetNewCount();
        list.PlaceAbove(pager.TakeChunks(), nOverlap);
        if (!sTop.empty())
        {
            EXPECT_EQ(list.ReadAt(nNew), sTop) << nNew << " new events";
        }
    }
    return fetch;
}

struct SCase
{
    const char* m_pszName;
    int m_nHistory;    // events before the list is loaded
    int m_nNew;        // events that come after the operator left the top
    bool m_bOneSecond; // the new events all in one second
    int m_nLookalike;  // 0, or the new event that looks like the list's top event
    bool m_bBurst;     // every new event looks like the list's top event
    int m_nArrive;     // events that arrive while the first fetch reads on
    // Events the list loads (fewer: as the top page's refresh loads them).
    int m_nLoaded = GUI::LOGPAGER_CHUNK_MAX;
};

void PrintTo(const SCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

class LogPagerWalk : public ::testing::TestWithParam<SCase>
{
};

// The list loads the newest 100 events (or fewer, as the top page's refresh does), the operator
// leaves the top, new events come; fetches go on until nothing lies above the list. The list
// then reads as the device's log from its newest event down, each event once, the list's top
// after each fetch just below the events it brought; the first fetch took at most
// gap / max + 2 requests, every later one (a chunk let go above, or what came meanwhile) one or
// two.
TEST_P(LogPagerWalk, TheListReadsAsTheLog)
{
    const SCase& c = GetParam();
    CFakeLog device;
    for (int i = 1; i <= c.m_nHistory; ++i)
        device.Add("09:" + std::to_string(10 + i % 50), "Old " + std::to_string(i));
    CList list;
    list.Load(device.Answer(tstring(), c.m_nLoaded));
    const std::vector<std::string> loaded = list.Read();
    CLogPager pager;
    EXPECT_FALSE(pager.HasNewer());
    pager.MarkTopStale();
    ASSERT_TRUE(pager.HasNewer());
    const std::string sTopTime = list.Top().front()->m_sTime.ToUTF8();
    const std::string sTopText = list.Top().front()->m_sText.ToUTF8();
    for (int i = 1; i <= c.m_nNew; ++i)
    {
        if (c.m_bBurst || i == c.m_nLookalike)
            device.Add(sTopTime, sTopText);
        else
            device.Add(c.m_bOneSecond ? "09:59" : "10:" + std::to_string(i), "New " + std::to_string(i));
    }

    const SFetch first = Fetch(pager, device, list, c.m_nArrive);
    ASSERT_EQ(first.m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_LE(first.m_nAsks, static_cast<uint32_t>(c.m_nNew / GUI::LOGPAGER_CHUNK_MAX + 2));
    EXPECT_LE(pager.GetAboveCount(), GUI::LOGPAGER_MAX_ASKS);
    // What came meanwhile is for the next fetch from the top.
    if (c.m_nArrive > 0)
        pager.MarkTopStale();
    for (int nFetches = 0; pager.HasNewer(); ++nFetches)
    {
        ASSERT_LT(nFetches, c.m_nNew / GUI::LOGPAGER_CHUNK_MAX + 5);
        const SFetch next = Fetch(pager, device, list);
        ASSERT_EQ(next.m_nResult, GUI::LOGPAGER_RESULT_DONE);
        EXPECT_LE(next.m_nAsks, 2u);
    }
    std::vector<std::string> expected = device.NewestFirst();
    const std::vector<std::string> read = list.Read();
    ASSERT_GE(expected.size(), read.size());
    expected.resize(read.size());
    EXPECT_EQ(read, expected);
    // Below the new events the events loaded at the start, all of them still there (a short
    // list may have older events below it now).
    const size_t nNew = static_cast<size_t>(c.m_nNew + c.m_nArrive);
    ASSERT_GE(read.size(), loaded.size() + nNew);
    EXPECT_EQ(std::vector<std::string>(read.begin() + static_cast<std::ptrdiff_t>(nNew),
                                       read.begin() + static_cast<std::ptrdiff_t>(nNew + loaded.size())),
              loaded);
    EXPECT_FALSE(pager.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LogPagerWalk,
    ::testing::Values(SCase{"NothingNew", 300, 0, false, 0, false, 0}, SCase{"Fourteen", 300, 14, false, 0, false, 0},
                      SCase{"FourteenInOneSecond", 300, 14, true, 0, false, 0},
                      SCase{"AlmostAChunk", 300, 99, false, 0, false, 0},
                      SCase{"AChunkAndABit", 300, 120, true, 0, false, 0},
                      SCase{"ThreeThousand", 300, 3000, false, 0, false, 0},
                      SCase{"AShortLogBelow", 20, 70, false, 0, false, 0},
                      SCase{"ALookalikeAmidTheGap", 300, 150, false, 20, false, 0},
                      SCase{"ALookalikeEndingTheNewestAnswer", 300, 200, false, 101, false, 0},
                      SCase{"ABurstOfLookalikes", 300, 60, false, 0, true, 0},
                      SCase{"ArrivingWhileTheWalkReads", 300, 150, false, 0, false, 5},
                      SCase{"AShortListNothingNew", 300, 0, false, 0, false, 0, 18},
                      SCase{"AShortListFourteen", 300, 14, false, 0, false, 0, 18},
                      SCase{"AShortListAChunkAndABit", 300, 120, false, 0, false, 0, 18}),
    Test_NamedBy<&SCase::m_pszName>());

// An event that arrives between two presses: the next fetch from the top brings it, and only
// it, in one request.
TEST(LogPager, AnEventBetweenPressesComesInOneRequest)
{
    CFakeLog device;
    for (int i = 1; i <= 150; ++i)
        device.Add("09:00", "Old " + std::to_string(i));
    CList list;
    list.Load(device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX));
    CLogPager pager;
    pager.MarkTopStale();
    EXPECT_EQ(Fetch(pager, device, list).m_nAsks, 1u);
    EXPECT_FALSE(pager.HasNewer());
    device.Add("09:00", "Old 150");
    pager.MarkTopStale();
    const SFetch fetch = Fetch(pager, device, list);
    EXPECT_EQ(fetch.m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_EQ(fetch.m_nAsks, 1u);
    EXPECT_EQ(list.Read().size(), 101u);
    EXPECT_EQ(list.Read()[0], "09:00 Old 150");
    EXPECT_EQ(list.Read()[1], "09:00 Old 150");
}

// Faulty devices end a fetch with nothing placed and nothing held: an iterator that does not
// advance at once, a log without end after the requests one fetch may take, and a log cleared
// meanwhile (the events loaded are gone) at its oldest end.
struct SFaultCase
{
    const char* m_pszName;
    EFault m_nFault;
    bool m_bCleared;
    int32_t m_nResult;
    uint32_t m_nAsks;
};

void PrintTo(const SFaultCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

class LogPagerFault : public ::testing::TestWithParam<SFaultCase>
{
};

TEST_P(LogPagerFault, EndsBoundedWithNothingPlaced)
{
    const SFaultCase& c = GetParam();
    CFakeLog device;
    for (int i = 1; i <= 150; ++i)
        device.Add("09:00", "Old " + std::to_string(i));
    CList list;
    list.Load(device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX));
    const std::vector<std::string> loaded = list.Read();
    if (c.m_bCleared)
        device.Clear();
    for (int i = 1; i <= 250; ++i)
        device.Add("10:00", "New " + std::to_string(i));
    device.m_nFault = c.m_nFault;
    CLogPager pager;
    pager.MarkTopStale();
    const SFetch fetch = Fetch(pager, device, list);
    EXPECT_EQ(fetch.m_nResult, c.m_nResult);
    EXPECT_EQ(fetch.m_nAsks, c.m_nAsks);
    EXPECT_EQ(list.Read(), loaded);
    EXPECT_FALSE(pager.IsBusy());
    // The way newer stays open for a press until the display closes it (a stuck device).
    EXPECT_TRUE(pager.HasNewer());
    if (c.m_nResult == GUI::LOGPAGER_RESULT_STUCK)
    {
        pager.CloseNewer();
        EXPECT_FALSE(pager.HasNewer());
        EXPECT_EQ(Fetch(pager, device, list).m_nAsks, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogPagerFault,
    ::testing::Values(SFaultCase{"IteratorNeverAdvances", STUCK, false, GUI::LOGPAGER_RESULT_STUCK, 2},
                      SFaultCase{"LogWithoutEnd", ENDLESS, false, GUI::LOGPAGER_RESULT_LOST, GUI::LOGPAGER_MAX_ASKS},
                      SFaultCase{"LogClearedMeanwhile", SOUND, true, GUI::LOGPAGER_RESULT_LOST, 3}),
    Test_NamedBy<&SFaultCase::m_pszName>());

// A chunk let go above the list comes back in one request by the iterator that fetched it; a
// cancelled fetch leaves the way as it was; the stack of such chunks stays bounded.
TEST(LogPager, AChunkLetGoComesBackByItsIterator)
{
    CFakeLog device;
    for (int i = 1; i <= 400; ++i)
        device.Add("09:00", "Old " + std::to_string(i));
    // The newest chunk and the one below it were let go; the list holds the third.
    CList list;
    const tstring sFetch = device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX)->m_sIterator;
    list.Load(device.Answer(device.Answer(sFetch, GUI::LOGPAGER_CHUNK_MAX)->m_sIterator, GUI::LOGPAGER_CHUNK_MAX));
    CLogPager pager;
    pager.PushAbove(tstring());
    pager.PushAbove(sFetch);
    EXPECT_FALSE(pager.IsOnlyNewestAbove());
    ASSERT_TRUE(pager.Begin(list.Top()));
    EXPECT_EQ(pager.GetAskIterator(), sFetch);
    pager.Cancel();
    EXPECT_EQ(pager.GetAboveCount(), 2u);
    const SFetch fetch = Fetch(pager, device, list);
    EXPECT_EQ(fetch.m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_EQ(fetch.m_nAsks, 1u);
    EXPECT_TRUE(pager.IsOnlyNewestAbove());
    EXPECT_EQ(list.Read().size(), 200u);
    EXPECT_EQ(list.Read()[0], "09:00 Old 300");
    EXPECT_EQ(list.Read()[199], "09:00 Old 101");

    // Beyond the bound the farthest give way to the newest events, which are still above.
    pager.Reset();
    for (size_t i = 0; i < GUI::LOGPAGER_MAX_ABOVE + 10; ++i)
        pager.PushAbove(sFetch);
    EXPECT_EQ(pager.GetAboveCount(), GUI::LOGPAGER_MAX_ABOVE);
    size_t nFetches = 0;
    for (; pager.HasNewer() && !pager.IsOnlyNewestAbove() && nFetches <= GUI::LOGPAGER_MAX_ABOVE; ++nFetches)
        ASSERT_EQ(Fetch(pager, device, list).m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_EQ(nFetches, GUI::LOGPAGER_MAX_ABOVE - 1);
    EXPECT_TRUE(pager.IsOnlyNewestAbove());
    pager.Reset();
    EXPECT_FALSE(pager.HasNewer());
    EXPECT_FALSE(pager.Begin(list.Top()));
}

} // namespace
