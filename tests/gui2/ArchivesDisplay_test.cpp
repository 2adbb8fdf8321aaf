// The archives and archive displays in the whole program against the simulator: server-side
// paging by skip (page texts, the last page, the buttons), the document cache on the
// controller's clock (hits within 600 s, a new fetch after, wall-clock steps that change
// nothing), the late answer of a page the operator left, the refresh of the first page by
// changestamp or by cacheid, a record opened from the list, and failed, refused and garbage
// answers for both displays.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "core/FileTime.h"
#include "core/HttpTestServer.h"
#include "core/TestCaseName.h"
#include "gui/model/HistData.h"
#include "gui2/ArchiveDisplay.h"
#include "gui2/ArchivesDisplay.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

namespace
{

using GUI2::CArchiveDisplay;
using GUI2::CArchivesDisplay;
using GUI2::CElement;

template <class T> T* FindDisplay(Test_CLiveProgram& program)
{
    for (CElement* p = program.FindVisible(u"view.items"); p; p = p->GetParent())
        if (T* pDisplay = dynamic_cast<T*>(p))
            return pDisplay;
    return nullptr;
}

class ArchivesDisplayTest : public ::testing::Test
{
protected:
    // Every archive holds nRecords records (0: the simulator's own counts).
    explicit ArchivesDisplayTest(uint32_t nRecords = 45) : m_program(Options(nRecords)) {}

    static DevSim_SOptions Options(uint32_t nRecords)
    {
        DevSim_SOptions options;
        options.m_nPort = 0;
        options.m_device.m_nArchiveRecords = nRecords;
        options.m_device.m_nEventPeriodS = 0;
        options.m_device.m_nFixedTime = Test_SIMULATOR_TIME;
        return options;
    }
    bool StartOn(const char16_t* pszPath, int32_t nWidth = 480, int32_t nHeight = 800)
    {
        return m_program.StartOn(pszPath, nWidth, nHeight);
    }
    // The program talks to the device through the rewriting peer (before a start).
    bool UsePeer()
    {
        m_pPeer = std::make_unique<Test_CDevicePeer>(m_program.Sim());
        return m_pPeer->Start() && m_program.SetDevicePort(m_pPeer->Port());
    }
    CArchivesDisplay* Display() { return FindDisplay<CArchivesDisplay>(m_program); }
    // The elements of the rows shown, in order.
    std::vector<CElement*> Rows()
    {
        GUI2::CItemsDisplay* pDisplay = FindDisplay<GUI2::CItemsDisplay>(m_program);
        return Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr);
    }
    std::string FirstId()
    {
        std::vector<CElement*> rows = Rows();
        return rows.empty() ? std::string("<no rows>") : Test_ShownTextIn(rows[0], u"view.item.text");
    }
    std::string State(const char16_t* pszName)
    {
        CElement* p = m_program.FindVisible(pszName);
        return p ? p->GetSelectedState().ToUTF8() : std::string("<none>");
    }
    // "start previous next end" states, "n" normal and "d" disabled.
    std::string Buttons()
    {
        std::string s;
        for (const char16_t* psz : {u"page.start", u"page.previous", u"page.next", u"page.end"})
            s += State(psz) == "normal" ? "n" : (State(psz) == "disabled" ? "d" : "?");
        return s;
    }
    size_t Fetches() { return m_program.Requests("/archive").size(); }
    std::string Parameter() { return m_program.View().GetLocationParameter().ToUTF8(); }

    Test_CLiveProgram m_program;
    std::unique_ptr<Test_CDevicePeer> m_pPeer;
};

std::string Range(int nPage, int nPages)
{
    return std::to_string(nPage) + " of " + std::to_string(nPages);
}

// ---- Paging ----

TEST_F(ArchivesDisplayTest, PagesThroughFortyFiveRecordsByServerSkip)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    CArchivesDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const int n = pDisplay->ItemsPerPage();
    ASSERT_GE(n, 5);
    ASSERT_LT(n, 45);
    const int nPages = (45 + n - 1) / n;
    const int nLastSkip = (nPages - 1) * n;

    // The first screenful, newest first, as many records as fit.
    ASSERT_EQ(Fetches(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/archive", "archive"), "hourly");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "count"), std::to_string(n));
    EXPECT_EQ(m_program.LastQueryValue("/archive", "skip"), "0");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "shorttexts"), "0");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "changestamp"), "<absent>");
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(1, nPages));
    EXPECT_EQ(m_program.View().GetRangeText().ToUTF8(), Range(1, nPages));
    EXPECT_EQ(Buttons(), "ddnn");
    std::vector<CElement*> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(n));
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.text"), "45");
    EXPECT_EQ(Test_ShownTextIn(rows[1], u"view.item.text"), "44");
    // The simulator's clock stands at 09:30 on 15/06/2026: the newest hourly record is 09:00.
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.date.text"), "15/06/2026");
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.time.text"), "09:00:00");
    EXPECT_FALSE(m_program.FindVisible(u"view.loading"));

    ASSERT_TRUE(m_program.Click(u"page.next"));
    EXPECT_EQ(Parameter(), std::to_string(n));
    EXPECT_EQ(m_program.LastQueryValue("/archive", "skip"), std::to_string(n));
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(2, nPages));
    EXPECT_EQ(FirstId(), std::to_string(45 - n));
    EXPECT_EQ(Buttons(), "nnnn");

    // The end is the page the indicator counts last: nothing follows it.
    ASSERT_TRUE(m_program.Click(u"page.end"));
    EXPECT_EQ(Parameter(), std::to_string(nLastSkip));
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(nPages, nPages));
    EXPECT_EQ(Rows().size(), static_cast<size_t>(45 - nLastSkip));
    EXPECT_EQ(FirstId(), std::to_string(45 - nLastSkip));
    EXPECT_EQ(Buttons(), "nndd");

    // Next from the last page: neither the button nor the operation goes anywhere.
    const size_t nFetches = Fetches();
    ASSERT_TRUE(m_program.Click(u"page.next"));
    pDisplay->NextPage();
    pDisplay->LastPage();
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Parameter(), std::to_string(nLastSkip));
    EXPECT_EQ(Fetches(), nFetches);
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(nPages, nPages));

    ASSERT_TRUE(m_program.Click(u"page.previous"));
    EXPECT_EQ(Parameter(), std::to_string(nLastSkip - n));
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(nPages - 1, nPages));
    ASSERT_TRUE(m_program.Click(u"page.start"));
    EXPECT_EQ(Parameter(), "0");
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(1, nPages));
    EXPECT_EQ(FirstId(), "45");
    EXPECT_EQ(Buttons(), "ddnn");
    // Page 1 came from the cache: only the pages not seen before were fetched.
    EXPECT_EQ(Fetches(), nFetches + 1);
}

TEST_F(ArchivesDisplayTest, ParametersThatAreNoSkipShowTheFirstPage)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    for (const char16_t* psz : {u"x", u"-5", u"12abc"})
    {
        SCOPED_TRACE(tstring(psz).ToUTF8());
        m_program.View().NavigateSibling(GUI2::GUI2_DISPLAY_ARCHIVES, m_program.View().GetLocationName(), psz, true);
        ASSERT_TRUE(m_program.Settle());
        EXPECT_EQ(Display()->GetSkip(), 0);
        EXPECT_EQ(FirstId(), "45");
    }
}

// ---- The cache ----

TEST_F(ArchivesDisplayTest, PagesComeFromTheCacheForSixHundredSecondsOnTheControllersClock)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_EQ(Fetches(), 2u);
    const std::string sSecond = FirstId();

    // Back and forth within 600 s: no request, the same records.
    m_program.App().m_nNow += 599000;
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(FirstId(), "45");
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(FirstId(), sSecond);
    EXPECT_EQ(Fetches(), 2u);

    // Past 600 s since each was stored: both are fetched again.
    m_program.App().m_nNow += 2000;
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), 3u);
    EXPECT_EQ(m_program.LastQueryValue("/archive", "skip"), "0");
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), 4u);
    EXPECT_EQ(FirstId(), sSecond);
}

int64_t g_nWallStepS = 0;

bool SteppedClock(SYSTEMTIME* pst, void*)
{
    Core_CFileTime now = Core_GetUtcFileTime();
    now.SetTicks(static_cast<uint64_t>(static_cast<int64_t>(now.GetTicks()) + g_nWallStepS * 10000000));
    return now.ToSystemTime(*pst);
}

// Setting the machine's or the device's clock changes nothing: a step forward by a day keeps
// a fresh page, a step back by a year does not keep an old one for ever.
TEST_F(ArchivesDisplayTest, AWallClockStepNeitherKeepsNorDropsPages)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    ASSERT_EQ(Fetches(), 1u);
    struct SUnhook
    {
        ~SUnhook() { Core_SetGetTimeHook(nullptr, nullptr); }
    } unhook;
    g_nWallStepS = 86400;
    Core_SetGetTimeHook(SteppedClock, nullptr);
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), 2u);

    g_nWallStepS = -365 * 86400;
    m_program.App().m_nNow += 601000;
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), 3u);
}

// The operator pages on, and goes back to a page from the cache before the answer is in: the late answer is stored under the page it was asked for, and the page on
// the screen stays.
TEST_F(ArchivesDisplayTest, ALateAnswerIsStoredUnderItsOwnPage)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    CArchivesDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const int n = pDisplay->ItemsPerPage();
    ASSERT_TRUE(m_program.SetFault("slow:1500@/archive*1"));
    pDisplay->NextPage();
    m_program.Pump();
    EXPECT_EQ(pDisplay->GetSkip(), n);
    // Its paging buttons wait for the page; Back does not.
    ASSERT_TRUE(m_program.View().GoBack());
    m_program.Pump();
    EXPECT_EQ(pDisplay->GetSkip(), 0);
    EXPECT_EQ(FirstId(), "45");

    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(FirstId(), "45");
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(1, (45 + n - 1) / n));
    auto pFirst = pDisplay->GetCache().Find(pDisplay->MakeCacheKey(0));
    auto pSecond = pDisplay->GetCache().Find(pDisplay->MakeCacheKey(n));
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pFirst->GetItems().at(0)->m_sId.ToUTF8(), "45");
    EXPECT_EQ(pSecond->GetItems().at(0)->m_sId.ToUTF8(), std::to_string(45 - n));

    // Forward again: the page that came late is shown without asking.
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(FirstId(), std::to_string(45 - n));
    EXPECT_EQ(Fetches(), 2u);
}

// ---- Refresh of the first page ----

struct SRefreshCase
{
    const char16_t* m_pszPath;
    const char* m_pszKey;
    const char* m_pszOther;
};
// The case as gtest and ctest name it.
void PrintTo(const SRefreshCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszKey;
}

class FirstPageRefresh : public ArchivesDisplayTest, public ::testing::WithParamInterface<SRefreshCase>
{
};

TEST_P(FirstPageRefresh, AsksByTheDocumentsStampAndTakesOnlyChanges)
{
    ASSERT_TRUE(StartOn(GetParam().m_pszPath));
    ASSERT_EQ(Fetches(), 1u);
    const std::vector<CElement*> before = Rows();
    ASSERT_FALSE(before.empty());

    // Ten seconds later: asked with the held stamp; nothing changed, so nothing is repainted.
    ASSERT_TRUE(m_program.Tick(20));
    ASSERT_EQ(Fetches(), 2u);
    EXPECT_EQ(m_program.LastQueryValue("/archive", GetParam().m_pszKey), "1");
    EXPECT_EQ(m_program.LastQueryValue("/archive", GetParam().m_pszOther), "<absent>");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "skip"), "0");
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(FirstId(), "45");

    // A new record: the next refresh brings it.
    m_program.Sim().GetDevice().AddRecord();
    ASSERT_TRUE(m_program.Tick(20));
    ASSERT_EQ(Fetches(), 3u);
    EXPECT_EQ(FirstId(), "46");
    EXPECT_EQ(Display()->GetDocument()->m_nNr, 46);

    // Another page is not refreshed.
    ASSERT_TRUE(m_program.Click(u"page.next"));
    const size_t nFetches = Fetches();
    ASSERT_TRUE(m_program.Tick(40));
    EXPECT_EQ(Fetches(), nFetches);
}

INSTANTIATE_TEST_SUITE_P(Archives, FirstPageRefresh,
                         ::testing::Values(SRefreshCase{ARCHIVE_HOURLY, "changestamp", "cacheid"},
                                           SRefreshCase{ARCHIVE_DAILY, "cacheid", "changestamp"}),
                         Test_NamedBy<&SRefreshCase::m_pszKey>());

// ---- Failures ----

struct SFailureCase
{
    const char* m_pszFault;
    const char* m_pszReason;
};
// The case as gtest and ctest name it.
void PrintTo(const SFailureCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszFault;
}

const SFailureCase FAILURES[] = {
    {"reset@/archive*1", "<any>"},
    {"error500:Archive busy@/archive*1", "Archive busy"},
    {"error500doc:Archive locked@/archive*1", "Archive locked"},
    {"garbage@/archive*1", "Unable to parse response"},
};

std::string Expected(const char* pszText, const SFailureCase& c)
{
    return std::string(pszText) + "\r\n\r\n(" + c.m_pszReason + ")";
}

bool MessageMatches(const std::string& sShown, const char* pszText, const SFailureCase& c)
{
    if (std::string(c.m_pszReason) == "<any>")
        return sShown.rfind(std::string(pszText) + "\r\n\r\n(", 0) == 0 && sShown.back() == ')';
    return sShown == Expected(pszText, c);
}

class ArchivesFailure : public ArchivesDisplayTest, public ::testing::WithParamInterface<SFailureCase>
{
};

// A failed refresh covers the list with the reason and the page stays; the next good answer
// takes the message away. A failed page that was never shown is asked for again.
TEST_P(ArchivesFailure, ShowsTheReasonAndKeepsThePage)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    const GUI::CHistData* pHeld = Display()->GetDocument();
    ASSERT_NE(pHeld, nullptr);
    ASSERT_TRUE(m_program.SetFault(GetParam().m_pszFault));
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_TRUE(MessageMatches(m_program.TextOf(u"view.message"), "Failed to obtain archive records.", GetParam()))
        << m_program.TextOf(u"view.message");
    EXPECT_EQ(Display()->GetDocument(), pHeld);
    EXPECT_EQ(FirstId(), "45");
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(m_program.TextOf(u"view.message"), "<none>");
    EXPECT_EQ(FirstId(), "45");

    // A page that fails when first asked for: empty, the reason shown; ten seconds later it
    // is asked again and comes.
    ASSERT_TRUE(m_program.SetFault(GetParam().m_pszFault));
    ASSERT_TRUE(m_program.Click(u"page.next"));
    EXPECT_TRUE(MessageMatches(m_program.TextOf(u"view.message"), "Failed to obtain archive records.", GetParam()));
    EXPECT_EQ(Display()->GetDocument(), nullptr);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Buttons(), "dddd");
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(m_program.TextOf(u"view.message"), "<none>");
    EXPECT_NE(Display()->GetDocument(), nullptr);
    EXPECT_FALSE(Rows().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchivesFailure, ::testing::ValuesIn(FAILURES),
                         Test_NamedBy<&SFailureCase::m_pszFault>());

class ArchiveFailure : public ArchivesDisplayTest, public ::testing::WithParamInterface<SFailureCase>
{
};

TEST_P(ArchiveFailure, ShowsTheReasonAndNoValues)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    ASSERT_TRUE(m_program.SetFault(GetParam().m_pszFault));
    std::vector<CElement*> rows = Rows();
    ASSERT_FALSE(rows.empty());
    const GUI2::RECT rc = rows[0]->GetRect();
    ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    CArchiveDisplay* pRecord = FindDisplay<CArchiveDisplay>(m_program);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_TRUE(MessageMatches(m_program.TextOf(u"view.message"), "Failed to obtain archive record.", GetParam()))
        << m_program.TextOf(u"view.message");
    EXPECT_EQ(pRecord->GetDocument(), nullptr);
    EXPECT_TRUE(Rows().empty());

    // Back and into the record again: this time it comes.
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.TextOf(u"view.message"), "<none>");
    EXPECT_NE(pRecord->GetDocument(), nullptr);
    EXPECT_EQ(Rows().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveFailure, ::testing::ValuesIn(FAILURES),
                         Test_NamedBy<&SFailureCase::m_pszFault>());

// ---- The record ----

TEST_F(ArchivesDisplayTest, ARecordOpensWithItsValuesAndComesFromTheCacheAfterwards)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    std::vector<CElement*> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    const GUI2::RECT rc = rows[1]->GetRect();
    ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ARCHIVE);
    EXPECT_EQ(m_program.View().GetTitleText().ToUTF8(), "44 (15/06/2026 08:00:00)");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "start"), "15/06/2026 08:00:00");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "count"), "1");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "ascending"), "1");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "type"), "xmlstream");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "archive"), "hourly");
    EXPECT_EQ(m_program.LastQueryValue("/archive", "datetimeformat"), "dd/mm/yyyy hh:mm:ss");

    rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.text"), "Volume run 1");
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.unit.text"), "m³");
    EXPECT_EQ(rows[0]->FindByName(u"view.item.value")->GetSelectedState().ToUTF8(), "number");
    // The status has no unit.
    EXPECT_EQ(Test_ShownTextIn(rows[5], u"view.item.text"), "Status");
    EXPECT_EQ(Test_ShownTextIn(rows[5], u"view.item.value.text"), "0x0000");
    EXPECT_EQ(rows[5]->FindByName(u"view.item.value")->GetSelectedState().ToUTF8(), "default");

    // Back to the list and into the same record: no request.
    const size_t nFetches = Fetches();
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), nFetches);
    EXPECT_EQ(Rows().size(), 6u);
    EXPECT_EQ(m_program.View().GetTitleText().ToUTF8(), "44 (15/06/2026 08:00:00)");
}

// The daily page asks for short texts; a record shows them.
TEST_F(ArchivesDisplayTest, ADailyRecordUsesShortTexts)
{
    ASSERT_TRUE(StartOn(ARCHIVE_DAILY));
    EXPECT_EQ(m_program.LastQueryValue("/archive", "shorttexts"), "1");
    std::vector<CElement*> rows = Rows();
    ASSERT_FALSE(rows.empty());
    // A date without time goes whole into the time text.
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.time.text"), "15/06/2026");
    const GUI2::RECT rc = rows[0]->GetRect();
    ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(Test_ShownTextIn(rows[0], u"view.item.text"), "V1");
}


// ---- Answers the simulator does not give ----

// The device rebuilt its archive cache: every archive has a new cacheid, its records are the
// same. A refresh by changestamp then finds nothing changed; the page is fetched again in full
// and stays shown, and the pages held before are not used again.
class ArchiveCacheRenewed : public ArchivesDisplayTest, public ::testing::WithParamInterface<const char16_t*>
{
};

TEST_P(ArchiveCacheRenewed, ThePageIsFetchedAgainInFull)
{
    ASSERT_TRUE(StartOn(GetParam()));
    const int n = Display()->ItemsPerPage();
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Display()->GetCache().GetCount(), 2u);
    const int32_t nOldCacheId = Display()->GetDocument()->m_nCacheId;
    const std::string sRange = m_program.TextOf(u"page.range");

    m_program.Sim().GetDevice().RenewArchiveCaches();
    ASSERT_TRUE(m_program.Tick(20));
    ASSERT_NE(Display()->GetDocument(), nullptr);
    EXPECT_NE(Display()->GetDocument()->m_nCacheId, nOldCacheId);
    // By changestamp the refresh found nothing and the page came in full after it; by cacheid
    // the refresh itself brought the page.
    EXPECT_EQ(m_program.LastQueryValue("/archive", "changestamp"), "<absent>");
    EXPECT_EQ(Fetches(), GetParam() == ARCHIVE_HOURLY ? 4u : 3u);
    EXPECT_EQ(Rows().size(), static_cast<size_t>(n));
    EXPECT_EQ(FirstId(), "45");
    EXPECT_EQ(m_program.TextOf(u"page.range"), sRange);
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "<none>");

    // The next refresh asks by the new stamps and finds nothing changed.
    const size_t nFetches = Fetches();
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(Fetches(), nFetches + 1);
    EXPECT_EQ(FirstId(), "45");
    // The second page is asked for again.
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), nFetches + 2);
    EXPECT_EQ(FirstId(), std::to_string(45 - n));
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveCacheRenewed, ::testing::Values(ARCHIVE_HOURLY, ARCHIVE_DAILY),
                         [](const ::testing::TestParamInfo<const char16_t*>& info) {
                             return std::string(info.param == ARCHIVE_HOURLY ? "ByChangestamp" : "ByCacheid");
                         });

// An archive whose every answer is empty under another cacheid has no records: it says so.
TEST_F(ArchivesDisplayTest, AnArchiveThatChangedToEmptySaysSo)
{
    ASSERT_TRUE(UsePeer());
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    m_pPeer->SetBodyRewrite("/archive", [](const std::string&, std::string& sBody) {
        sBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?><archive nr=\"0\" cacheid=\"9\" changestamp=\"9\"/>";
    });
    ASSERT_TRUE(m_program.Tick(20));
    EXPECT_EQ(Display()->GetDocument(), nullptr);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "No archives.");
    EXPECT_EQ(Display()->GetCache().GetCount(), 0u);
}

// A refresh that brings a new record moves every page after the first by one: the second page
// held from before is not shown again, it is fetched anew and starts just below the first.
TEST_F(ArchivesDisplayTest, ARefreshWithRecordsDropsTheOtherPages)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    const int n = Display()->ItemsPerPage();
    ASSERT_TRUE(m_program.Click(u"page.next"));
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Fetches(), 2u);

    m_program.Sim().GetDevice().AddRecord();
    ASSERT_TRUE(m_program.Tick(20));
    ASSERT_EQ(FirstId(), "46");
    ASSERT_EQ(Fetches(), 3u);
    ASSERT_TRUE(m_program.View().GoForward());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Fetches(), 4u);
    EXPECT_EQ(FirstId(), std::to_string(46 - n));
}

// ---- Counts that do not fit the records ----

struct SCountCase
{
    const char* m_pszName;
    uint32_t m_nRecords;    // records the simulator holds
    const char* m_pszCount; // the nr the answers carry instead (null: none)
    bool m_bWholePages;     // the records fill whole pages (the theme's page of 11 rows)
};
// The case as gtest and ctest name it.
void PrintTo(const SCountCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class ArchiveCount : public ArchivesDisplayTest, public ::testing::WithParamInterface<SCountCase>
{
protected:
    ArchiveCount() : ArchivesDisplayTest(GetParam().m_nRecords) {}
};

// Whatever the count says: the records shown are never covered by the empty text, "next" walks
// every record once and stops at the last page holding records, "end" lands on a page with
// records (the last one once the end is known), and Back never returns to a page of nothing.
TEST_P(ArchiveCount, TheRecordsShownDecide)
{
    ASSERT_TRUE(UsePeer());
    const std::string sCount = GetParam().m_pszCount ? GetParam().m_pszCount : "";
    m_pPeer->SetBodyRewrite("/archive", [sCount](const std::string&, std::string& sBody) {
        const size_t nAt = sBody.find(" nr=\"");
        if (nAt == std::string::npos)
            return;
        const size_t nEnd = sBody.find('"', nAt + 5);
        sBody.replace(nAt, nEnd + 1 - nAt, sCount.empty() ? std::string() : " nr=\"" + sCount + "\"");
    });
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    const int nRecords = static_cast<int>(GetParam().m_nRecords);
    const int n = Display()->ItemsPerPage();
    ASSERT_GT(n, 0);
    if (GetParam().m_bWholePages)
    {
        ASSERT_EQ(nRecords % n, 0) << "the theme's page holds " << n << " rows";
    }
    const std::string sLastFirstId = std::to_string(nRecords - (nRecords - 1) / n * n);
    const bool bCounted = !sCount.empty() && sCount != "0";
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "<none>");

    // "end" straight away: where the count points, or one page on without a count.
    if (State(u"page.end") == "normal")
    {
        ASSERT_TRUE(m_program.Click(u"page.end"));
        ASSERT_TRUE(m_program.Settle());
        EXPECT_FALSE(Rows().empty());
        EXPECT_EQ(m_program.TextOf(u"view.empty"), "<none>");
        if (bCounted)
        {
            EXPECT_EQ(FirstId(), sLastFirstId);
            EXPECT_EQ(State(u"page.next"), "disabled");
        }
        ASSERT_TRUE(m_program.View().GoBack());
        ASSERT_TRUE(m_program.Settle());
        ASSERT_EQ(FirstId(), std::to_string(nRecords));
    }

    std::vector<std::string> ids;
    int nLastSkip = -1;
    for (int nPage = 0; nPage < 20; ++nPage)
    {
        SCOPED_TRACE(nPage);
        const int nSkip = Display()->GetSkip();
        if (nSkip == nLastSkip)
            break;
        nLastSkip = nSkip;
        const std::vector<CElement*> rows = Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(m_program.TextOf(u"view.empty"), "<none>");
        for (CElement* pRow : rows)
            ids.push_back(Test_ShownTextIn(pRow, u"view.item.text"));
        if (State(u"page.next") != "normal")
            break;
        ASSERT_TRUE(m_program.Click(u"page.next"));
    }
    std::vector<std::string> expected;
    for (int i = nRecords; i >= 1; --i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(State(u"page.next"), "disabled");
    EXPECT_EQ(FirstId(), sLastFirstId);
    const int nPages = (nRecords + n - 1) / n;
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(nPages, nPages));

    // The end is known now: "end" from the first page goes straight to the last.
    ASSERT_TRUE(m_program.Click(u"page.start"));
    ASSERT_EQ(FirstId(), std::to_string(nRecords));
    EXPECT_EQ(m_program.TextOf(u"page.range"), Range(1, nPages));
    if (nPages > 1)
    {
        ASSERT_TRUE(m_program.Click(u"page.end"));
        EXPECT_EQ(FirstId(), sLastFirstId);
        EXPECT_EQ(State(u"page.next"), "disabled");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ArchiveCount,
                         ::testing::Values(SCountCase{"NoCount", 45, nullptr, false},
                                           SCountCase{"ZeroCount", 45, "0", false},
                                           SCountCase{"CountTooLarge", 12, "137", false},
                                           SCountCase{"NoCountWholePages", 44, nullptr, true}),
                         [](const ::testing::TestParamInfo<SCountCase>& info) { return std::string(info.param.m_pszName); });

// ---- A record asked for by its stamp ----

// Two daily records of the same day share the stamp the page shows ("dd/mm/yyyy"): the device
// answers the first of them for either. The pressed record's id is checked: the other one is
// not shown under its title.
TEST_F(ArchivesDisplayTest, ARecordAnsweredForAnotherIdIsNotShown)
{
    m_program.Sim().GetDevice().AddRecord();
    ASSERT_TRUE(StartOn(ARCHIVE_DAILY));
    std::vector<CElement*> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    ASSERT_EQ(Test_ShownTextIn(rows[0], u"view.item.text"), "46");
    ASSERT_EQ(Test_ShownTextIn(rows[0], u"view.item.time.text"),
              Test_ShownTextIn(rows[1], u"view.item.time.text"));
    GUI2::RECT rc = rows[0]->GetRect();
    ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ARCHIVE);
    EXPECT_EQ(m_program.View().GetTitleText().ToUTF8(), "46 (15/06/2026)");
    EXPECT_EQ(m_program.TextOf(u"view.message"), "Failed to obtain archive record.\r\n\r\n(Record not found)");
    EXPECT_TRUE(Rows().empty());
    CArchiveDisplay* pRecord = FindDisplay<CArchiveDisplay>(m_program);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->GetDocument(), nullptr);
    EXPECT_TRUE(pRecord->GetCache().IsEmpty());

    // The record the device does find by that stamp opens.
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    rc = rows[1]->GetRect();
    ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    EXPECT_EQ(m_program.View().GetTitleText().ToUTF8(), "45 (15/06/2026)");
    EXPECT_EQ(m_program.TextOf(u"view.message"), "<none>");
    EXPECT_EQ(Rows().size(), 6u);
}

// A record answer holding two records is not the record: nothing is shown or kept.
TEST_F(ArchivesDisplayTest, ARecordAnswerWithTwoRecordsIsDropped)
{
    ASSERT_TRUE(UsePeer());
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    m_pPeer->SetBodyRewrite("/archive", [](const std::string& sQuery, std::string& sBody) {
        const size_t nFirst = sBody.find("<snapshot");
        const size_t nEnd = sBody.rfind("</snapshot>");
        if (sQuery.find("start=") != std::string::npos && nFirst != std::string::npos && nEnd != std::string::npos)
        {
            const std::string sRecord = sBody.substr(nFirst, nEnd + 11 - nFirst);
            sBody.insert(nEnd + 11, sRecord);
        }
    });
    std::vector<CElement*> rows = Rows();
    ASSERT_FALSE(rows.empty());
    const GUI2::RECT rc = rows[0]->GetRect();
    ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    CArchiveDisplay* pRecord = FindDisplay<CArchiveDisplay>(m_program);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->GetDocument(), nullptr);
    EXPECT_TRUE(pRecord->GetCache().IsEmpty());
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(m_program.FindVisible(u"view.loading"));
}

// ---- As an operator moves ----

// A detour through the device list and back shows the same page from the cache; Escape backs
// out of a record to the page it was opened from; the same record again asks nothing.
TEST_F(ArchivesDisplayTest, DetourRepeatAndBackOut)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    ASSERT_TRUE(m_program.Click(u"page.next"));
    const std::string sPage = m_program.TextOf(u"page.range");
    const std::string sFirst = FirstId();
    const size_t nFetches = Fetches();

    ASSERT_TRUE(m_program.Navigate(GUI2::GUI2_DISPLAY_DEVICES, u"Devices"));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DEVICES);
    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ARCHIVES);
    EXPECT_EQ(m_program.TextOf(u"page.range"), sPage);
    EXPECT_EQ(FirstId(), sFirst);
    EXPECT_EQ(Fetches(), nFetches);

    for (int nRound = 0; nRound < 2; ++nRound)
    {
        SCOPED_TRACE(nRound);
        std::vector<CElement*> rows = Rows();
        ASSERT_FALSE(rows.empty());
        const GUI2::RECT rc = rows[0]->GetRect();
        ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ARCHIVE);
        EXPECT_EQ(Rows().size(), 6u);
        m_program.PressKey(27);
        EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ARCHIVES);
        EXPECT_EQ(m_program.TextOf(u"page.range"), sPage);
        EXPECT_EQ(FirstId(), sFirst);
    }
    // The record was fetched once; the page never again.
    EXPECT_EQ(Fetches(), nFetches + 1);
}

// The device vanishes while an archive is shown: the program goes to its disconnected screen,
// and when the device is back the archive is fetched anew, not taken from before.
TEST_F(ArchivesDisplayTest, ADeviceThatVanishesWhileAnArchiveIsShown)
{
    ASSERT_TRUE(StartOn(ARCHIVE_HOURLY));
    const size_t nBefore = Fetches();
    ASSERT_TRUE(m_program.SetFault("away:1500"));
    bool bLost = false;
    for (int i = 0; i < 200 && !bLost; ++i)
    {
        ASSERT_TRUE(m_program.Tick(1));
        bLost = m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_DISCONNECTED;
    }
    ASSERT_TRUE(bLost);
    ASSERT_TRUE(m_program.SetFault("off"));
    for (int i = 0; i < 400 && !m_program.App().IsRunning(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(m_program.Tick(1));
    }
    ASSERT_TRUE(m_program.App().IsRunning());
    // Back on the page it showed, which was fetched anew: the cache went with the connection.
    if (m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_ARCHIVES)
    {
        ASSERT_TRUE(m_program.GoToPath(ARCHIVE_HOURLY));
    }
    EXPECT_EQ(Fetches(), nBefore + 1);
    EXPECT_EQ(FirstId(), "45");
    EXPECT_EQ(m_program.TextOf(u"view.message"), "<none>");
}

TEST(ArchiveLocation, NamesCarryTheRecordAndSplitAtTheQuery)
{
    const tstring sQuery = CArchiveDisplay::MakeQuery(u"hour & day", u"15/06/2026 08:00:00", u"dd/mm/yyyy hh:mm:ss", 2, true);
    EXPECT_EQ(sQuery.ToUTF8(), "archive=hour+%26+day&start=15%2F06%2F2026+08%3A00%3A00&count=1&datetimeformat=dd%2Fmm%2Fyyyy+"
                               "hh%3Amm%3Ass&language=2&shorttexts=1&ascending=1&type=xmlstream");
    // A title may hold "&" and even the query's first key.
    const tstring sTitle = CArchiveDisplay::MakeTitle(u"R&D &archive=1", u"15/06/2026 08:00:00");
    const tstring sName = CArchiveDisplay::MakeLocationName(sTitle, sQuery);
    tstring sTitleOut, sQueryOut;
    CArchiveDisplay::ParseLocationName(sName, sTitleOut, sQueryOut);
    EXPECT_EQ(sTitleOut, sTitle);
    EXPECT_EQ(sQueryOut, sQuery);
    CArchiveDisplay::ParseLocationName(u"no query here", sTitleOut, sQueryOut);
    EXPECT_TRUE(sTitleOut.IsEmpty());
    EXPECT_TRUE(sQueryOut.IsEmpty());

    EXPECT_EQ(CArchiveDisplay::MakeRequestPath(u"k 1", sQuery).ToUTF8(),
              "/archive?userkey=k+1&archive=hour+%26+day&start=15%2F06%2F2026+08%3A00%3A00&count=1&datetimeformat=dd%2Fmm%"
              "2Fyyyy+hh%3Amm%3Ass&language=2&shorttexts=1&ascending=1&type=xmlstream");
    EXPECT_TRUE(CArchiveDisplay::MakeRequestPath(u"k", u"count=1").IsEmpty());
    // A title is cut, never inside a surrogate pair.
    tstring sLong(510, u'x');
    sLong += u"\U0001F600";
    EXPECT_EQ(CArchiveDisplay::MakeTitle(sLong, u"t").size(), 510u);
}

} // namespace
