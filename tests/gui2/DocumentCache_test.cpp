// The document cache: hits by exact key, expiry on the tick clock it is given (across the
// 32-bit wrap too), the bound on entries, documents that outlive their entry while a display
// holds them (run under ASan), a wall clock that jumps and changes nothing, and, with the
// program against the simulator, answers stored under the key their request carried.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "FeedTestDisplay.h"
#include "LiveProgram.h"
#include "core/FileTime.h"
#include "gui2/DocumentCache.h"

using GUI2::CDocumentCache;

namespace
{

int g_nLiveDocuments = 0;

// A document that counts its instances and carries a text to read after its entry is gone.
struct SDocument
{
    explicit SDocument(std::string sText) : m_sText(std::move(sText)) { ++g_nLiveDocuments; }
    ~SDocument() { --g_nLiveDocuments; }
    SDocument(const SDocument&) = delete;
    SDocument& operator=(const SDocument&) = delete;
    std::string m_sText;
};

std::shared_ptr<const SDocument> Doc(const char* pszText)
{
    return std::make_shared<const SDocument>(pszText);
}

// A cache on a clock the test moves.
struct SCache
{
    explicit SCache(uint32_t nStart = 1000, uint32_t nMaxAge = GUI2::GUI2_DOCUMENT_CACHE_MAX_AGE_MS,
                    size_t nMaxEntries = GUI2::GUI2_DOCUMENT_CACHE_MAX_ENTRIES,
                    size_t nMaxBytes = GUI2::GUI2_DOCUMENT_CACHE_ANY_BYTES)
        : m_nNow(nStart), m_cache([this] { return m_nNow; }, nMaxAge, nMaxEntries, nMaxBytes)
    {
    }
    uint32_t m_nNow;
    CDocumentCache<SDocument> m_cache;
};

std::string TextOf(const std::shared_ptr<const SDocument>& p)
{
    return p ? p->m_sText : "<none>";
}

TEST(DocumentCache, FindsWhatWasStoredUnderExactlyThatKey)
{
    SCache c;
    c.m_cache.Add(u"1|2026-06-15 09:00", Doc("page A"));
    c.m_cache.Add(u"0", Doc("page B"));
    EXPECT_EQ(TextOf(c.m_cache.Find(u"1|2026-06-15 09:00")), "page A");
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "page B");
    EXPECT_EQ(TextOf(c.m_cache.Find(u"5")), "<none>");
    // Another case is another location.
    c.m_cache.Add(u"archive=Hourly", Doc("upper"));
    EXPECT_EQ(TextOf(c.m_cache.Find(u"archive=hourly")), "<none>");

    // The same key again replaces the document; the empty key is a key like any other.
    c.m_cache.Add(u"0", Doc("page B2"));
    c.m_cache.Add(u"", Doc("no parameter"));
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "page B2");
    EXPECT_EQ(TextOf(c.m_cache.Find(u"")), "no parameter");
    EXPECT_EQ(c.m_cache.GetCount(), 4u);

    c.m_cache.Add(u"0", nullptr);
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "<none>");
    c.m_cache.Clear();
    EXPECT_TRUE(c.m_cache.IsEmpty());
    EXPECT_EQ(g_nLiveDocuments, 0);
}

struct SExpiryCase
{
    const char* m_pszName;
    uint32_t m_nStart;
};
// The case as gtest and ctest name it.
void PrintTo(const SExpiryCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class DocumentCacheExpiry : public testing::TestWithParam<SExpiryCase>
{
};

// Used while at most the maximum age old, gone one millisecond later, wherever the counter
// stands: stored just before the 32-bit wrap, the age is counted across it.
TEST_P(DocumentCacheExpiry, AnEntryLivesExactlyItsMaximumAgeOnTheTickClock)
{
    const uint32_t nMaxAge = GUI2::GUI2_DOCUMENT_CACHE_MAX_AGE_MS;
    SCache c(GetParam().m_nStart);
    c.m_cache.Add(u"0", Doc("page"));
    c.m_nNow += nMaxAge;
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "page");
    c.m_nNow += 1;
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "<none>");
    EXPECT_EQ(c.m_cache.GetCount(), 0u);

    // Storing sweeps out whatever has expired, so forgotten pages do not pile up.
    c.m_cache.Add(u"1", Doc("old"));
    c.m_cache.Add(u"2", Doc("old too"));
    c.m_nNow += nMaxAge / 2;
    c.m_cache.Add(u"3", Doc("younger"));
    c.m_nNow += nMaxAge / 2 + 1;
    c.m_cache.Add(u"4", Doc("new"));
    EXPECT_EQ(c.m_cache.GetCount(), 2u);
    EXPECT_EQ(TextOf(c.m_cache.Find(u"3")), "younger");
    EXPECT_EQ(g_nLiveDocuments, 2);
}

INSTANTIATE_TEST_SUITE_P(Clock, DocumentCacheExpiry,
                         testing::Values(SExpiryCase{"early", 1000}, SExpiryCase{"before the wrap", 0xFFFFFFFFu - 1000u},
                                         SExpiryCase{"at the wrap", 0xFFFFFFFFu},
                                         SExpiryCase{"one age before the wrap", 0u - 600000u}),
                         [](const testing::TestParamInfo<SExpiryCase>& info) {
                             std::string s = info.param.m_pszName;
                             for (char& ch : s)
                                 if (ch == ' ')
                                     ch = '_';
                             return s;
                         });

TEST(DocumentCache, AFullCacheDropsItsOldestEntry)
{
    SCache c(1000, 600000, 3);
    c.m_cache.Add(u"a", Doc("a"));
    c.m_nNow += 10;
    c.m_cache.Add(u"b", Doc("b"));
    c.m_nNow += 10;
    c.m_cache.Add(u"c", Doc("c"));
    c.m_nNow += 10;
    // Storing "a" again makes it the youngest: "b" is the one to go.
    c.m_cache.Add(u"a", Doc("a2"));
    c.m_nNow += 10;
    c.m_cache.Add(u"d", Doc("d"));
    EXPECT_EQ(c.m_cache.GetCount(), 3u);
    EXPECT_EQ(TextOf(c.m_cache.Find(u"b")), "<none>");
    EXPECT_EQ(TextOf(c.m_cache.Find(u"a")), "a2");
    EXPECT_EQ(TextOf(c.m_cache.Find(u"c")), "c");
    EXPECT_EQ(TextOf(c.m_cache.Find(u"d")), "d");

    // A bound of 0 still keeps the one document just stored.
    SCache one(1000, 600000, 0);
    one.m_cache.Add(u"x", Doc("x"));
    one.m_cache.Add(u"y", Doc("y"));
    EXPECT_EQ(one.m_cache.GetCount(), 1u);
    EXPECT_EQ(TextOf(one.m_cache.Find(u"y")), "y");
}

TEST(DocumentCache, ABudgetOfBytesDropsTheOldestEntries)
{
    // Report instances of hundreds of MB each were kept 32 at a time.
    SCache c(1000, 600000, 32, 100);
    c.m_cache.Add(u"a", Doc("a"), 40);
    c.m_nNow += 10;
    c.m_cache.Add(u"b", Doc("b"), 40);
    c.m_nNow += 10;
    c.m_cache.Add(u"c", Doc("c"), 30); // 110 together: "a" goes
    EXPECT_EQ(TextOf(c.m_cache.Find(u"a")), "<none>");
    EXPECT_EQ(c.m_cache.GetBytes(), 70u);
    c.m_nNow += 10;
    c.m_cache.Add(u"d", Doc("d"), 30); // exactly the budget
    EXPECT_EQ(c.m_cache.GetCount(), 3u);
    EXPECT_EQ(c.m_cache.GetBytes(), 100u);
    // A document larger than the budget is kept, alone: the one shown stays at hand.
    c.m_nNow += 10;
    c.m_cache.Add(u"huge", Doc("huge"), 500);
    EXPECT_EQ(c.m_cache.GetCount(), 1u);
    EXPECT_EQ(TextOf(c.m_cache.Find(u"huge")), "huge");
    c.m_nNow += 10;
    c.m_cache.Add(u"e", Doc("e"), 1);
    EXPECT_EQ(c.m_cache.GetCount(), 1u);
    EXPECT_EQ(TextOf(c.m_cache.Find(u"e")), "e");
}

// The display's current document is its own reference: whatever the cache does with the entry,
// the document stays readable until the display lets go, and is freed then.
TEST(DocumentCache, ADocumentLivesWhileADisplayHoldsIt)
{
    SCache c;
    c.m_cache.Add(u"0", Doc("shown"));
    std::shared_ptr<const SDocument> pShown = c.m_cache.Find(u"0");
    ASSERT_TRUE(pShown);

    c.m_cache.Add(u"0", Doc("replacement"));
    EXPECT_EQ(pShown->m_sText, "shown");
    c.m_cache.Clear();
    EXPECT_EQ(pShown->m_sText, "shown");

    c.m_cache.Add(u"1", Doc("expiring"));
    std::shared_ptr<const SDocument> pOther = c.m_cache.Find(u"1");
    c.m_nNow += GUI2::GUI2_DOCUMENT_CACHE_MAX_AGE_MS + 1;
    EXPECT_FALSE(c.m_cache.Find(u"1"));
    EXPECT_EQ(pOther->m_sText, "expiring");

    SCache small(1000, 600000, 1);
    small.m_cache.Add(u"a", Doc("pushed out"));
    std::shared_ptr<const SDocument> pPushed = small.m_cache.Find(u"a");
    small.m_cache.Add(u"b", Doc("b"));
    EXPECT_EQ(pPushed->m_sText, "pushed out");

    EXPECT_EQ(g_nLiveDocuments, 4);
    pShown.reset();
    pOther.reset();
    pPushed.reset();
    EXPECT_EQ(g_nLiveDocuments, 1);
}

// The wall clock the rest of the system reads, moved by a year either way.
int64_t g_nWallStepSeconds = 0;

bool SteppedWallClock(SYSTEMTIME* pst, void*)
{
    Core_CFileTime stepped = Core_GetUtcFileTime();
    stepped.SetTicks(static_cast<uint64_t>(static_cast<int64_t>(stepped.GetTicks()) + g_nWallStepSeconds * 10000000));
    return stepped.ToSystemTime(*pst);
}

TEST(DocumentCache, AStepOfTheWallClockChangesNothing)
{
    SCache c;
    c.m_cache.Add(u"0", Doc("page"));
    for (int64_t nStep : {int64_t{366} * 86400, int64_t{-366} * 86400})
    {
        g_nWallStepSeconds = nStep;
        Core_SetGetTimeHook(SteppedWallClock, nullptr);
        // The system's "now" did jump.
        EXPECT_GT(std::abs(Core_GetSystemTimeAsFileTime().SecondsSince(Core_GetUtcFileTime())), 300.0 * 86400);
        c.m_nNow += 1000;
        EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "page") << nStep;
        Core_SetGetTimeHook(nullptr, nullptr);
    }
    c.m_nNow += GUI2::GUI2_DOCUMENT_CACHE_MAX_AGE_MS - 2000;
    g_nWallStepSeconds = -86400;
    Core_SetGetTimeHook(SteppedWallClock, nullptr);
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "page");
    c.m_nNow += 1;
    EXPECT_EQ(TextOf(c.m_cache.Find(u"0")), "<none>");
    Core_SetGetTimeHook(nullptr, nullptr);
}

// ---- With the program: the key travels with the request ----

struct SFeedProgram
{
    SFeedProgram()
    {
        m_bStarted = m_program.Start();
        EXPECT_TRUE(m_bStarted) << m_program.Failure();
        if (!m_bStarted)
            return;
        m_pDisplay = new Test_CFeedDisplay(&m_program.App(), u"Failed to obtain archive records.");
        m_program.View().AddChild(m_pDisplay);
    }
    Test_CLiveProgram m_program;
    bool m_bStarted = false;
    Test_CFeedDisplay* m_pDisplay = nullptr;
};

// An answer is stored under the location it was asked for, even when the display shows
// another location by the time it arrives (there a page it found in its cache, so no newer
// request superseded the first).
TEST(DocumentCacheFeed, AnAnswerIsStoredUnderTheKeyItsRequestCarried)
{
    SFeedProgram p;
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    ASSERT_TRUE(d.Ask(Test_FEED_PAGE, u"5"));
    ASSERT_TRUE(p.m_program.Settle());
    const std::string sSecondPage = d.FirstRecordOf(u"5");
    ASSERT_NE(sSecondPage, "<none>");

    // Page 1 is asked for; before its answer, the operator is back on page 2, which is cached.
    ASSERT_TRUE(d.Ask(0, u"0"));
    ASSERT_TRUE(d.m_cache.Find(u"5"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(d.m_handed, (std::vector<std::string>{"5", "0"}));
    const std::string sFirstPage = d.FirstRecordOf(u"0");
    ASSERT_NE(sFirstPage, "<none>");
    EXPECT_NE(sFirstPage, sSecondPage);
    EXPECT_EQ(d.FirstRecordOf(u"5"), sSecondPage);
}

// A request superseded by a newer one of the same feed is answered late: that answer is
// dropped, so it can neither land under the newer key nor under its own stale one.
TEST(DocumentCacheFeed, ALateAnswerOfASupersededRequestIsDropped)
{
    SFeedProgram p;
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    ASSERT_TRUE(d.Ask(0, u"0"));
    ASSERT_TRUE(d.Ask(Test_FEED_PAGE, u"5"));
    ASSERT_TRUE(p.m_program.Settle());
    // The superseded request reached the device, or was given up before it went out.
    EXPECT_GE(p.m_program.Requests("/archive").size(), 1u);
    EXPECT_LE(p.m_program.Requests("/archive").size(), 2u);
    EXPECT_EQ(d.m_handed, (std::vector<std::string>{"5"}));
    EXPECT_EQ(d.FirstRecordOf(u"0"), "<none>");

    // The page stored under "5" is the one asked for with skip 5, not the late skip-0 answer.
    ASSERT_TRUE(d.Ask(0, u"0"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_NE(d.FirstRecordOf(u"0"), d.FirstRecordOf(u"5"));
}

} // namespace
