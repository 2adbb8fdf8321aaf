// The document feed with the program against the simulator: only a 200 answer that parses is
// handed over; every other answer shows the display's failure text with the device's reason
// phrase (or the parse failure) and keeps what the display holds; a feed without failure text
// stays silent; a path that could not be built is never sent; polling follows the period, the
// answer and the display's visibility on the controller's clock; staleness is measured from
// the last accepted answer.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "FeedTestDisplay.h"
#include "LiveProgram.h"
#include "core/TestCaseName.h"

namespace
{

struct SFeedOnlyProgram
{
    explicit SFeedOnlyProgram(const char16_t* pszFailure = u"Failed to obtain archive records.")
    {
        m_bStarted = m_program.Start();
        EXPECT_TRUE(m_bStarted) << m_program.Failure();
        if (!m_bStarted)
            return;
        m_pDisplay = new Test_CFeedDisplay(&m_program.App(), pszFailure);
        m_program.View().AddChild(m_pDisplay);
    }

    Test_CLiveProgram m_program;
    bool m_bStarted = false;
    Test_CFeedDisplay* m_pDisplay = nullptr;
};

struct SFeedFailureCase
{
    const char* m_pszFault;
    const char* m_pszMessage;
};
// The case as gtest and ctest name it.
void PrintTo(const SFeedFailureCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszFault;
}

class DocumentFeedFailure : public testing::TestWithParam<SFeedFailureCase>
{
};

// The first page arrives; the next answer fails: the message says why, nothing is handed over,
// and the page held before is still there. The next good answer is handed over again.
TEST_P(DocumentFeedFailure, IsReportedWithTheReasonAndKeepsWhatIsHeld)
{
    SFeedOnlyProgram p;
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    ASSERT_TRUE(d.Ask(0, u"0"));
    ASSERT_TRUE(p.m_program.Settle());
    const std::string sHeld = d.FirstRecordOf(u"0");
    ASSERT_NE(sHeld, "<none>");
    EXPECT_EQ(d.Message(), "<hidden>");

    ASSERT_TRUE(p.m_program.SetFault(GetParam().m_pszFault));
    ASSERT_TRUE(d.Ask(Test_FEED_PAGE, u"5"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(d.Message(), GetParam().m_pszMessage);
    EXPECT_EQ(d.m_handed, std::vector<std::string>{"0"});
    EXPECT_EQ(d.FirstRecordOf(u"0"), sHeld);
    EXPECT_EQ(d.FirstRecordOf(u"5"), "<none>");

    ASSERT_TRUE(d.Ask(Test_FEED_PAGE, u"5"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(d.m_handed, (std::vector<std::string>{"0", "5"}));
    EXPECT_NE(d.FirstRecordOf(u"5"), "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DocumentFeedFailure,
    testing::Values(
        // A failed answer carrying a perfectly good document is still no data.
        SFeedFailureCase{"error500doc:Archive locked@/archive*1",
                         "Failed to obtain archive records.\r\n\r\n(Archive locked)"},
        SFeedFailureCase{"error500:Device busy@/archive*1",
                         "Failed to obtain archive records.\r\n\r\n(Device busy)"},
        SFeedFailureCase{"garbage@/archive*1",
                         "Failed to obtain archive records.\r\n\r\n(Unable to parse response)"},
        // A cut answer never completed: the state's own text stands for the reason.
        SFeedFailureCase{"truncated@/archive*1",
                         "Failed to obtain archive records.\r\n\r\n(Operation failed.)"}),
    Test_NamedBy<&SFeedFailureCase::m_pszFault>());

// The answer is read on the request queue's reader: the display is handed a finished document
// and never parses on its own thread; a body that is no document is still logged by its parser.
TEST(DocumentFeed, AnswersAreParsedOnTheReaderAndFailuresStillLogged)
{
    SFeedOnlyProgram p;
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    ASSERT_TRUE(d.Ask(0, u"0"));
    ASSERT_TRUE(p.m_program.Settle());
    ASSERT_EQ(d.m_handed, std::vector<std::string>{"0"});
    EXPECT_NE(d.FirstRecordOf(u"0"), "<none>");
    std::vector<std::thread::id> threads = d.m_pParses->Threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(d.m_pParses->Errors(), 0u);

    ASSERT_TRUE(p.m_program.SetFault("garbage@/archive*1"));
    ASSERT_TRUE(d.Ask(Test_FEED_PAGE, u"5"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(d.Message(), "Failed to obtain archive records.\r\n\r\n(Unable to parse response)");
    threads = d.m_pParses->Threads();
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_NE(threads[1], std::this_thread::get_id());
    EXPECT_GE(d.m_pParses->Errors(), 1u);
    EXPECT_EQ(d.m_handed, std::vector<std::string>{"0"});
}

TEST(DocumentFeed, WithoutFailureTextFailuresAreDroppedSilently)
{
    SFeedOnlyProgram p(nullptr);
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    for (const char* pszFault : {"error500doc:Stopped@/archive*1", "garbage@/archive*1"})
    {
        SCOPED_TRACE(pszFault);
        ASSERT_TRUE(p.m_program.SetFault(pszFault));
        ASSERT_TRUE(d.Ask(0, u"0"));
        ASSERT_TRUE(p.m_program.Settle());
        EXPECT_EQ(d.Message(), "<hidden>");
        EXPECT_TRUE(d.m_handed.empty());
    }
}

// A text without UTF-8 form gives no path: nothing goes out, and the slot is not left waiting
// for an answer that never comes.
TEST(DocumentFeed, AnEmptyPathIsNeverSent)
{
    SFeedOnlyProgram p;
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    p.m_program.App().m_nNow += Test_FEED_PERIOD_MS;
    ASSERT_TRUE(d.m_feed.IsDue());
    EXPECT_FALSE(d.m_feed.Request(GUI::MakeArchivePath(u"", u"x\xD800", 5, 0, u"", 1, false), u"0"));
    EXPECT_FALSE(d.m_feed.Request(tstring(), u"0"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_TRUE(p.m_program.Requests("/archive").empty());
    EXPECT_FALSE(d.m_feed.GetSlot().IsPending());
    EXPECT_TRUE(d.m_feed.IsDue());
}

TEST(DocumentFeed, PollsOnThePeriodWhileShownAndGoesStaleOnTheControllersClock)
{
    SFeedOnlyProgram p;
    ASSERT_TRUE(p.m_bStarted);
    Test_CFeedDisplay& d = *p.m_pDisplay;
    std::atomic<uint32_t>& nNow = p.m_program.App().m_nNow;

    ASSERT_TRUE(d.Ask(0, u"0"));
    // A request out is never due again, whatever the time.
    nNow += 3 * Test_FEED_PERIOD_MS;
    EXPECT_FALSE(d.m_feed.IsPollDue());
    ASSERT_TRUE(p.m_program.Settle());
    ASSERT_EQ(d.m_handed.size(), 1u);
    EXPECT_FALSE(d.m_feed.IsStale());

    // The period counts from the answer.
    nNow += Test_FEED_PERIOD_MS - 1;
    EXPECT_FALSE(d.m_feed.IsPollDue());
    nNow += 1;
    EXPECT_TRUE(d.m_feed.IsPollDue());

    // Hidden (or under a hidden parent), the display does not poll.
    d.SetVisible(false);
    EXPECT_FALSE(d.m_feed.IsPollDue());
    EXPECT_TRUE(d.m_feed.IsDue());
    d.SetVisible(true);
    p.m_program.View().SetVisible(false);
    EXPECT_FALSE(d.m_feed.IsPollDue());
    p.m_program.View().SetVisible(true);
    EXPECT_TRUE(d.m_feed.IsPollDue());

    // Stale from the last accepted answer on.
    nNow += GUI2::GUI2_DISPLAY_STALE_MS - Test_FEED_PERIOD_MS - 1;
    EXPECT_FALSE(d.m_feed.IsStale());
    nNow += 1;
    EXPECT_TRUE(d.m_feed.IsStale());
}

} // namespace
