// The tags display in the whole program against the simulator: the requests it sends, how
// answers (good, failed, reordered, shorter) reach the rows, what a value change repaints,
// paging, and every write road (commands, two-state tags, refusals, restart notice).
//
// Answers the simulator does not give (reordered or shortened tag lists, a tag that needs a
// restart, other tag lists of a page) come from a small peer in front of it: it hands every request to the simulator and
// may rewrite the /tags answer before it goes out.

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "core/HttpTestServer.h"
#include "core/TestCaseName.h"
#include "gui/model/Tags.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/TagEditDisplay.h"
#include "gui2/TagsDisplay.h"
#include "gui2/UpdateRegion.h"

namespace
{

using GUI2::CElement;
using GUI2::CTagsDisplay;

// More rows of "Meter run 1" (SimulatorPlaces.h).
constexpr uint32_t ROW_FLOW = 0;          // 101, read-only with a description
constexpr uint32_t ROW_VOLUME = 1;        // 102, read-only without description
// "Gas quality": 304 a short read-only text, 307 a read-only text of 200 characters.
const char16_t* const QUALITY = u"/10/13/";
constexpr uint32_t ROW_SAMPLE = 3;        // 304
constexpr uint32_t ROW_NOTE = 6;          // 307
constexpr uint32_t ROW_RUN2_HEATER = 5;   // 206

// The "<tag .../>" elements of a simulator answer, in document order.
std::vector<std::string> TagElements(const std::string& sBody, size_t& nFirst, size_t& nEnd)
{
    std::vector<std::string> tags;
    nFirst = sBody.find("<tag ");
    nEnd = nFirst;
    for (size_t n = nFirst; n != std::string::npos; n = sBody.find("<tag ", n))
    {
        const size_t nClose = sBody.find("/>", n) + 2;
        tags.push_back(sBody.substr(n, nClose - n));
        nEnd = n = nClose;
    }
    return tags;
}

void ReverseTags(std::string& sBody)
{
    size_t nFirst = 0, nEnd = 0;
    std::vector<std::string> tags = TagElements(sBody, nFirst, nEnd);
    if (tags.empty())
        return;
    std::string sReversed;
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
        sReversed += *it;
    sBody.replace(nFirst, nEnd - nFirst, sReversed);
}

std::string TagsDocument(const std::vector<std::string>& tags)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><tags cacheid=\"4711\">";
    for (const std::string& tag : tags)
        s += tag;
    return s + "</tags>";
}

std::string TagElement(int nIndex, int nId, const std::string& sValue)
{
    return "<tag index=\"" + std::to_string(nIndex) + "\" id=\"" + std::to_string(nId) + "\" value=\"" + sValue + "\"/>";
}

class TagsDisplayTest : public ::testing::Test
{
protected:
    // Starts at the size (with a user when given) on the tag page; through the rewriting peer
    // when bPeer.
    bool StartOn(const char16_t* pszPath, const char16_t* pszUser = nullptr, const char16_t* pszPassword = nullptr,
                 int32_t nWidth = 480, int32_t nHeight = 800, bool bPeer = false)
    {
        m_program.SetUser(pszUser, pszPassword);
        if (bPeer && !m_pPeer && !UsePeer())
            return false;
        return m_program.StartOn(pszPath, nWidth, nHeight);
    }
    // The program talks to the device through the rewriting peer (before a start).
    bool UsePeer()
    {
        m_pPeer = std::make_unique<Test_CDevicePeer>(m_program.Sim());
        return m_pPeer->Start() && m_program.SetDevicePort(m_pPeer->Port());
    }
    bool StartAsAdmin(const char16_t* pszPath, bool bPeer = false)
    {
        return StartOn(pszPath, u"admin", u"Ädmin#&+%", 480, 800, bPeer);
    }

    CTagsDisplay* Display()
    {
        for (CElement* p = m_program.FindVisible(u"view.items"); p; p = p->GetParent())
            if (CTagsDisplay* pDisplay = dynamic_cast<CTagsDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    // The elements of the current page, headers included, in order.
    std::vector<CElement*> PageElements()
    {
        CTagsDisplay* pDisplay = Display();
        return Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr);
    }
    // The row of the tag list position, paging forward until it is shown; null when none.
    CElement* ShowRow(uint32_t nRow)
    {
        for (int nPage = 0; nPage < 8; ++nPage)
        {
            for (CElement* p : PageElements())
                if (p && p->GetName().Equals(u"view.item", true) && p->GetUserData() == nRow)
                    return p;
            if (!m_program.Click(u"page.next"))
                return nullptr;
        }
        return nullptr;
    }
    // A press on the named element inside the row (the row's button when the name is empty).
    bool PressIn(CElement* pRow, const tstring& sName)
    {
        CElement* pTarget = Test_FindShownIn(pRow, sName.IsEmpty() ? tstring(u"view.item.button") : sName);
        if (!pTarget)
            return false;
        const GUI2::RECT rc = pTarget->GetRect();
        return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    std::string RowValue(uint32_t nRow)
    {
        const GUI::CTag* pTag = Display() ? Display()->FindRowTag(nRow) : nullptr;
        return pTag ? pTag->m_sValue.ToUTF8() : std::string("<no tag>");
    }
    size_t Writes() { return m_program.Requests("/writetags").size(); }
    bool NotificationShown() { return m_program.View().IsNotificationVisible(); }

    Test_CLiveProgram m_program;
    std::unique_ptr<Test_CDevicePeer> m_pPeer;
};

// ---- Requests and answers ----

TEST_F(TagsDisplayTest, FirstRequestNamesThePageAndLaterOnesTheCacheId)
{
    ASSERT_TRUE(StartOn(RUN1));
    ASSERT_NE(Display(), nullptr);
    ASSERT_EQ(m_program.Requests("/tags").size(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "925301");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "idfilter"), "101-111");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "units"), "");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "formats"), "");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "options"), "4");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "language"), "1");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "cacheid"), "<absent>");

    // Rows, with the group headers where the page names them, hold their tags at once.
    std::vector<CElement*> page = PageElements();
    ASSERT_GE(page.size(), 3u);
    EXPECT_EQ(Test_ShownTextIn(page[0], u"view.item.tag.text"), "Flow rate run 1");
    EXPECT_EQ(Test_ShownTextIn(page[0], u"view.item.tag.value.text"), "850.00");
    EXPECT_EQ(Test_ShownTextIn(page[0], u"view.item.tag.unit.text"), "m³/h");
    EXPECT_TRUE(page[1]->GetName().Equals(u"view.headeritem", true));
    EXPECT_EQ(page[1]->FindByName(u"view.headeritem.text")->GetText().ToUTF8(), "Measurements");
    EXPECT_EQ(Test_ShownTextIn(page[2], u"view.item.tag.text"), "Volume total run 1");
    EXPECT_FALSE(m_program.FindVisible(u"view.loading"));

    // One poll period later the device is asked for changes of that document.
    ASSERT_TRUE(m_program.Tick(2));
    ASSERT_EQ(m_program.Requests("/tags").size(), 2u);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "513");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "cacheid"), "4711");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "idfilter"), "101-111");
}

TEST_F(TagsDisplayTest, PerPositionUnitsAndFormatsTravelUnchanged)
{
    ASSERT_TRUE(StartOn(RUN2));
    const std::string sUnits = "0,0," + std::to_string(0x01000302) + "," + std::to_string(0x01000403);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "units"), sUnits);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "formats"), ";;0.0;0.0");
    // Short texts on this page.
    EXPECT_EQ(Test_ShownTextIn(PageElements().at(0), u"view.item.tag.text"), "Flow");
}

// A failed first answer is not data, whatever its body; the rows wait, empty, and the next due
// tick asks again. The rows that then fill are the ones built at the show.
struct SFailedFirst
{
    const char* m_pszFault;
    const char* m_pszMessage;
};
// The case as gtest and ctest name it.
void PrintTo(const SFailedFirst& c, std::ostream* pOut)
{
    *pOut << c.m_pszFault;
}

class FailedFirstAnswer : public TagsDisplayTest, public ::testing::WithParamInterface<SFailedFirst>
{
};

TEST_P(FailedFirstAnswer, ShowsTheReasonAndIsAskedAgain)
{
    ASSERT_TRUE(m_program.SetFault(GetParam().m_pszFault));
    ASSERT_TRUE(StartOn(RUN1));
    CTagsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(pDisplay->GetTags(), nullptr);
    EXPECT_EQ(m_program.TextOf(u"view.message"), GetParam().m_pszMessage);
    const std::vector<CElement*> before = PageElements();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Test_ShownTextIn(before[0], u"view.item.tag.value.text"), "<none>");
    EXPECT_EQ(before[0]->FindByName(u"view.item.button")->GetSelectedState().ToUTF8(), "disabled");

    ASSERT_TRUE(m_program.Tick(2));
    ASSERT_EQ(m_program.Requests("/tags").size(), 2u);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "925301");
    ASSERT_NE(pDisplay->GetTags(), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_EQ(PageElements(), before);
    EXPECT_EQ(Test_ShownTextIn(before[0], u"view.item.tag.value.text"), "850.00");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedFirstAnswer,
    ::testing::Values(
        SFailedFirst{"error500doc:Measurement task stopped@/tags*1",
                     "Failed to obtain tags.\r\n\r\n(Measurement task stopped)"},
        SFailedFirst{"error500:Device busy@/tags*1", "Failed to obtain tags.\r\n\r\n(Device busy)"},
        SFailedFirst{"garbage@/tags*1", "Failed to obtain tags.\r\n\r\n(Unable to parse response)"}),
    Test_NamedBy<&SFailedFirst::m_pszFault>());

// The rows a page's tag list makes: one per id of the list, ranges counted out. A list beyond
// the limit or one that does not parse makes no rows; the page says why and asks the device
// nothing.
struct SListShape
{
    const char* m_pszList;
    uint32_t m_nRows;
    uint32_t m_nEntries;      // the rows and the page's headers before positions 1 and 6
    const char* m_pszMessage; // null: the rows are shown
};
// The case as gtest and ctest name it.
void PrintTo(const SListShape& c, std::ostream* pOut)
{
    *pOut << c.m_pszList;
}

class TagListShape : public TagsDisplayTest, public ::testing::WithParamInterface<SListShape>
{
};

TEST_P(TagListShape, GivesOneRowPerListedId)
{
    ASSERT_TRUE(UsePeer());
    const std::string sList = GetParam().m_pszList;
    m_pPeer->SetBodyRewrite("/navigation", [sList](const std::string&, std::string& sBody) {
        const std::string sFrom = "tags=\"101-111\"";
        const size_t n = sBody.find(sFrom);
        if (n != std::string::npos)
            sBody.replace(n, sFrom.size(), "tags=\"" + sList + "\"");
    });
    ASSERT_TRUE(StartOn(RUN1));
    CTagsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(pDisplay->GetItemView()->GetItemCount(), GetParam().m_nEntries);
    if (GetParam().m_pszMessage)
    {
        EXPECT_EQ(m_program.TextOf(u"view.message"), GetParam().m_pszMessage);
        EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
        ASSERT_TRUE(m_program.Tick(6));
        EXPECT_TRUE(m_program.Requests("/tags").empty());
        // Shown again, it still asks nothing.
        ASSERT_TRUE(m_program.GoToPath(u"/10/"));
        ASSERT_TRUE(m_program.GoToPath(RUN1));
        EXPECT_EQ(m_program.TextOf(u"view.message"), GetParam().m_pszMessage);
        EXPECT_TRUE(m_program.Requests("/tags").empty());
        return;
    }
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    // Row i shows the tag at position i of the list.
    EXPECT_EQ(m_program.LastQueryValue("/tags", "idfilter"), sList);
    for (uint32_t i = 0; i < GetParam().m_nRows; ++i)
        EXPECT_NE(pDisplay->FindRowTag(i), nullptr) << i;
}

INSTANTIATE_TEST_SUITE_P(Lists, TagListShape,
                         ::testing::Values(SListShape{"101,103,105-107", 5, 6, nullptr},
                                           SListShape{"101", 1, 1, nullptr}, SListShape{"1-512", 512, 514, nullptr},
                                           SListShape{"1-513", 0, 0,
                                                      "Unable to show the tags.\r\n\r\n(The page lists 513 tags; "
                                                      "at most 512 can be shown)"},
                                           SListShape{"101,x", 0, 0,
                                                      "Unable to show the tags.\r\n\r\n(The page's list of tags "
                                                      "cannot be read)"}),
                         Test_NamedBy<&SListShape::m_pszList>());

TEST_F(TagsDisplayTest, OnlyAShownDisplayPolls)
{
    ASSERT_TRUE(StartOn(RUN1));
    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    const size_t nRequests = m_program.Requests("/tags").size();
    ASSERT_TRUE(m_program.Tick(6));
    EXPECT_EQ(m_program.Requests("/tags").size(), nRequests);
}

TEST_F(TagsDisplayTest, AnotherLanguageReadsThePageAgain)
{
    ASSERT_TRUE(StartOn(RUN1));
    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    m_program.App().SetLanguage(2);
    ASSERT_TRUE(m_program.Tick(4));
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    EXPECT_EQ(m_program.LastQueryValue("/tags", "language"), "2");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "925301");
    EXPECT_EQ(Test_ShownTextIn(PageElements().at(0), u"view.item.tag.text"), "Durchfluss Strang 1");
}

TEST_F(TagsDisplayTest, AFailedLaterAnswerKeepsTheValuesUntilAGoodOneEndsTheError)
{
    ASSERT_TRUE(StartOn(RUN1));
    const std::string sBefore = RowValue(ROW_FLOW);
    ASSERT_TRUE(m_program.SetFault("error500doc:Measurement task stopped@/tags*1"));
    m_program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 7);
    ASSERT_TRUE(m_program.Tick(2));
    EXPECT_EQ(m_program.TextOf(u"view.message"), "Failed to obtain tags.\r\n\r\n(Measurement task stopped)");
    EXPECT_EQ(RowValue(ROW_FLOW), sBefore);

    ASSERT_TRUE(m_program.Tick(2));
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_NE(RowValue(ROW_FLOW), sBefore);
}

TEST_F(TagsDisplayTest, AnswersAreMergedByIndexNotByPosition)
{
    ASSERT_TRUE(StartAsAdmin(RUN1, true));
    // The first answer already comes reversed: each row still shows its own tag.
    m_pPeer->SetBodyRewrite("/tags", [](const std::string&, std::string& sBody) { ReverseTags(sBody); });
    // Another page between: the page is read anew.
    ASSERT_TRUE(m_program.GoToPath(RUN2));
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    CTagsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_NE(pDisplay->GetTags(), nullptr);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "925301");
    for (uint32_t i = 0; i < 11; ++i)
        ASSERT_EQ(pDisplay->FindRowTag(i)->m_nId, static_cast<int32_t>(101 + i)) << i;
    EXPECT_EQ(Test_ShownTextIn(PageElements().at(0), u"view.item.tag.text"), "Flow rate run 1");

    // A later answer in reverse order with new values.
    m_pPeer->SetBodyRewrite("/tags", [](const std::string&, std::string& sBody) {
        std::vector<std::string> tags;
        for (int i = 10; i >= 0; --i)
            tags.push_back(TagElement(i, 101 + i, "R" + std::to_string(101 + i)));
        sBody = TagsDocument(tags);
    });
    ASSERT_TRUE(m_program.Tick(2));
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(RowValue(i), "R" + std::to_string(101 + i)) << i;
    EXPECT_EQ(Test_ShownTextIn(PageElements().at(0), u"view.item.tag.value.text"), "R101");

    // A shorter one: only the tags it names change; an index beyond the rows and an index that
    // now names another tag change nothing.
    m_pPeer->SetBodyRewrite("/tags", [](const std::string&, std::string& sBody) {
        sBody = TagsDocument({TagElement(2, 103, "S103"), TagElement(40, 999, "Z"), TagElement(3, 999, "Z"),
                              TagElement(0, 101, "S101")});
    });
    ASSERT_TRUE(m_program.Tick(2));
    EXPECT_EQ(pDisplay->GetTags()->GetItems().size(), 11u);
    EXPECT_EQ(RowValue(0), "S101");
    EXPECT_EQ(RowValue(1), "R102");
    EXPECT_EQ(RowValue(2), "S103");
    EXPECT_EQ(RowValue(3), "R104");
    EXPECT_EQ(RowValue(10), "R111");
}

TEST_F(TagsDisplayTest, AValueChangeRepaintsOnlyTheChangedRows)
{
    ASSERT_TRUE(StartOn(RUN1));
    std::vector<CElement*> rows;
    for (CElement* p : PageElements())
        if (p->GetName().Equals(u"view.item", true))
            rows.push_back(p);
    ASSERT_GE(rows.size(), 4u);
    std::vector<std::string> before;
    for (CElement* p : rows)
        before.push_back(RowValue(static_cast<uint32_t>(p->GetUserData())));

    // Nothing changes: nothing in the list is repainted.
    GUI2::CUpdateRegion region;
    m_program.View().TakeDirtyRegion(region);
    const GUI2::RECT rcList = Display()->GetItemView()->GetRect();
    ASSERT_TRUE(m_program.Tick(2));
    ASSERT_EQ(m_program.Requests("/tags").size(), 2u);
    if (m_program.View().TakeDirtyRegion(region))
    {
        for (int i = 0; i < region.GetRectCount(); ++i)
            EXPECT_FALSE(GUI2::RectsMeet(region.GetRect(i), rcList));
    }

    m_program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 1);
    ASSERT_TRUE(m_program.Tick(2));
    ASSERT_EQ(m_program.Requests("/tags").size(), 3u);
    std::vector<bool> changed;
    int nChanged = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        changed.push_back(RowValue(static_cast<uint32_t>(rows[i]->GetUserData())) != before[i]);
        nChanged += changed.back();
    }
    ASSERT_GT(nChanged, 0);
    ASSERT_LT(nChanged, static_cast<int>(rows.size()));
    ASSERT_TRUE(m_program.View().TakeDirtyRegion(region));
    int nInList = 0;
    for (int i = 0; i < region.GetRectCount(); ++i)
    {
        const GUI2::RECT& rc = region.GetRect(i);
        if (!GUI2::RectsMeet(rc, rcList))
            continue; // the bar clock moved too
        ++nInList;
        bool bInChangedRow = false;
        for (size_t r = 0; r < rows.size(); ++r)
        {
            GUI2::RECT rcInside;
            const GUI2::RECT rcRow = rows[r]->GetRect();
            if (!changed[r])
                EXPECT_FALSE(GUI2::RectsMeet(rc, rcRow)) << "unchanged row " << rows[r]->GetUserData();
            else if (GUI2::IntersectRect(rcInside, rc, rcRow) && rcInside.left == rc.left && rcInside.top == rc.top &&
                     rcInside.right == rc.right && rcInside.bottom == rc.bottom)
                bInChangedRow = true;
        }
        EXPECT_TRUE(bInChangedRow) << rc.left << "," << rc.top << " " << rc.right << "," << rc.bottom;
    }
    EXPECT_GT(nInList, 0);
}

// ---- Showing again and paging ----

TEST_F(TagsDisplayTest, ShowingTheSameLocationAgainReusesItsRowsHoweverOld)
{
    ASSERT_TRUE(StartOn(RUN1));
    CTagsDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    const GUI::CTags* pHeld = pDisplay->GetTags();
    ASSERT_NE(pHeld, nullptr);

    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    m_program.App().m_nNow += 5000;
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    EXPECT_EQ(pDisplay->GetTags(), pHeld);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "513");
    EXPECT_EQ(Test_ShownTextIn(PageElements().at(0), u"view.item.tag.text"), "Flow rate run 1");

    // Old rows too (the operator was away a while): they show until the refresh answers.
    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    m_program.App().m_nNow += 20000;
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    EXPECT_EQ(pDisplay->GetTags(), pHeld);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "513");

    // Another tag page is another location: its own list, its own first request.
    ASSERT_TRUE(m_program.GoToPath(RUN2));
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "925301");
    EXPECT_EQ(m_program.LastQueryValue("/tags", "idfilter"), "201-206");
    EXPECT_EQ(pDisplay->GetTags()->GetItems().size(), 6u);
}

TEST_F(TagsDisplayTest, PagesRepeatTheirGroupHeaderAndShowTheirPosition)
{
    ASSERT_TRUE(StartOn(RUN1, nullptr, nullptr, 1024, 768));
    GUI2::CItemView* pView = Display()->GetItemView();
    ASSERT_GE(pView->GetPageCount(), 2u) << "the page must not fit on one screen";
    const uint32_t nPages = pView->GetPageCount();
    EXPECT_EQ(m_program.TextOf(u"page.range"), "1 of " + std::to_string(nPages));
    EXPECT_EQ(m_program.FindVisible(u"page.previous")->GetSelectedState().ToUTF8(), "disabled");

    const size_t nRequests = m_program.Requests("/tags").size();
    ASSERT_TRUE(m_program.Click(u"page.next"));
    EXPECT_EQ(m_program.View().GetLocationParameter().ToUTF8(), "1");
    EXPECT_EQ(pView->GetCurrentPage(), 1u);
    EXPECT_EQ(m_program.TextOf(u"page.range"), "2 of " + std::to_string(nPages));
    // The second page opens with the header of the group it continues, then its rows, filled
    // from the held document (a poll, not a new first request).
    std::vector<CElement*> page = PageElements();
    ASSERT_GE(page.size(), 2u);
    ASSERT_TRUE(page[0]->GetName().Equals(u"view.headeritem", true));
    const uint32_t nFirstRow = static_cast<uint32_t>(page[1]->GetUserData());
    EXPECT_EQ(page[0]->FindByName(u"view.headeritem.text")->GetText().ToUTF8(),
              nFirstRow >= 6 ? "Control" : "Measurements");
    EXPECT_EQ(Test_ShownTextIn(page[1], u"view.item.tag.text"),
              Display()->FindRowTag(nFirstRow)->m_sText.ToUTF8());
    ASSERT_EQ(m_program.Requests("/tags").size(), nRequests + 1);
    EXPECT_EQ(m_program.LastQueryValue("/tags", "fields"), "513");

    ASSERT_TRUE(m_program.View().GoBack());
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(pView->GetCurrentPage(), 0u);
    EXPECT_EQ(m_program.TextOf(u"page.range"), "1 of " + std::to_string(nPages));
}

// ---- Presses and writes ----

TEST_F(TagsDisplayTest, CommandsWriteOneAtThePressOrAfterYes)
{
    ASSERT_TRUE(StartAsAdmin(RUN1));
    CElement* pRow = ShowRow(ROW_PROVE);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(Test_FindShownIn(pRow, u"view.item.tag.command")->GetSelectedState().ToUTF8(), "normal");
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.command"));
    ASSERT_EQ(Writes(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag111"), "1");
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "unit111"), "4");
    EXPECT_FALSE(NotificationShown());

    // The question first; no and a closed question write nothing, yes writes.
    pRow = ShowRow(ROW_RESET);
    ASSERT_NE(pRow, nullptr);
    for (int32_t nResult : {GUI2::GUI2_NOTIFICATION_RESULT_NO, GUI2::GUI2_NOTIFICATION_RESULT_CLOSED,
                            GUI2::GUI2_NOTIFICATION_RESULT_YES})
    {
        ASSERT_TRUE(PressIn(pRow, u"view.item.tag.command"));
        ASSERT_TRUE(NotificationShown());
        EXPECT_EQ(m_program.TextOf(u"notification.title"), "Reset totals run 1");
        EXPECT_EQ(m_program.TextOf(u"notification.text"), "Reset the volume totals of run 1?");
        EXPECT_EQ(Writes(), 1u);
        ASSERT_TRUE(m_program.View().CloseNotification(nResult));
        ASSERT_TRUE(m_program.Settle());
    }
    ASSERT_EQ(Writes(), 2u);
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag110"), "1");
    EXPECT_EQ(m_program.Requests("/writetags").back().m_nStatus, 200);
}

// A press right after the first one (within the repeat time) is that press again: a double tap on
// a command writes once.
TEST_F(TagsDisplayTest, ADoubleTapOnACommandWritesOnce)
{
    ASSERT_TRUE(StartAsAdmin(RUN1));
    CElement* pCommand = Test_FindShownIn(ShowRow(ROW_PROVE), u"view.item.tag.command");
    ASSERT_NE(pCommand, nullptr);
    const GUI2::RECT rc = pCommand->GetRect();
    m_program.TapAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    m_program.TapAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Writes(), 1u);
    // The operator's next press (the click waits out the repeat time) writes again.
    ASSERT_TRUE(PressIn(ShowRow(ROW_PROVE), u"view.item.tag.command"));
    EXPECT_EQ(Writes(), 2u);
}

TEST_F(TagsDisplayTest, TwoStateTagsAskWithBothValuesAndWriteTheChosenOne)
{
    ASSERT_TRUE(StartAsAdmin(RUN2));
    // The heater is on: yes ("On") is offered disabled, no writes the "off" value.
    CElement* pRow = ShowRow(ROW_RUN2_HEATER);
    ASSERT_NE(pRow, nullptr);
    CElement* pCheck = Test_FindShownIn(pRow, u"view.item.tag.check");
    ASSERT_NE(pCheck, nullptr);
    EXPECT_EQ(pCheck->GetSelectedState().ToUTF8(), "on");
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.check"));
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Heater (On)");
    EXPECT_EQ(m_program.TextOf(u"notification.yes"), "On");
    EXPECT_EQ(m_program.TextOf(u"notification.no"), "Off");
    EXPECT_EQ(m_program.FindVisible(u"notification.yes")->GetSelectedState().ToUTF8(), "disabled");
    EXPECT_EQ(m_program.FindVisible(u"notification.no")->GetSelectedState().ToUTF8(), "normal");
    ASSERT_TRUE(m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_NO));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Writes(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag206"), "0");
    EXPECT_EQ(m_program.Requests("/writetags").back().m_nStatus, 200);
    // The device took it; the next poll shows it.
    ASSERT_TRUE(m_program.Tick(2));
    EXPECT_EQ(RowValue(ROW_RUN2_HEATER), "Off");
    EXPECT_EQ(pCheck->GetSelectedState().ToUTF8(), "off");

    // The valve is closed: no is disabled, yes opens it.
    pRow = ShowRow(ROW_RUN2_VALVE);
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.check"));
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Valve (Closed)");
    EXPECT_EQ(m_program.FindVisible(u"notification.no")->GetSelectedState().ToUTF8(), "disabled");
    ASSERT_TRUE(m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_YES));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Writes(), 2u);
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag205"), "1");
    ASSERT_TRUE(m_program.Tick(2));
    EXPECT_EQ(RowValue(ROW_RUN2_VALVE), "Open");
}

// Backing out of a two-state question never changes the state: on a tag that is on (its "no"
// is the live "off" value) Escape, a press outside the question and its cancel button each
// close it and write nothing; the buttons still write their values.
TEST_F(TagsDisplayTest, BackingOutOfATwoStateQuestionWritesNothing)
{
    ASSERT_TRUE(StartAsAdmin(RUN2));
    const struct
    {
        const char* m_pszHow;
        std::function<bool()> m_back;
    } ways[] = {
        {"Escape", [&] {
             m_program.PressKey(27);
             return m_program.Settle();
         }},
        {"a press outside", [&] { return m_program.ClickAt(8, m_program.App().GetHeight() - 8); }},
        {"cancel", [&] { return m_program.Click(u"notification.cancel"); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.m_pszHow);
        CElement* pRow = ShowRow(ROW_RUN2_HEATER);
        ASSERT_NE(pRow, nullptr);
        ASSERT_TRUE(PressIn(pRow, u"view.item.tag.check"));
        ASSERT_TRUE(NotificationShown());
        EXPECT_EQ(m_program.TextOf(u"notification.title"), "Heater (On)");
        ASSERT_TRUE(way.m_back());
        EXPECT_FALSE(NotificationShown());
        ASSERT_TRUE(m_program.Tick(2));
        EXPECT_EQ(Writes(), 0u);
        EXPECT_EQ(RowValue(ROW_RUN2_HEATER), "On");
    }
    // The "no" button is the answer that writes the "off" value, and "yes" the "on" value.
    for (const auto& [pszButton, pszValue] : {std::pair{u"notification.no", "0"}, std::pair{u"notification.yes", "1"}})
    {
        SCOPED_TRACE(pszValue);
        ASSERT_TRUE(PressIn(ShowRow(ROW_RUN2_HEATER), u"view.item.tag.check"));
        ASSERT_TRUE(NotificationShown());
        ASSERT_TRUE(m_program.Click(pszButton));
        EXPECT_FALSE(NotificationShown());
        EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag206"), pszValue);
        EXPECT_EQ(m_program.Requests("/writetags").back().m_nStatus, 200);
        ASSERT_TRUE(m_program.Tick(2));
    }
    EXPECT_EQ(Writes(), 2u);
}

// The keys answer a question (Escape backs out, Enter: yes), and the answer asks for the right
// again.
TEST_F(TagsDisplayTest, TheRightIsAskedAgainWhenTheQuestionIsAnswered)
{
    ASSERT_TRUE(StartAsAdmin(RUN1));
    CElement* pRow = ShowRow(ROW_VALVE);
    ASSERT_NE(pRow, nullptr);
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.check"));
    ASSERT_TRUE(NotificationShown());
    m_program.PressKey(27);
    EXPECT_FALSE(NotificationShown());
    EXPECT_EQ(Writes(), 0u);
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.check"));
    ASSERT_TRUE(m_program.Click(u"notification.no"));
    EXPECT_FALSE(NotificationShown());
    ASSERT_EQ(Writes(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag106"), "0");
    ASSERT_TRUE(m_program.Tick(2));
    ASSERT_EQ(RowValue(ROW_VALVE), "Closed");

    // The seal is locked while the next question is open: level 2 tags may no longer be written.
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.check"));
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Inlet valve run 1 (Closed)");
    m_program.Sim().GetDevice().SetSealLocked(true);
    ASSERT_TRUE(m_program.Tick(4));
    ASSERT_TRUE(m_program.App().IsSealLocked());
    ASSERT_TRUE(NotificationShown());
    m_program.PressKey(13);
    EXPECT_FALSE(NotificationShown());
    EXPECT_EQ(Writes(), 1u);

    // A press now offers the description instead of the question, and writes nothing.
    ASSERT_TRUE(PressIn(ShowRow(ROW_VALVE), tstring()));
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Inlet valve run 1");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Opens or closes the inlet valve of run 1");
    m_program.PressKey(13);
    EXPECT_FALSE(NotificationShown());
    EXPECT_EQ(Writes(), 1u);
}

TEST_F(TagsDisplayTest, AWriteRefusedByTheDeviceShowsItsReason)
{
    ASSERT_TRUE(StartAsAdmin(RUN1));
    ASSERT_TRUE(m_program.SetFault("error500doc:Write protection switch is on@/writetags*1"));
    CElement* pRow = ShowRow(ROW_PROVE);
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.command"));
    ASSERT_EQ(Writes(), 1u);
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Start prover run");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Write protection switch is on");
    EXPECT_EQ(m_program.FindVisible(u"notification.type")->GetSelectedState().ToUTF8(), "error");
}

// The list and the edit display both write, each from its own first order: the edit display's
// refusal, answered after the operator went back to the list, is told under its tag, not
// under the list's last write.
TEST_F(TagsDisplayTest, AnEditWriteRefusedAfterGoingBackIsToldUnderItsTag)
{
    ASSERT_TRUE(StartAsAdmin(RUN1));
    ASSERT_TRUE(PressIn(ShowRow(ROW_PROVE), u"view.item.tag.command"));
    ASSERT_EQ(Writes(), 1u);
    ASSERT_FALSE(NotificationShown());

    ASSERT_TRUE(m_program.GoToPath(RUN1)); // back on the first page
    ASSERT_TRUE(PressIn(ShowRow(7), tstring())); // 108, the low flow cut-off of run 1
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    ASSERT_TRUE(m_program.SetFault("error500:Device busy@/writetags*1"));
    m_program.Type(u"12");
    ASSERT_TRUE(m_program.Tap(u"tag.accept"));
    m_program.View().GoBack();
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Writes(), 2u);
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Low flow cut-off run 1");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Device busy");
}

// The tag's format goes back as the device gave it, however many query characters it holds.
TEST_F(TagsDisplayTest, AWriteSendsTheTagsFormatUnchanged)
{
    ASSERT_TRUE(StartAsAdmin(u"/10/", true));
    m_pPeer->SetBodyRewrite("/tags", [](const std::string&, std::string& sBody) {
        const size_t nTag = sBody.find("id=\"111\"");
        const size_t nFormat = nTag == std::string::npos ? nTag : sBody.find("format=\"\"", nTag);
        if (nFormat != std::string::npos)
            sBody.replace(nFormat, 9, "format=\"0.0E+00 &amp;x=%25 #\"");
    });
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    ASSERT_EQ(Display()->FindRowTag(ROW_PROVE)->m_sFormat.ToUTF8(), "0.0E+00 &x=%25 #");
    ASSERT_TRUE(PressIn(ShowRow(ROW_PROVE), u"view.item.tag.command"));
    ASSERT_EQ(Writes(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "format111"), "0.0E+00 &x=%25 #");
    EXPECT_EQ(m_program.LastQueryValue("/writetags", "tag111"), "1");
    EXPECT_EQ(m_program.Sim().GetWarningCount(), 0u);
}

TEST_F(TagsDisplayTest, AWriteOfATagThatNeedsARestartSaysSo)
{
    ASSERT_TRUE(StartAsAdmin(u"/10/", true));
    // The device marks the prover command as needing a restart.
    m_pPeer->SetBodyRewrite("/tags", [](const std::string&, std::string& sBody) {
        const size_t nTag = sBody.find("id=\"111\"");
        const size_t nWritable = nTag == std::string::npos ? nTag : sBody.find("writable=\"1\"", nTag);
        if (nWritable != std::string::npos)
            sBody.replace(nWritable, 12, "writable=\"2\"");
    });
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    ASSERT_EQ(Display()->FindRowTag(ROW_PROVE)->m_nWritable, 2);
    CElement* pRow = ShowRow(ROW_PROVE);
    ASSERT_TRUE(PressIn(pRow, u"view.item.tag.command"));
    ASSERT_EQ(Writes(), 1u);
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.FindVisible(u"notification.type")->GetSelectedState().ToUTF8(), "info");
    EXPECT_EQ(m_program.TextOf(u"notification.text"),
              m_program.App().GetText(u"restartrequired").ToUTF8());

    // A tag written without that mark says nothing after its write.
    ASSERT_TRUE(m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_TRUE(m_program.GoToPath(RUN2));
    ASSERT_TRUE(PressIn(ShowRow(ROW_RUN2_HEATER), u"view.item.tag.check"));
    ASSERT_TRUE(m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_NO));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Writes(), 2u);
    EXPECT_FALSE(NotificationShown());
}

// What a press on a row does without the right to write it.
struct SPlainPress
{
    const char* m_pszCase;
    bool m_bLoggedIn;
    uint32_t m_nRow;
    const char* m_pszNotice; // the description shown, or null for nothing at all
};
// The case as gtest and ctest name it.
void PrintTo(const SPlainPress& c, std::ostream* pOut)
{
    *pOut << c.m_pszCase;
}

class PressWithoutWriting : public TagsDisplayTest, public ::testing::WithParamInterface<SPlainPress>
{
};

TEST_P(PressWithoutWriting, ShowsTheDescriptionOrNothing)
{
    const SPlainPress& c = GetParam();
    ASSERT_TRUE(c.m_bLoggedIn ? StartAsAdmin(RUN1) : StartOn(RUN1));
    CElement* pRow = ShowRow(c.m_nRow);
    ASSERT_NE(pRow, nullptr);
    const tstring sLocation = m_program.View().GetLocationName();
    ASSERT_TRUE(PressIn(pRow, tstring()));
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
    EXPECT_EQ(m_program.View().GetLocationName(), sLocation);
    if (!c.m_pszNotice)
    {
        EXPECT_FALSE(NotificationShown());
        return;
    }
    ASSERT_TRUE(NotificationShown());
    EXPECT_EQ(m_program.TextOf(u"notification.text"), c.m_pszNotice);
    EXPECT_EQ(m_program.FindVisible(u"notification.type")->GetSelectedState().ToUTF8(), "info");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PressWithoutWriting,
    ::testing::Values(SPlainPress{"ReadOnlyWithoutDescription", true, ROW_VOLUME, nullptr},
                      SPlainPress{"ReadOnlyWithDescription", true, ROW_FLOW, "Volume flow at base conditions"},
                      SPlainPress{"CommandRowOutsideItsButton", true, ROW_RESET, "Reset the volume totals of run 1?"},
                      SPlainPress{"NoUserWritableWithDescription", false, ROW_VALVE,
                                  "Opens or closes the inlet valve of run 1"},
                      SPlainPress{"NoUserWritableWithoutDescription", false, 6, nullptr}),
    [](const ::testing::TestParamInfo<SPlainPress>& info) { return std::string(info.param.m_pszCase); });

TEST_F(TagsDisplayTest, AnEditableTagOpensTheTagEditDisplay)
{
    ASSERT_TRUE(StartAsAdmin(RUN2));
    // Pressure of run 2 is read-only: its row has no way to an edit.
    CElement* pRow = ShowRow(2);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(Test_FindShownIn(pRow, u"view.item.tag.edit")->GetSelectedState().ToUTF8(), "readonly");
    // The low flow cut-off of run 1 is editable.
    ASSERT_TRUE(m_program.GoToPath(RUN1));
    pRow = ShowRow(7); // 108, level 1, format "0.0"
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(Test_FindShownIn(pRow, u"view.item.tag.edit")->GetSelectedState().ToUTF8(), "editable");
    ASSERT_TRUE(PressIn(pRow, tstring()));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    EXPECT_EQ(m_program.View().GetLocationName().ToUTF8(), "id=108&unit=16777473&format=0.0");
    EXPECT_EQ(Writes(), 0u);
}

// The value column stays in place whether a row shows the help mark or not, in both layouts.
class TagsDisplayColumns : public TagsDisplayTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(TagsDisplayColumns, ValuesOfRowsWithAndWithoutHelpLineUp)
{
    const bool bLandscape = std::string(GetParam()) == "landscape";
    ASSERT_TRUE(StartOn(RUN1, nullptr, nullptr, bLandscape ? 1024 : 480, bLandscape ? 768 : 800));
    CElement* pWithHelp = ShowRow(ROW_FLOW);
    ASSERT_NE(pWithHelp, nullptr);
    CElement* pWithout = ShowRow(ROW_VOLUME);
    ASSERT_NE(pWithout, nullptr);
    ASSERT_NE(Test_FindShownIn(pWithHelp, u"view.item.tag.help"), nullptr);
    ASSERT_EQ(Test_FindShownIn(pWithout, u"view.item.tag.help"), nullptr);
    for (const char16_t* pszName : {u"view.item.tag.value", u"view.item.tag.value.text", u"view.item.tag.unit.text"})
    {
        CElement* pA = Test_FindShownIn(pWithHelp, pszName);
        CElement* pB = Test_FindShownIn(pWithout, pszName);
        ASSERT_NE(pA, nullptr);
        ASSERT_NE(pB, nullptr);
        EXPECT_EQ(pA->GetRect().left, pB->GetRect().left) << tstring(pszName).ToUTF8();
        EXPECT_EQ(pA->GetRect().right, pB->GetRect().right) << tstring(pszName).ToUTF8();
    }
    // The mark sits in the room kept for it, beside the value, not over it.
    const GUI2::RECT rcHelp = Test_FindShownIn(pWithHelp, u"view.item.tag.help")->GetRect();
    EXPECT_GT(rcHelp.right - rcHelp.left, 0);
    EXPECT_GE(rcHelp.left, Test_FindShownIn(pWithHelp, u"view.item.tag.value")->GetRect().right);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TagsDisplayColumns, ::testing::Values("portrait", "landscape"));

// A long read-only text keeps the row's font size, wrapped to two lines that end in an
// ellipsis; a press on its row opens the tag edit display, which shows all of it and writes
// nothing.
TEST_F(TagsDisplayTest, ALongReadOnlyTextIsCutNotShrunkAndItsRowShowsAllOfIt)
{
    ASSERT_TRUE(StartOn(QUALITY));
    CElement* pNote = ShowRow(ROW_NOTE);
    ASSERT_NE(pNote, nullptr);
    CElement* pSample = ShowRow(ROW_SAMPLE);
    ASSERT_NE(pSample, nullptr);
    const std::string sWhole = Test_ShownTextIn(pNote, u"view.item.tag.value.text");
    ASSERT_EQ(sWhole.size(), 200u);
    cairo_surface_destroy(m_program.Paint());

    const GUI2::CTextPart* pLong = Test_FindShownIn(pNote, u"view.item.tag.value.text")->GetTextPart();
    const GUI2::CTextPart* pShort = Test_FindShownIn(pSample, u"view.item.tag.value.text")->GetTextPart();
    ASSERT_NE(pLong, nullptr);
    ASSERT_NE(pShort, nullptr);
    const int nNormal = pango_font_description_get_size(pLong->GetFont()) / PANGO_SCALE;
    EXPECT_GT(nNormal, 0);
    EXPECT_EQ(pLong->GetPainted().GetDrawnPixels(), nNormal);
    EXPECT_EQ(pShort->GetPainted().GetDrawnPixels(), nNormal);
    EXPECT_EQ(pLong->GetPainted().GetDrawnLineCount(), 2);
    EXPECT_TRUE(pLong->GetPainted().IsEllipsized());
    // Read only, without description, yet its row takes the press.
    EXPECT_EQ(Test_FindShownIn(pNote, u"view.item.tag.edit")->GetSelectedState().ToUTF8(), "readonly");
    EXPECT_EQ(Test_FindShownIn(pNote, u"view.item.button")->GetSelectedState().ToUTF8(), "normal");

    ASSERT_TRUE(PressIn(pNote, tstring()));
    EXPECT_FALSE(NotificationShown());
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    EXPECT_EQ(m_program.View().GetLocationName().ToUTF8(), "id=307&unit=1");
    ASSERT_TRUE(m_program.Tick(1));
    EXPECT_EQ(m_program.TextOf(u"tag.value.full.text"), sWhole);
    EXPECT_EQ(m_program.FindVisible(u"keyboard"), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"tag.value.new"), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"tag.accept")->GetSelectedState().ToUTF8(), "disabled");
    // The value line keeps its size too.
    cairo_surface_destroy(m_program.Paint());
    const GUI2::CTextPart* pCurrent = m_program.FindVisible(u"tag.value.current.text")->GetTextPart();
    EXPECT_EQ(pCurrent->GetPainted().GetDrawnPixels(),
              pango_font_description_get_size(pCurrent->GetFont()) / PANGO_SCALE);
    EXPECT_TRUE(pCurrent->GetPainted().IsEllipsized());
    // Neither the button nor Enter writes.
    ASSERT_TRUE(m_program.Click(u"tag.accept"));
    m_program.PressKey(13);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    // Back on the list the row is as it was.
    ASSERT_TRUE(m_program.Click(u"back"));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
}

// The location a row opens carries the format so that it reads back unchanged.
TEST(TagsDisplayLocationName, CarriesTheFormatSoItReadsBackUnchanged)
{
    EXPECT_EQ(GUI2::CTagEditDisplay::MakeLocationName(42, 0, u"", false).ToUTF8(), "id=42");
    EXPECT_EQ(GUI2::CTagEditDisplay::MakeLocationName(42, -1, u"", false).ToUTF8(), "id=42&unit=-1");
    EXPECT_EQ(GUI2::CTagEditDisplay::MakeLocationName(7, 4, u"0.00E+00", true).ToUTF8(),
              "id=7&unit=4&format=0.00E%2B00&shorttexts=1");
    EXPECT_EQ(GUI2::CTagEditDisplay::MakeLocationName(7, 4, u"a&b=%", false).ToUTF8(), "id=7&unit=4&format=a%26b%3D%25");
}

// ---- Pictures ----

class TagsDisplayPicture : public TagsDisplayTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(TagsDisplayPicture, MatchesTheReference)
{
    const bool bLandscape = std::string(GetParam()) == "landscape";
    ASSERT_TRUE(StartOn(RUN1, u"admin", u"Ädmin#&+%", bLandscape ? 1024 : 480, bLandscape ? 768 : 800));
    ASSERT_TRUE(m_program.Tick(2));
    cairo_surface_t* pSurface = m_program.Paint();
    const std::string sName = std::string("display-") + GetParam() + "-tags";
    EXPECT_EQ(Test_MatchReference(pSurface, sName.c_str()), "");
    cairo_surface_destroy(pSurface);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TagsDisplayPicture, ::testing::Values("portrait", "landscape"));

} // namespace
