// The events loaded and the way to newer ones without the view: a small device in the test
// keeps an event log and answers the pager's requests (the newest events, or those older than
// an iterator) as a device would, sound or faulty. The pager's list loads the newest events, the
// operator leaves the top, new events come, and the pager brings what lies above the list until
// nothing is left; the list must then read as the device's log, each event once, newest first,
// within the requests a gap may take. A reader stands in for the display's paging (down the log
// and back up, a page at a time) for devices whose saved iterators name something else, expire,
// are forgotten or ignored, or whose log is trimmed: every page down must go on from the one
// before, and every climb read as the device's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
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
    IGNORES, // an answer to an iterator is the newest events, the iterator ignored
};

// What the device's iterators are: positions (good for ever), cursor handles from a ring of
// three that are given again with later chunks, handles the device may forget at once, or
// handles it forgets m_nLifeS seconds of its clock after giving them.
enum EIterators
{
    POSITIONS,
    RING,
    FORGETFUL,
    EXPIRING,
};

// The device's log, oldest first; an iterator "I<n>" stands for the position just above the
// event at index n (the events older than it are those below n).
class CFakeLog
{
public:
    void Add(const std::string& sTime, const std::string& sText)
    {
        m_events.push_back({sTime, sText});
        // A log of limited room trims its oldest events.
        if (m_nCapacity > 0 && m_events.size() > m_nCapacity)
        {
            m_events.erase(m_events.begin());
            ++m_nCleared;
        }
    }
    // Forgets every event (a log cleared): iterators given before name nothing any more.
    void Clear()
    {
        m_nCleared += m_events.size();
        m_events.clear();
    }
    EFault m_nFault = SOUND;
    EIterators m_nIterators = POSITIONS;
    uint32_t m_nAnswers = 0;
    // The device's clock (seconds), the life of an EXPIRING handle, and the events it keeps at
    // most (0: all).
    int64_t m_nNow = 0;
    int64_t m_nLifeS = 0;
    size_t m_nCapacity = 0;
    // Iterators refused so far, and requests that sent one of them again.
    std::set<std::string> m_refused;
    uint32_t m_nRefusedAgain = 0;
    // Every handle given so far is forgotten (a restart).
    void Forget() { m_handles.clear(); }
    // Every this many requests with an iterator (0: none) is answered with no events and no end,
    // as a device does that has not got them ready; the iterator asked comes back with it.
    uint32_t m_nEmptyEvery = 0;
    uint32_t m_nIteratorAsks = 0;

    // The answer to a request for the newest events (no iterator) or those older than one; null
    // when the device refuses the iterator.
    std::unique_ptr<CLogs> Answer(const tstring& sIterator, int32_t nMax)
    {
        ++m_nAnswers;
        if (m_nEmptyEvery > 0 && !sIterator.IsEmpty() && ++m_nIteratorAsks % m_nEmptyEvery == 0)
        {
            auto pLogs = std::make_unique<CLogs>();
            pLogs->m_sIterator = sIterator;
            return pLogs;
        }
        if (m_nFault == IGNORES && !sIterator.IsEmpty())
        {
            std::unique_ptr<CLogs> pLogs = AnswerAt(0, tstring(), nMax);
            if (m_nIterators != POSITIONS)
                GiveHandle(*pLogs);
            return pLogs;
        }
        if (m_nIterators != POSITIONS && !sIterator.IsEmpty())
        {
            const auto it = m_handles.find(sIterator.ToUTF8());
            if (it == m_handles.end() || (m_nIterators == EXPIRING && m_nNow - it->second.m_nGiven >= m_nLifeS))
            {
                m_nRefusedAgain += m_refused.insert(sIterator.ToUTF8()).second ? 0 : 1;
                return nullptr;
            }
            std::unique_ptr<CLogs> pLogs = AnswerAt(it->second.m_nAt, tstring(), nMax);
            GiveHandle(*pLogs);
            return pLogs;
        }
        std::unique_ptr<CLogs> pLogs = AnswerAt(0, sIterator, nMax);
        if (m_nIterators != POSITIONS)
            GiveHandle(*pLogs);
        return pLogs;
    }

private:
    void GiveHandle(CLogs& logs)
    {
        const std::string sHandle =
            "H" + std::to_string(m_nIterators == RING ? m_nHandles++ % 3 : m_nHandles++);
        m_handles[sHandle] = {std::stoul(logs.m_sIterator.ToUTF8().substr(1)), m_nNow};
        logs.m_sIterator.FromUTF8(sHandle);
    }
    struct SHandle
    {
        size_t m_nAt;
        int64_t m_nGiven;
    };
    std::map<std::string, SHandle> m_handles;
    uint32_t m_nHandles = 0;

public:
    // The answer below position nTop (0: the newest; or the position sIterator names).
    std::unique_ptr<CLogs> AnswerAt(size_t nAt, const tstring& sIterator, int32_t nMax)
    {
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
        else if (nAt != 0)
            nTop = std::max(nAt, m_nCleared);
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

// The pager's list as the operator reads it: time and text of each event, newest first.
std::vector<std::string> Read(const CLogPager& pager)
{
    std::vector<std::string> events;
    for (size_t i = 0; i < pager.GetTotal(); ++i)
        events.push_back(pager.GetEvent(i)->m_sTime.ToUTF8() + " " + pager.GetEvent(i)->m_sText.ToUTF8());
    return events;
}

std::string ReadAt(const CLogPager& pager, size_t nIndex)
{
    const CLog* pLog = pager.GetEvent(nIndex);
    return pLog ? pLog->m_sTime.ToUTF8() + " " + pLog->m_sText.ToUTF8() : std::string();
}

// One fetch: Begin, then ask and answer until the pager ends it. The result and the requests.
struct SFetch
{
    int32_t m_nResult = -1;
    uint32_t m_nAsks = 0;
};

SFetch Fetch(CLogPager& pager, CFakeLog& device, int nArriveAfterFirst = 0)
{
    SFetch fetch;
    if (!pager.Begin())
        return fetch;
    // The list's top event is where the display keeps its page: just below the new events.
    const std::string sTop = ReadAt(pager, 0);
    for (;;)
    {
        pager.OnAsked();
        ++fetch.m_nAsks;
        std::unique_ptr<CLogs> pLogs = device.Answer(pager.GetAskIterator(), pager.GetAskMax());
        // Events that arrive while the pager reads on: they belong to a later fetch.
        for (; nArriveAfterFirst > 0; --nArriveAfterFirst)
            device.Add("10:00", "Late " + std::to_string(nArriveAfterFirst));
        if (!pLogs)
        {
            if (pager.OnRefused())
                continue;
            break;
        }
        fetch.m_nResult = pager.OnAnswer(std::move(pLogs));
        if (fetch.m_nResult != GUI::LOGPAGER_RESULT_ASK || fetch.m_nAsks > 1000)
            break;
    }
    if (fetch.m_nResult == GUI::LOGPAGER_RESULT_DONE && !sTop.empty())
    {
        EXPECT_EQ(ReadAt(pager, pager.GetNewCount()), sTop) << pager.GetNewCount() << " new events";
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
    CLogPager pager;
    pager.LoadNewest(device.Answer(tstring(), c.m_nLoaded));
    const std::vector<std::string> loaded = Read(pager);
    EXPECT_FALSE(pager.HasNewer());
    pager.MarkTopStale();
    ASSERT_TRUE(pager.HasNewer());
    const std::string sTopTime = pager.GetEvent(0)->m_sTime.ToUTF8();
    const std::string sTopText = pager.GetEvent(0)->m_sText.ToUTF8();
    for (int i = 1; i <= c.m_nNew; ++i)
    {
        if (c.m_bBurst || i == c.m_nLookalike)
            device.Add(sTopTime, sTopText);
        else
            device.Add(c.m_bOneSecond ? "09:59" : "10:" + std::to_string(i), "New " + std::to_string(i));
    }

    const SFetch first = Fetch(pager, device, c.m_nArrive);
    ASSERT_EQ(first.m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_LE(first.m_nAsks, static_cast<uint32_t>(c.m_nNew / GUI::LOGPAGER_CHUNK_MAX + 2));
    EXPECT_LE(pager.GetAboveCount(), GUI::LOGPAGER_MAX_ASKS);
    // What came meanwhile is for the next fetch from the top.
    if (c.m_nArrive > 0)
        pager.MarkTopStale();
    for (int nFetches = 0; pager.HasNewer(); ++nFetches)
    {
        ASSERT_LT(nFetches, c.m_nNew / GUI::LOGPAGER_CHUNK_MAX + 5);
        const SFetch next = Fetch(pager, device);
        ASSERT_EQ(next.m_nResult, GUI::LOGPAGER_RESULT_DONE);
        EXPECT_LE(next.m_nAsks, 2u);
    }
    std::vector<std::string> expected = device.NewestFirst();
    const std::vector<std::string> read = Read(pager);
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
    CLogPager pager;
    pager.LoadNewest(device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX));
    pager.MarkTopStale();
    EXPECT_EQ(Fetch(pager, device).m_nAsks, 1u);
    EXPECT_FALSE(pager.HasNewer());
    device.Add("09:00", "Old 150");
    pager.MarkTopStale();
    const SFetch fetch = Fetch(pager, device);
    EXPECT_EQ(fetch.m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_EQ(fetch.m_nAsks, 1u);
    EXPECT_EQ(Read(pager).size(), 101u);
    EXPECT_EQ(Read(pager)[0], "09:00 Old 150");
    EXPECT_EQ(Read(pager)[1], "09:00 Old 150");
}

// Faulty devices end a fetch bounded: an iterator that does not advance at once, with nothing
// changed; a log without end after the requests one walk may take, and a log cleared meanwhile
// (the events loaded are gone) at its oldest end: the log could not be followed, and the list
// is the newest events the walk read, nothing above it (pressed again, the same requests would
// come to the same end).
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

TEST_P(LogPagerFault, EndsBounded)
{
    const SFaultCase& c = GetParam();
    CFakeLog device;
    for (int i = 1; i <= 150; ++i)
        device.Add("09:00", "Old " + std::to_string(i));
    CLogPager pager;
    pager.LoadNewest(device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX));
    const std::vector<std::string> loaded = Read(pager);
    if (c.m_bCleared)
        device.Clear();
    for (int i = 1; i <= 250; ++i)
        device.Add("10:00", "New " + std::to_string(i));
    device.m_nFault = c.m_nFault;
    pager.MarkTopStale();
    const SFetch fetch = Fetch(pager, device);
    EXPECT_EQ(fetch.m_nResult, c.m_nResult);
    EXPECT_EQ(fetch.m_nAsks, c.m_nAsks);
    EXPECT_FALSE(pager.IsBusy());
    if (c.m_nResult == GUI::LOGPAGER_RESULT_STUCK)
    {
        EXPECT_EQ(Read(pager), loaded);
        // The way newer stays open until the display closes it.
        EXPECT_TRUE(pager.HasNewer());
        pager.CloseNewer();
        EXPECT_FALSE(pager.HasNewer());
        EXPECT_EQ(Fetch(pager, device).m_nAsks, 0u);
        return;
    }
    // The newest answer the walk read (the device's first answer) is the list now.
    EXPECT_FALSE(pager.HasNewer());
    ASSERT_EQ(pager.GetTotal(), static_cast<size_t>(GUI::LOGPAGER_CHUNK_MAX));
    if (c.m_nFault == SOUND)
    {
        std::vector<std::string> newest = device.NewestFirst();
        newest.resize(GUI::LOGPAGER_CHUNK_MAX);
        EXPECT_EQ(Read(pager), newest);
    }
    else
        EXPECT_EQ(ReadAt(pager, 0), "09:30 Endless 1");
    EXPECT_EQ(Fetch(pager, device).m_nAsks, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogPagerFault,
    ::testing::Values(SFaultCase{"IteratorNeverAdvances", STUCK, false, GUI::LOGPAGER_RESULT_STUCK, 2},
                      SFaultCase{"LogWithoutEnd", ENDLESS, false, GUI::LOGPAGER_RESULT_LOST, GUI::LOGPAGER_MAX_ASKS},
                      SFaultCase{"LogClearedMeanwhile", SOUND, true, GUI::LOGPAGER_RESULT_LOST, 3}),
    Test_NamedBy<&SFaultCase::m_pszName>());

// The list's window and the chunks let go above it: older answers append, the head goes above
// with its fetch, a chunk let go comes back by that iterator checked against the list's top (the
// answer after it read as far as the junction needs), a cancelled fetch leaves the way as it
// was, and the stack of such chunks stays bounded.
TEST(LogPager, AChunkLetGoComesBackByItsIterator)
{
    CFakeLog device;
    for (int i = 1; i <= 600; ++i)
        device.Add("09:00", "Old " + std::to_string(i));
    CLogPager pager;
    pager.LoadNewest(device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX));
    tstring sFetch;
    for (int i = 0; i < 4; ++i)
    {
        const tstring sTail = pager.GetTailIterator();
        if (i == 0)
            sFetch = sTail;
        EXPECT_EQ(pager.AddOlder(device.Answer(sTail, GUI::LOGPAGER_CHUNK_MAX), sTail), GUI::LOGPAGER_RESULT_DONE);
        EXPECT_EQ(pager.LetGoBeyondWindow(), i < 2 ? 0u : 100u);
    }
    // The newest chunk and the one below it were let go; the list holds the third to fifth.
    EXPECT_EQ(pager.GetChunkCount(), GUI::LOGPAGER_KEEP_CHUNKS);
    EXPECT_EQ(pager.GetAboveCount(), 2u);
    EXPECT_FALSE(pager.IsOnlyNewestAbove());
    ASSERT_TRUE(pager.Begin());
    EXPECT_EQ(pager.GetAskIterator(), sFetch);
    pager.Cancel();
    EXPECT_EQ(pager.GetAboveCount(), 2u);
    const SFetch fetch = Fetch(pager, device);
    EXPECT_EQ(fetch.m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_EQ(fetch.m_nAsks, 2u);
    EXPECT_TRUE(pager.IsOnlyNewestAbove());
    EXPECT_EQ(Read(pager).size(), 400u);
    EXPECT_EQ(Read(pager)[0], "09:00 Old 500");
    EXPECT_EQ(Read(pager)[399], "09:00 Old 101");
    // The window again: the page at the top stays, the chunks below it go.
    EXPECT_EQ(pager.KeepWindow(0, 8), 0u);
    EXPECT_EQ(pager.GetTotal(), 300u);

    // Beyond the bound the farthest give way to the newest events, which are still above.
    for (int i = 601; i <= 1200; ++i)
        device.Add("09:00", "Old " + std::to_string(i));
    pager.LoadNewest(device.Answer(tstring(), 1));
    for (size_t i = 0; i < GUI::LOGPAGER_MAX_ABOVE + 10; ++i)
    {
        const tstring sTail = pager.GetTailIterator();
        pager.AddOlder(device.Answer(sTail, 1), sTail);
        pager.LetGoBeyondWindow();
    }
    EXPECT_EQ(pager.GetAboveCount(), GUI::LOGPAGER_MAX_ABOVE);
    size_t nFetches = 0;
    for (; pager.HasNewer() && !pager.IsOnlyNewestAbove() && nFetches <= GUI::LOGPAGER_MAX_ABOVE; ++nFetches)
        ASSERT_EQ(Fetch(pager, device).m_nResult, GUI::LOGPAGER_RESULT_DONE);
    EXPECT_EQ(nFetches, GUI::LOGPAGER_MAX_ABOVE - 1);
    EXPECT_TRUE(pager.IsOnlyNewestAbove());
    pager.Reset();
    EXPECT_FALSE(pager.HasNewer());
    EXPECT_FALSE(pager.Begin());
    EXPECT_EQ(pager.GetTotal(), 0u);
}

// The display's paging in short: a page of events (eight unless told) at an offset into the
// pager's list, "older" and "newer" a page at a time, the requests of each press counted, the
// device's clock moved on by four or five seconds before each press (an operator reading).
class CReader
{
public:
    static constexpr size_t PAGE = 8;
    CReader(CLogPager& pager, CFakeLog& device, size_t nPage = PAGE)
        : m_pager(pager), m_device(device), m_nPage(nPage), m_nShown(nPage)
    {
        m_pager.LoadNewest(m_device.Answer(tstring(), GUI::LOGPAGER_CHUNK_MAX));
    }
    std::vector<std::string> Page() const
    {
        std::vector<std::string> page;
        for (size_t i = m_nOffset; i < m_nOffset + m_nShown && i < m_pager.GetTotal(); ++i)
            page.push_back(ReadAt(m_pager, i));
        return page;
    }
    // nPresses of "older"; the events each press showed that no press of these showed before
    // go to m_down (the page shown before the first press first).
    void Older(int nPresses)
    {
        m_down = Page();
        m_bStopped = false;
        for (int i = 0; i < nPresses; ++i)
        {
            m_device.m_nNow += 4 + m_nPresses++ % 2;
            uint32_t nAsks = 0;
            size_t nReadTo = m_nOffset + m_nShown;
            bool bMoves = true;
            if (m_pager.GetTotal() < m_nOffset + m_nShown + m_nPage && m_pager.HasOlder())
            {
                const int32_t nResult = FetchOlder(nAsks);
                if (nResult == GUI::LOGPAGER_RESULT_DONE)
                {
                    const size_t nGone = m_pager.PlaceOlder(m_nOffset, true);
                    m_nOffset -= std::min(nGone, m_nOffset);
                    nReadTo -= std::min(nGone, nReadTo);
                }
                else if (nResult >= 0)
                {
                    m_results.push_back(nResult);
                    bMoves = false;
                }
            }
            if (bMoves && m_nOffset + m_nShown < m_pager.GetTotal())
            {
                if (m_nOffset == 0)
                    m_pager.MarkTopStale();
                m_nOffset = std::min(m_nOffset + m_nShown, m_pager.GetTotal() - std::min(m_nPage, m_pager.GetTotal()));
                m_nShown = m_nPage;
                const std::vector<std::string> page = Page();
                for (size_t j = nReadTo > m_nOffset ? nReadTo - m_nOffset : 0; j < page.size(); ++j)
                    m_down.push_back(page[j]);
                m_bStopped = nReadTo >= m_nOffset + m_nShown;
            }
            else
                m_bStopped = true;
            m_perPress.push_back(nAsks);
        }
    }
    // The page just newer than the one shown; false at the top.
    bool Newer()
    {
        m_device.m_nNow += 4 + m_nPresses++ % 2;
        uint32_t nAsks = 0;
        if (m_nOffset < m_nPage && m_pager.HasNewer())
        {
            const SFetch fetch = Fetch(m_pager, m_device);
            nAsks = fetch.m_nAsks;
            if (fetch.m_nResult == GUI::LOGPAGER_RESULT_LOST)
            {
                m_nOffset = 0;
                m_nShown = m_nPage;
                m_perPress.push_back(nAsks);
                m_bLost = true;
                return true;
            }
            if (fetch.m_nResult == GUI::LOGPAGER_RESULT_DONE)
            {
                m_nOffset += m_pager.GetNewCount();
                m_nOffset -= std::min(m_pager.KeepWindow(m_nOffset, m_nPage), m_nOffset);
            }
        }
        m_perPress.push_back(nAsks);
        if (m_nOffset == 0)
            return false;
        // Pages count from the list's top once nothing lies above it.
        m_nShown = m_nOffset < m_nPage ? m_nOffset : m_nPage;
        m_nOffset -= m_nShown;
        return true;
    }
    // Newer pages up to the top: the pages read, top first, from the one shown before.
    std::vector<std::string> Climb()
    {
        std::vector<std::string> seen = Page();
        for (int i = 0; i < 200 && Newer(); ++i)
        {
            const std::vector<std::string> page = Page();
            seen.insert(seen.begin(), page.begin(), page.end());
            if (m_bLost)
                break;
        }
        return seen;
    }
    size_t GetOffset() const { return m_nOffset; }
    std::vector<uint32_t> m_perPress;
    bool m_bLost = false;
    // The events read by the last Older, whether its last press showed nothing new, and the
    // results of older fetches that ended without a chunk.
    std::vector<std::string> m_down;
    bool m_bStopped = false;
    std::vector<int32_t> m_results;

private:
    // One fetch of older events as the display makes it: the result (-1: none started) and the
    // requests.
    int32_t FetchOlder(uint32_t& nAsks)
    {
        if (!m_pager.BeginOlder())
            return -1;
        for (;;)
        {
            m_pager.OnAsked();
            ++nAsks;
            std::unique_ptr<CLogs> pLogs = m_device.Answer(m_pager.GetAskIterator(), m_pager.GetAskMax());
            if (!pLogs)
            {
                if (m_pager.OnRefused() && nAsks < 1000)
                    continue;
                return -1;
            }
            const int32_t nResult = m_pager.OnAnswer(std::move(pLogs));
            if (nResult != GUI::LOGPAGER_RESULT_ASK || nAsks >= 1000)
                return nResult;
        }
    }

    CLogPager& m_pager;
    CFakeLog& m_device;
    size_t m_nPage;
    size_t m_nOffset = 0;
    size_t m_nShown;
    uint32_t m_nPresses = 0;
};

// Every chunk placed above the list goes on with its top, however it came: the operator dives
// down the log, events come, and climbs back to the top; the pages of the climb read as the
// device's log from its newest event down to the page the climb started from, each event once.
// A chunk trimmed where it held the list's top again, let go and fetched again; saved cursor
// handles the device gave again with later chunks, or forgot; a gap longer than a walk reads;
// a run of identical events at the top with more arriving, the list holding the run's end or
// not (then the events under the list tell where the run ends, however long it is).
enum EJoin
{
    TRIMMED,
    RING_HANDLES,
    FORGOTTEN,
    PAST_THE_CAP,
    BURST,
    BURST_LONGER,
};

struct SJoinCase
{
    const char* m_pszName;
    EJoin m_nCase;
    // Requests one press may cost at most, and those of all the presses (older ones included).
    uint32_t m_nMostPerPress;
    uint32_t m_nRequests;
    // The run of identical events at the top of a burst's log.
    int m_nRun = 120;
};

void PrintTo(const SJoinCase& c, std::ostream* pOut) { *pOut << c.m_pszName; }

class LogPagerJoin : public ::testing::TestWithParam<SJoinCase>
{
};

TEST_P(LogPagerJoin, EveryChunkGoesOnWithTheList)
{
    const SJoinCase& c = GetParam();
    CFakeLog device;
    device.m_nIterators = c.m_nCase == RING_HANDLES ? RING : c.m_nCase == FORGOTTEN ? FORGETFUL : POSITIONS;
    for (int i = 1; i <= 490; ++i)
        device.Add("09:" + std::to_string(10 + i % 50), "Old " + std::to_string(i));
    const bool bBurst = c.m_nCase == BURST || c.m_nCase == BURST_LONGER;
    for (int i = 0; bBurst && i < c.m_nRun; ++i)
        device.Add("09:59", "Pressure sensor fault");
    CLogPager pager;
    CReader reader(pager, device);
    const auto addNew = [&](int n) {
        for (int i = 1; i <= n; ++i)
            device.Add(bBurst ? "09:59" : "10:00", bBurst ? "Pressure sensor fault" : "New " + std::to_string(i));
    };
    const auto expectTheLog = [&](const std::vector<std::string>& seen, size_t nStart, const char* pszClimb) {
        std::vector<std::string> log = device.NewestFirst();
        EXPECT_EQ(seen.size(), nStart + CReader::PAGE) << pszClimb;
        log.resize(std::min(log.size(), seen.size()));
        EXPECT_EQ(seen, log) << pszClimb;
    };
    // Where the page shown starts in the device's log (its events are all different).
    const auto where = [&]() {
        const std::vector<std::string> log = device.NewestFirst();
        return static_cast<size_t>(std::find(log.begin(), log.end(), reader.Page().at(0)) - log.begin());
    };
    switch (c.m_nCase)
    {
    case TRIMMED:
    {
        reader.Older(40);
        addNew(30);
        size_t nStart = where();
        expectTheLog(reader.Climb(), nStart, "first climb");
        reader.Older(60);
        nStart = where();
        expectTheLog(reader.Climb(), nStart, "second climb");
        break;
    }
    case RING_HANDLES:
    case FORGOTTEN:
    {
        reader.Older(60);
        addNew(30);
        if (c.m_nCase == FORGOTTEN)
            device.Forget();
        const size_t nStart = where();
        expectTheLog(reader.Climb(), nStart, "climb");
        break;
    }
    case PAST_THE_CAP:
    {
        reader.Older(10);
        addNew(4500);
        reader.Climb();
        EXPECT_TRUE(reader.m_bLost);
        std::vector<std::string> newest = device.NewestFirst();
        newest.resize(CReader::PAGE);
        EXPECT_EQ(reader.Page(), newest);
        EXPECT_FALSE(pager.HasNewer());
        // Older pages from the newest go on down the device's log.
        reader.Older(20);
        const std::vector<std::string> log = device.NewestFirst();
        EXPECT_EQ(reader.Page(), std::vector<std::string>(log.begin() + 160, log.begin() + 168));
        break;
    }
    case BURST:
    case BURST_LONGER:
        reader.Older(c.m_nCase == BURST ? 13 : 2);
        addNew(30);
        expectTheLog(reader.Climb(), reader.GetOffset() + 30, "climb");
        EXPECT_FALSE(reader.m_bLost);
        break;
    }
    std::string sPerPress;
    uint32_t nRequests = 0;
    for (uint32_t n : reader.m_perPress)
    {
        sPerPress += std::to_string(n) + " ";
        EXPECT_LE(n, c.m_nMostPerPress);
        nRequests += n;
    }
    EXPECT_EQ(nRequests, c.m_nRequests) << sPerPress;
    std::printf("[ requests  ] %s: %s\n", c.m_pszName, sPerPress.c_str());
    EXPECT_FALSE(pager.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Cases, LogPagerJoin,
                         ::testing::Values(SJoinCase{"TrimmedChunk", TRIMMED, 2, 13},
                                           SJoinCase{"RingHandles", RING_HANDLES, 4, 8},
                                           SJoinCase{"ForgottenHandles", FORGOTTEN, 4, 8},
                                           SJoinCase{"PastTheCap", PAST_THE_CAP, GUI::LOGPAGER_MAX_ASKS,
                                                     GUI::LOGPAGER_MAX_ASKS + 1},
                                           SJoinCase{"Burst", BURST, 2, 3},
                                           SJoinCase{"BurstLongerThanTheList", BURST_LONGER, 3, 3},
                                           SJoinCase{"Burst150LongerThanTheList", BURST_LONGER, 3, 3, 150},
                                           SJoinCase{"Burst400LongerThanTheList", BURST_LONGER, 9, 9, 400}),
                         Test_NamedBy<&SJoinCase::m_pszName>());

// ---- Below the list ----

// The operator pages down the log and back up on devices that break the way down: iterators the
// device forgets two or eight seconds after giving them (a press every four or five seconds),
// cursor handles from a ring of three, a device that answers every iterator with the newest
// events, one that restarts (forgets every handle) twice, one that trims its oldest events as
// new ones come, one that answers every fifth older request with nothing (and no end), and one
// whose log holds a run of 150 identical events (same time, same text) with handles expiring in
// two seconds; six, eight or eleven events a page. 40 pages down, 30 new events, up to the
// top, 60 down, up to the top, 30 down: each dive reads the device's log from where it started,
// every event once, in order, nothing invented, and ends at the log's oldest event or where the
// operator was told why not; each climb reads the log from its newest event down to where it
// started.
enum EDownDevice
{
    DOWN_EXPIRE_2S,
    DOWN_EXPIRE_8S,
    DOWN_RING,
    DOWN_IGNORES,
    DOWN_RESTARTS,
    DOWN_TRIMS,
    DOWN_EMPTY_AT_TIMES,
    DOWN_RUN_EXPIRE_2S,
};

struct SDownCase
{
    std::string m_sName;
    EDownDevice m_nDevice;
    size_t m_nPage;
};

void PrintTo(const SDownCase& c, std::ostream* pOut) { *pOut << c.m_sName; }

class LogPagerDown : public ::testing::TestWithParam<SDownCase>
{
};

TEST_P(LogPagerDown, EveryPageOnceInOrder)
{
    const SDownCase& c = GetParam();
    CFakeLog device;
    switch (c.m_nDevice)
    {
    case DOWN_EXPIRE_2S:
    case DOWN_EXPIRE_8S:
        device.m_nIterators = EXPIRING;
        device.m_nLifeS = c.m_nDevice == DOWN_EXPIRE_2S ? 2 : 8;
        break;
    case DOWN_RING: device.m_nIterators = RING; break;
    case DOWN_IGNORES: device.m_nFault = IGNORES; break;
    case DOWN_RESTARTS: device.m_nIterators = FORGETFUL; break;
    case DOWN_TRIMS: device.m_nCapacity = 500; break;
    case DOWN_EMPTY_AT_TIMES: device.m_nEmptyEvery = 5; break;
    case DOWN_RUN_EXPIRE_2S:
        device.m_nIterators = EXPIRING;
        device.m_nLifeS = 2;
        break;
    }
    for (int i = 1; i <= 490; ++i)
    {
        if (c.m_nDevice == DOWN_RUN_EXPIRE_2S && i >= 270 && i < 420)
            device.Add("09:59", "Same");
        else
            device.Add("09:" + std::to_string(10 + i % 50), "Old " + std::to_string(i));
    }
    CLogPager pager;
    CReader reader(pager, device, c.m_nPage);
    bool bTold = false;
    std::string sPresses;
    // Where the page shown stands in the device's log: by the whole list, a piece of the log
    // (within a run of identical events the page's top alone does not tell), else, for a list
    // part of which the device trimmed, by the page's top.
    const auto where = [&]() {
        const std::vector<std::string> log = device.NewestFirst();
        const std::vector<std::string> list = Read(pager);
        for (size_t s = 0; !list.empty() && s + list.size() <= log.size(); ++s)
            if (std::equal(list.begin(), list.end(), log.begin() + static_cast<std::ptrdiff_t>(s)))
                return s + reader.GetOffset();
        return static_cast<size_t>(std::find(log.begin(), log.end(), reader.Page().at(0)) - log.begin());
    };
    const auto dive = [&](int nPresses, const char* pszDive) {
        const size_t nStart = where();
        const size_t nFirstPress = reader.m_perPress.size();
        reader.Older(nPresses);
        const std::vector<std::string> log = device.NewestFirst();
        ASSERT_LE(nStart + reader.m_down.size(), log.size()) << pszDive;
        EXPECT_EQ(reader.m_down, std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(nStart),
                                                          log.begin() + static_cast<std::ptrdiff_t>(
                                                                            nStart + reader.m_down.size())))
            << pszDive;
        for (int32_t nResult : reader.m_results)
        {
            EXPECT_TRUE(nResult == GUI::LOGPAGER_RESULT_LOST || nResult == GUI::LOGPAGER_RESULT_NO_OLDER)
                << pszDive << ": " << nResult;
            bTold = true;
        }
        reader.m_results.clear();
        // A dive that stopped reached the log's oldest event, or the operator was told.
        if (reader.m_bStopped)
        {
            EXPECT_TRUE(bTold || reader.m_down.back() == log.back())
                << pszDive << " stopped at " << reader.m_down.back();
        }
        sPresses += std::string(pszDive) + ":";
        for (size_t i = nFirstPress; i < reader.m_perPress.size(); ++i)
        {
            EXPECT_LE(reader.m_perPress[i], GUI::LOGPAGER_MAX_ASKS + 2) << pszDive;
            sPresses += " " + std::to_string(reader.m_perPress[i]);
        }
        sPresses += "\n";
        EXPECT_FALSE(pager.IsBusy());
    };
    const auto climb = [&](const char* pszClimb) {
        const size_t nStart = where();
        const size_t nShown = reader.Page().size();
        const size_t nFirstPress = reader.m_perPress.size();
        const std::vector<std::string> seen = reader.Climb();
        const std::vector<std::string> log = device.NewestFirst();
        EXPECT_FALSE(reader.m_bLost) << pszClimb;
        EXPECT_EQ(seen.size(), nStart + nShown) << pszClimb;
        ASSERT_LE(seen.size(), log.size()) << pszClimb;
        EXPECT_EQ(seen, std::vector<std::string>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(seen.size())))
            << pszClimb;
        sPresses += std::string(pszClimb) + ":";
        for (size_t i = nFirstPress; i < reader.m_perPress.size(); ++i)
            sPresses += " " + std::to_string(reader.m_perPress[i]);
        sPresses += "\n";
    };
    dive(40, "40 down");
    for (int i = 1; i <= 30; ++i)
        device.Add("10:" + std::to_string(i), "New " + std::to_string(i));
    if (c.m_nDevice == DOWN_RESTARTS)
        device.Forget();
    climb("to the top");
    dive(60, "60 down");
    climb("to the top again");
    if (c.m_nDevice == DOWN_RESTARTS)
        device.Forget();
    dive(30, "30 down");
    // Only a device that ignores its iterators cannot be followed; the others are, all the way.
    EXPECT_EQ(bTold, c.m_nDevice == DOWN_IGNORES);
    // A refused iterator is never sent again.
    EXPECT_EQ(device.m_nRefusedAgain, 0u);
    std::printf("[ requests  ] %s\n%s", c.m_sName.c_str(), sPresses.c_str());
}

std::vector<SDownCase> DownCases()
{
    const std::pair<EDownDevice, const char*> devices[] = {
        {DOWN_EXPIRE_2S, "Expiring2s"}, {DOWN_EXPIRE_8S, "Expiring8s"}, {DOWN_RING, "RingOfThree"},
        {DOWN_IGNORES, "IgnoringTheIterator"}, {DOWN_RESTARTS, "Restarting"}, {DOWN_TRIMS, "TrimmingItsOldest"},
        {DOWN_EMPTY_AT_TIMES, "AnsweringNothingAtTimes"}, {DOWN_RUN_EXPIRE_2S, "ARunOfIdenticalEventsExpiring2s"}};
    const std::pair<size_t, const char*> pages[] = {{6, "Six"}, {8, "Eight"}, {11, "Eleven"}};
    std::vector<SDownCase> cases;
    for (const auto& device : devices)
        for (const auto& page : pages)
            cases.push_back({std::string(device.second) + page.second + "APage", device.first, page.first});
    return cases;
}

// A ring of three handles on a log of 250 events: 36 pages down, 30 back up, 40 down again.
// The tail's handle was given again while the operator paged up; the pages down still go on
// from the one before, to the log's oldest event.
TEST(LogPager, RingHandlesDownUpAndDownAgain)
{
    CFakeLog device;
    device.m_nIterators = RING;
    for (int i = 1; i <= 250; ++i)
        device.Add("09:" + std::to_string(10 + i % 50), "Old " + std::to_string(i));
    CLogPager pager;
    CReader reader(pager, device, 6);
    reader.Older(36);
    const std::vector<std::string> log = device.NewestFirst();
    for (int i = 0; i < 30; ++i)
        reader.Newer();
    const size_t nStart =
        static_cast<size_t>(std::find(log.begin(), log.end(), reader.Page().at(0)) - log.begin());
    reader.Older(40);
    ASSERT_LE(nStart + reader.m_down.size(), log.size());
    EXPECT_EQ(reader.m_down, std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(nStart),
                                                      log.begin() + static_cast<std::ptrdiff_t>(
                                                                        nStart + reader.m_down.size())));
    EXPECT_EQ(reader.m_down.back(), log.back());
    EXPECT_TRUE(reader.m_results.empty());
}

// Iterators that expire in two seconds on a log deeper than a walk reads: every older page
// still comes in order, each chunk by a walk from the newest, as deep as the walk's cap
// reaches; there the operator is told that the log could not be followed further down, and
// pressing on asks nothing more.
TEST(LogPager, ExpiringIteratorsAreFollowedAsDeepAsTheCap)
{
    CFakeLog device;
    device.m_nIterators = EXPIRING;
    device.m_nLifeS = 2;
    for (int i = 1; i <= 4500; ++i)
        device.Add("09:" + std::to_string(10 + i % 50), "Old " + std::to_string(i));
    CLogPager pager;
    CReader reader(pager, device, 50);
    reader.Older(120);
    const std::vector<std::string> log = device.NewestFirst();
    ASSERT_LE(reader.m_down.size(), log.size());
    EXPECT_EQ(reader.m_down, std::vector<std::string>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(
                                                                                      reader.m_down.size())));
    EXPECT_EQ(reader.m_results, std::vector<int32_t>{GUI::LOGPAGER_RESULT_LOST});
    EXPECT_TRUE(reader.m_bStopped);
    // Deeper than the newest chunk and a few more, not as deep as the log.
    EXPECT_GT(reader.m_down.size(), static_cast<size_t>(GUI::LOGPAGER_MAX_ASKS - 5) * GUI::LOGPAGER_CHUNK_MAX);
    EXPECT_LT(reader.m_down.size(), log.size());
    for (uint32_t n : reader.m_perPress)
        EXPECT_LE(n, GUI::LOGPAGER_MAX_ASKS + 1);
    EXPECT_FALSE(pager.HasOlder());
    EXPECT_EQ(device.m_nRefusedAgain, 0u);
}

// A device that answers every older request with nothing, and no end: asked again a few times,
// then the operator is told that the log could not be followed further down; pressing on asks
// nothing more.
TEST(LogPager, OlderAnswersWithNothingAndNoEndAreTold)
{
    CFakeLog device;
    for (int i = 1; i <= 300; ++i)
        device.Add("09:" + std::to_string(10 + i % 50), "Old " + std::to_string(i));
    device.m_nEmptyEvery = 1;
    CLogPager pager;
    CReader reader(pager, device, 8);
    reader.Older(14);
    EXPECT_EQ(reader.m_results, std::vector<int32_t>{GUI::LOGPAGER_RESULT_LOST});
    EXPECT_EQ(reader.m_down.size(), 100u) << "the newest chunk, read to its end";
    EXPECT_TRUE(reader.m_bStopped);
    EXPECT_FALSE(pager.HasOlder());
    EXPECT_EQ(device.m_nIteratorAsks, 1 + GUI::LOGPAGER_EMPTY_ASKS);
    reader.Older(2);
    EXPECT_EQ(device.m_nIteratorAsks, 1 + GUI::LOGPAGER_EMPTY_ASKS);
}

INSTANTIATE_TEST_SUITE_P(Devices, LogPagerDown, ::testing::ValuesIn(DownCases()),
                         [](const ::testing::TestParamInfo<SDownCase>& info) { return info.param.m_sName; });

} // namespace
