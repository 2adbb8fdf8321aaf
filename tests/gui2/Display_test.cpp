#include "WidgetTestSupport.h"
#include "DevicePeer.h"
#include "LiveProgram.h"

#include <pango/pango.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CombiningMarks.h"
#include "core/StrFunc.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/Display.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/TextDraw.h"

using namespace GUI2;

namespace
{

// A list display of numbered items: item n carries n as data and shows it as its text.
class CNumberDisplay : public CItemsDisplay
{
public:
    using CItemsDisplay::CItemsDisplay;

    void FillItems() override
    {
        for (uint32_t i = 0; i < s_nItems; ++i)
            GetItemView()->AddItem(i + 1);
    }
    void UpdateItem(CElement* pElement, bool bRedraw) override
    {
        tstring s;
        pElement->SetTextByName(u"view.item.text", s.Format(u"%lu", static_cast<uint32_t>(pElement->GetUserData())),
                                bRedraw ? 1 : 0);
        ++m_nUpdates;
    }
    void ItemClicked(CElement* pItem, CElement* pPressed) override
    {
        m_clicks.push_back({pItem ? pItem->GetUserData() : 0, pPressed ? pPressed->GetName() : tstring(u"-")});
        // A display may rebuild its list from a press on one of the clones being replaced.
        if (s_bRebuildOnClick)
            Rebuild();
    }

    static uint32_t s_nItems;
    static bool s_bRebuildOnClick;
    int m_nUpdates = 0;
    std::vector<std::pair<uintptr_t, tstring>> m_clicks;
};
uint32_t CNumberDisplay::s_nItems = 0;
bool CNumberDisplay::s_bRebuildOnClick = false;

std::string Utf8(const char16_t* psz)
{
    std::string s;
    tstring(psz).ToUTF8(s);
    return s;
}

CElement* MakeNumberDisplay(CAppViewHost* pHost) { return new CNumberDisplay(pHost); }

// In the 400 x 300 test view: a bar of 40 with "back" at the top (outside the display), the
// display below it with a page bar of 40 at its bottom, and an item view of 400 x 220 between
// them whose items are 100 x 55 buttons (four columns, four rows: 16 per page), each with a
// 20-pixel button at its right.
const char* const kListScreen =
    "<area name='bar' dock='top' height='40'>"
    "<area name='back' class='button' dock='left' width='60'/>"
    "<area name='hiddenbar' visible='0' dock='left' width='60'><area name='ghost' class='button' dock='fill'/></area>"
    "</area>"
    "<area name='list' class='tagsdisplay' dock='fill' action-cancel='#back' action-ok='ok' action-close='close'>"
    "<area name='pagebar' dock='bottom' height='40'>"
    "<area name='page.start' class='button' dock='left' width='40'/>"
    "<area name='page.previous' class='button' dock='left' width='40'/>"
    "<area name='page.end' class='button' dock='right' width='40'/>"
    "<area name='page.next' class='button' dock='right' width='40'/>"
    "<area name='page.index' dock='left' width='30'/><area name='page.count' dock='left' width='30'/>"
    "<area name='page.range' dock='fill'/>"
    "</area>"
    "<area name='view.items' class='itemview' dock='fill'>"
    "<area name='view.item' class='button' width='100' height='55'>"
    "<area name='view.item.action' class='button' dock='right' width='20'/>"
    "<area name='view.item.text' dock='fill'/>"
    "</area>"
    "</area>"
    "<area name='view.message' visible='0' dock='top' height='20'/>"
    "<area name='view.loading' visible='0' dock='top' height='20'/>"
    "<area name='view.empty' visible='0' dock='top' height='20'/>"
    "</area>";

class DisplayTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RegisterDisplayClasses();
        RegisterElementClass(GUI2_CLASS_TAGSDISPLAY, &MakeNumberDisplay, &CDisplay::SetActionFromTheme);
        CNumberDisplay::s_nItems = 0;
        CNumberDisplay::s_bRebuildOnClick = false;
    }

    // The list screen with n items, at the location (tags, "7", parameter), rebuilt as the
    // display's show would.
    bool BuildList(uint32_t nItems, const tstring& sParameter = tstring())
    {
        CNumberDisplay::s_nItems = nItems;
        if (!Build(kListScreen))
            return false;
        m_pDisplay = dynamic_cast<CNumberDisplay*>(Find(u"list"));
        if (!m_pDisplay)
            return false;
        m_view.Navigate(GUI2_DISPLAY_TAGS, u"7", sParameter, true);
        m_pDisplay->Rebuild();
        return true;
    }
    tstring Text(const char16_t* pszName)
    {
        CElement* p = Find(pszName);
        return p ? p->GetText() : tstring(u"(missing)");
    }
    bool Visible(const char16_t* pszName)
    {
        CElement* p = Find(pszName);
        return p && p->IsVisible();
    }
    bool SendKey(int32_t nCode)
    {
        SKeyEvent key(nCode, 0);
        return m_pDisplay->DispatchEvent(key);
    }
    // The absolute centre of an element.
    std::pair<int, int> Centre(CElement* p)
    {
        const RECT rc = p->GetRect();
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    CElement* Clone(uint32_t nPosition)
    {
        CElement* p = nullptr;
        m_pDisplay->GetItemView()->GetPageEntry(m_pDisplay->GetItemView()->GetCurrentPage(), nPosition, nullptr, &p);
        return p;
    }

    CNumberDisplay* m_pDisplay = nullptr;
};

} // namespace

// ---- Keys and actions ----

TEST_F(DisplayTest, ThemeActionsReachTheDisplay)
{
    ASSERT_TRUE(BuildList(1));
    EXPECT_EQ(m_pDisplay->GetActionOk(), u"ok");
    EXPECT_EQ(m_pDisplay->GetActionCancel(), u"#back");
    EXPECT_EQ(m_pDisplay->GetActionClose(), u"close");
    EXPECT_TRUE(m_pDisplay->GetActionYes().empty());
    EXPECT_TRUE(m_pDisplay->GetActionNo().empty());
    // Only displays take actions; other elements and unknown words are ignored.
    CDisplay::SetActionFromTheme(Find(u"back"), u"ok", u"x");
    CDisplay::SetActionFromTheme(m_pDisplay, u"maybe", u"x");
    CDisplay::SetActionFromTheme(m_pDisplay, nullptr, u"x");
    EXPECT_EQ(m_pDisplay->GetActionOk(), u"ok");
}

TEST_F(DisplayTest, EnterAndEscapeTryTheirChoicesInOrder)
{
    // Buttons named by the actions, placed in the display; each case sets which are shown
    // or disabled and expects the button Enter or Escape presses ("" nothing).
    const char* const kActions =
        "<area name='dlg' class='tagsdisplay' dock='fill' action-ok='ok' action-yes='yes' action-no='no' "
        "action-cancel='cancel' action-close='close'>"
        "<area name='ok' class='button' dock='left' width='50'/>"
        "<area name='yes' class='button' dock='left' width='50'/>"
        "<area name='no' class='button' dock='left' width='50'/>"
        "<area name='cancel' class='button' dock='left' width='50'/>"
        "<area name='wrap' dock='left' width='50'><area name='close' class='button' dock='fill'/></area>"
        "</area>";
    struct SCase
    {
        const char* m_pszWhat;
        std::vector<const char16_t*> m_hidden;
        std::vector<const char16_t*> m_disabled;
        int32_t m_nKey;
        const char16_t* m_pszPressed;
    } cases[] = {
        {"enter: ok first", {}, {}, GUI2_KEY_ENTER, u"ok"},
        {"enter: hidden ok, yes", {u"ok"}, {}, GUI2_KEY_ENTER, u"yes"},
        {"enter: disabled ok, yes", {}, {u"ok"}, GUI2_KEY_ENTER, u"yes"},
        {"enter: ok hidden, yes disabled, close", {u"ok"}, {u"yes"}, GUI2_KEY_ENTER, u"close"},
        {"enter: close inside a hidden parent", {u"ok", u"yes", u"wrap"}, {}, GUI2_KEY_ENTER, u""},
        {"enter: everything disabled", {}, {u"ok", u"yes", u"close"}, GUI2_KEY_ENTER, u""},
        {"escape: cancel first", {}, {}, GUI2_KEY_ESCAPE, u"cancel"},
        {"escape: no after hidden cancel", {u"cancel"}, {}, GUI2_KEY_ESCAPE, u"no"},
        {"escape: close last", {u"cancel"}, {u"no"}, GUI2_KEY_ESCAPE, u"close"},
        {"other key", {}, {}, GUI2_KEY_SPACE, u""},
        {"key code 0", {}, {}, GUI2_KEY_NONE, u""},
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(Build(kActions));
        m_pDisplay = dynamic_cast<CNumberDisplay*>(Find(u"dlg"));
        ASSERT_NE(m_pDisplay, nullptr);
        for (const char16_t* p : c.m_hidden)
            Find(p)->SetVisible(false);
        for (const char16_t* p : c.m_disabled)
            m_view.SetStateByName(p, u"disabled", false);
        m_view.m_commands.clear();
        const bool bHandled = SendKey(c.m_nKey);
        const tstring sPressed = m_view.m_commands.empty() ? tstring() : m_view.m_commands.front();
        EXPECT_EQ(sPressed, tstring(c.m_pszPressed)) << c.m_pszWhat;
        EXPECT_EQ(bHandled, !sPressed.empty()) << c.m_pszWhat;
        EXPECT_LE(m_view.m_commands.size(), 1u) << c.m_pszWhat;
    }
}

TEST_F(DisplayTest, EnterWithoutActionsTravelsOnUnhandled)
{
    ASSERT_TRUE(Build("<area name='plain' class='tagsdisplay' dock='fill'><area name='ok' class='button'/></area>"));
    m_pDisplay = dynamic_cast<CNumberDisplay*>(Find(u"plain"));
    ASSERT_NE(m_pDisplay, nullptr);
    EXPECT_FALSE(SendKey(GUI2_KEY_ENTER));
    EXPECT_FALSE(SendKey(GUI2_KEY_ESCAPE));
    EXPECT_TRUE(m_view.m_commands.empty());
    EXPECT_FALSE(m_pDisplay->ExecuteAction(tstring()));
    EXPECT_FALSE(m_pDisplay->ExecuteAction(u"#"));
}

TEST_F(DisplayTest, HashActionsLookUnderTheApplicationView)
{
    ASSERT_TRUE(BuildList(1));
    // "back" is in the bar, outside the display: only "#back" finds it.
    EXPECT_FALSE(m_pDisplay->ExecuteAction(u"back"));
    EXPECT_TRUE(SendKey(GUI2_KEY_ESCAPE));
    ASSERT_EQ(m_view.m_commands.size(), 1u);
    EXPECT_EQ(m_view.m_commands[0], u"back");

    // A visible button in a hidden bar is not on the screen.
    EXPECT_FALSE(m_pDisplay->ExecuteAction(u"#ghost"));
    // A disabled "back" is not pressed either, and Escape then has nothing to press.
    m_view.SetStateByName(u"back", u"disabled", false);
    m_view.m_commands.clear();
    EXPECT_FALSE(SendKey(GUI2_KEY_ESCAPE));
    EXPECT_TRUE(m_view.m_commands.empty());
}

// ---- Overlays and page texts ----

TEST_F(DisplayTest, OverlaysShowOneAtATime)
{
    ASSERT_TRUE(BuildList(0));
    m_pDisplay->ShowLoading(nullptr, true);
    EXPECT_TRUE(Visible(u"view.loading"));
    EXPECT_EQ(Text(u"view.loading"), u"loading") << "the user-interface text of the key";
    m_pDisplay->ReportError(u"Error %ld: %s", 500, u"Internal & broken");
    EXPECT_TRUE(Visible(u"view.message"));
    EXPECT_FALSE(Visible(u"view.loading"));
    EXPECT_EQ(Text(u"view.message"), u"Error 500: Internal & broken");
    m_pDisplay->ShowEmpty(u"Nothing here", false);
    EXPECT_TRUE(Visible(u"view.empty"));
    EXPECT_FALSE(Visible(u"view.message"));
    EXPECT_EQ(Text(u"view.empty"), u"Nothing here");
    m_pDisplay->ShowLoading(u"Wait", false);
    EXPECT_EQ(Text(u"view.loading"), u"Wait");
    EXPECT_FALSE(Visible(u"view.empty"));
    m_pDisplay->HideOverlays(true);
    EXPECT_FALSE(Visible(u"view.loading"));
    EXPECT_FALSE(Visible(u"view.message"));
    EXPECT_FALSE(Visible(u"view.empty"));

    // A long message is cut, never dropped, and never in the middle of a pair.
    tstring sLong(GUI2_DISPLAY_MESSAGE_MAX - 2, u'x');
    sLong += u"\U0001F600tail";
    m_pDisplay->ReportError(u"%s", sLong);
    EXPECT_EQ(Text(u"view.message"), tstring(GUI2_DISPLAY_MESSAGE_MAX - 2, u'x'));
}

TEST_F(DisplayTest, PageTextsReachTheBarsToo)
{
    ASSERT_TRUE(BuildList(0));
    EXPECT_EQ(Text(u"page.range"), u"1 of 1") << "no items still count as one page";
    EXPECT_EQ(Text(u"page.index"), u"1");
    EXPECT_EQ(Text(u"page.count"), u"1");
    EXPECT_EQ(m_view.GetRangeText(), u"1 of 1");
    m_pDisplay->SetPageText(u"12 entries");
    EXPECT_EQ(Text(u"page.range"), u"12 entries");
    EXPECT_EQ(Text(u"page.index"), u"");
    EXPECT_EQ(Text(u"page.count"), u"");
    EXPECT_EQ(m_view.GetRangeText(), u"12 entries");
    m_pDisplay->SetPageRange(3, 17);
    EXPECT_EQ(Text(u"page.range"), u"3 of 17");
    EXPECT_EQ(m_view.GetRangeText(), u"3 of 17");
}

// ---- Items ----

TEST_F(DisplayTest, RebuildFillsTheCurrentPage)
{
    ASSERT_TRUE(BuildList(20));
    ASSERT_NE(m_pDisplay->GetItemView(), nullptr);
    EXPECT_EQ(m_pDisplay->ItemsPerPage(), 16) << "400 / 100 columns times 220 / 55 rows";
    ASSERT_EQ(m_pDisplay->GetItemView()->GetPageCount(), 2u);
    EXPECT_EQ(m_pDisplay->m_nUpdates, 16);
    ASSERT_NE(Clone(15), nullptr);
    EXPECT_EQ(Clone(15)->GetText(), tstring());
    EXPECT_EQ(Clone(15)->FindByName(u"view.item.text")->GetText(), u"16");
    EXPECT_EQ(Text(u"page.range"), u"1 of 2");
    // The clones are laid out inside the item view.
    const RECT rcView = m_pDisplay->GetItemView()->GetRect();
    const RECT rcLast = Clone(15)->GetRect();
    EXPECT_EQ(rcLast.left - rcView.left, 300);
    EXPECT_EQ(rcLast.top - rcView.top, 165);
    EXPECT_EQ(rcLast.right - rcLast.left, 100);

    // Refreshing only the values keeps the elements.
    CElement* pFirst = Clone(0);
    m_pDisplay->UpdateVisibleItems(true);
    EXPECT_EQ(Clone(0), pFirst);
    EXPECT_EQ(m_pDisplay->m_nUpdates, 32);
}

TEST_F(DisplayTest, ItemsPerPageCountsWholeTemplates)
{
    const struct
    {
        const char* m_pszTemplate;
        int32_t m_nPerPage;
    } cases[] = {
        {"<area name='view.item' width='100' height='55'/>", 16},
        {"<area name='view.item' width='130' height='100'/>", 6}, // 3 columns, 2 rows
        {"<area name='view.item' width='100%' height='44'/>", 5}, // rows fill the width
        {"<area name='view.item' width='500' height='300'/>", 1}, // bigger than the view
        {"<area name='view.item'/>", 1},                          // no size: one each way
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Build(std::string("<area name='list' class='tagsdisplay' dock='fill'>"
                                      "<area dock='bottom' height='80'/>"
                                      "<area name='view.items' class='itemview' dock='fill'>") +
                          c.m_pszTemplate + "</area></area>"));
        m_pDisplay = dynamic_cast<CNumberDisplay*>(Find(u"list"));
        ASSERT_NE(m_pDisplay, nullptr);
        ASSERT_NE(m_pDisplay->GetItemView(), nullptr);
        EXPECT_EQ(m_pDisplay->ItemsPerPage(), c.m_nPerPage) << c.m_pszTemplate;
        // Asked before any layout gave the view its size, the answer is the same.
        m_pDisplay->GetItemView()->SetComputedSize(0, 0);
        EXPECT_EQ(m_pDisplay->ItemsPerPage(), c.m_nPerPage) << c.m_pszTemplate;
    }
}

TEST_F(DisplayTest, ItemsPerPageWithoutItemViewIsZero)
{
    ASSERT_TRUE(Build("<area name='bare' class='tagsdisplay' dock='fill'/>"));
    m_pDisplay = dynamic_cast<CNumberDisplay*>(Find(u"bare"));
    ASSERT_NE(m_pDisplay, nullptr);
    EXPECT_EQ(m_pDisplay->GetItemView(), nullptr);
    EXPECT_EQ(m_pDisplay->ItemsPerPage(), 0);
    // Nothing to rebuild or page.
    m_pDisplay->Rebuild();
    m_pDisplay->NextPage();
    m_pDisplay->LastPage();
    EXPECT_EQ(m_view.GetLocationParameter(), tstring());
}

TEST_F(DisplayTest, ItemPressesReportItemAndPressedChild)
{
    ASSERT_TRUE(BuildList(3));
    CElement* pItem = Clone(1);
    ASSERT_NE(pItem, nullptr);
    // On the item outside its button: the item, no child.
    const RECT rc = pItem->GetRect();
    ASSERT_TRUE(Down(rc.left + 10, rc.top + 10));
    Up(rc.left + 10, rc.top + 10);
    // On the button inside the item: the item and that button.
    auto [x, y] = Centre(pItem->FindByName(u"view.item.action"));
    Down(x, y);
    Up(x, y);
    ASSERT_EQ(m_pDisplay->m_clicks.size(), 2u);
    EXPECT_EQ(m_pDisplay->m_clicks[0].first, 2u);
    EXPECT_EQ(m_pDisplay->m_clicks[0].second, u"-");
    EXPECT_EQ(m_pDisplay->m_clicks[1].first, 2u);
    EXPECT_EQ(m_pDisplay->m_clicks[1].second, u"view.item.action");
    EXPECT_TRUE(m_view.m_commands.empty()) << "item presses stop at the display";

    // The pressed button keeps the pointer: released over another item, nothing is pressed.
    auto [x3, y3] = Centre(Clone(2));
    Down(x, y);
    Move(x3, y3);
    Up(x3, y3);
    EXPECT_EQ(m_pDisplay->m_clicks.size(), 2u);
}

TEST_F(DisplayTest, RebuildFromAnItemPressReplacesTheClonesSafely)
{
    CNumberDisplay::s_bRebuildOnClick = true;
    ASSERT_TRUE(BuildList(3));
    auto [x, y] = Centre(Clone(0)->FindByName(u"view.item.action"));
    Down(x, y);
    Up(x, y);
    ASSERT_EQ(m_pDisplay->m_clicks.size(), 1u);
    ASSERT_NE(Clone(0), nullptr);
    EXPECT_EQ(Clone(0)->FindByName(u"view.item.text")->GetText(), u"1");
    int nClones = 0;
    for (CElement* p = m_pDisplay->GetItemView()->GetFirstChild(); p; p = p->GetNextSibling())
        if (p->IsVisible() && p->GetName() == u"view.item")
            ++nClones;
    EXPECT_EQ(nClones, 3);
}

// ---- Paging ----

TEST_F(DisplayTest, PagingButtonStatesFollowThePage)
{
    struct SCase
    {
        uint32_t m_nItems;
        const char16_t* m_pszParameter;
        const char16_t* m_pszBack;    // page.start and page.previous
        const char16_t* m_pszForward; // page.next and page.end
        const char16_t* m_pszRange;
    } cases[] = {
        {0, u"", u"disabled", u"disabled", u"1 of 1"},
        {16, u"", u"disabled", u"disabled", u"1 of 1"},
        {80, u"", u"disabled", u"normal", u"1 of 5"},
        {80, u"2", u"normal", u"normal", u"3 of 5"},
        {80, u"4", u"normal", u"disabled", u"5 of 5"},
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(BuildList(c.m_nItems, c.m_pszParameter));
        const std::string sWhat = std::to_string(c.m_nItems) + " items, parameter " + Utf8(c.m_pszParameter);
        EXPECT_EQ(State(u"page.start"), c.m_pszBack) << sWhat;
        EXPECT_EQ(State(u"page.previous"), c.m_pszBack) << sWhat;
        EXPECT_EQ(State(u"page.next"), c.m_pszForward) << sWhat;
        EXPECT_EQ(State(u"page.end"), c.m_pszForward) << sWhat;
        EXPECT_EQ(Text(u"page.range"), c.m_pszRange) << sWhat;
    }
}

TEST_F(DisplayTest, PagingNavigatesAndBackReturns)
{
    ASSERT_TRUE(BuildList(80));
    ASSERT_EQ(m_pDisplay->GetItemView()->GetPageCount(), 5u);

    // The disabled buttons do nothing when pressed anyway (a key, a duplicate name).
    m_pDisplay->PreviousPage();
    m_pDisplay->FirstPage();
    EXPECT_EQ(m_view.GetLocationParameter(), tstring());

    Press(u"page.end");
    EXPECT_EQ(m_view.GetLocationType(), GUI2_DISPLAY_TAGS);
    EXPECT_EQ(m_view.GetLocationName(), u"7");
    EXPECT_EQ(m_view.GetLocationParameter(), u"4");
    m_pDisplay->Rebuild();
    EXPECT_EQ(m_pDisplay->GetItemView()->GetCurrentPage(), 4u);
    EXPECT_EQ(Clone(0)->GetUserData(), 65u);

    // Next on the last page does nothing; previous goes to 3.
    Press(u"page.next");
    EXPECT_EQ(m_view.GetLocationParameter(), u"4");
    Press(u"page.previous");
    EXPECT_EQ(m_view.GetLocationParameter(), u"3");
    m_pDisplay->Rebuild();
    Press(u"page.start");
    EXPECT_EQ(m_view.GetLocationParameter(), u"0");
    m_pDisplay->Rebuild();
    Press(u"page.next");
    EXPECT_EQ(m_view.GetLocationParameter(), u"1");

    // Each page is a history entry: Back walks them in reverse.
    const char16_t* const back[] = {u"0", u"3", u"4", u""};
    for (const char16_t* p : back)
    {
        ASSERT_TRUE(m_view.GoBack());
        EXPECT_EQ(m_view.GetLocationParameter(), tstring(p));
        EXPECT_EQ(m_view.GetLocationName(), u"7");
    }
    m_pDisplay->Rebuild();
    EXPECT_EQ(m_pDisplay->GetItemView()->GetCurrentPage(), 0u);
}

TEST_F(DisplayTest, OnlyAValidPageParameterMovesThePage)
{
    const struct
    {
        const char16_t* m_pszParameter;
        uint32_t m_nPage;
    } cases[] = {{u"", 0}, {u"3", 3}, {u"abc", 0}, {u"2x", 0}, {u"5", 0}, {u"-1", 0}, {u"4294967297", 0}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(BuildList(80, c.m_pszParameter));
        EXPECT_EQ(m_pDisplay->GetItemView()->GetCurrentPage(), c.m_nPage) << Utf8(c.m_pszParameter);
    }
}

// ---- Date and time ----

TEST_F(DisplayTest, SplitDateTimeAtTheLastBlank)
{
    ASSERT_TRUE(Build("<area name='item'><area name='view.item.datetime'>"
                      "<area state='empty'/><area state='datetime'/></area>"
                      "<area name='view.item.date.text'/><area name='view.item.time.text'/></area>"
                      "<area name='list' class='tagsdisplay'/>"));
    CNumberDisplay* pDisplay = dynamic_cast<CNumberDisplay*>(Find(u"list"));
    CElement* pItem = Find(u"item");
    ASSERT_NE(pDisplay, nullptr);
    const struct
    {
        const char16_t* m_pszText;
        const char16_t* m_pszState;
        const char16_t* m_pszDate;
        const char16_t* m_pszTime;
    } cases[] = {
        {u"2026-06-15 09:30:00", u"datetime", u"2026-06-15", u"09:30:00"},
        {u"Mon 15.06.2026 09:30", u"datetime", u"Mon 15.06.2026", u"09:30"},
        {u"09:31", u"datetime", u"Mon 15.06.2026", u"09:31"}, // no blank: the date stays
        {u"", u"empty", u"Mon 15.06.2026", u""},
        {u"2026-06-16 ", u"datetime", u"2026-06-16", u""},
    };
    for (const auto& c : cases)
    {
        pDisplay->SplitDateTime(pItem, c.m_pszText);
        const std::string sWhat = Utf8(c.m_pszText);
        EXPECT_EQ(pItem->FindByName(u"view.item.datetime")->GetSelectedState(), c.m_pszState) << sWhat;
        EXPECT_EQ(pItem->FindByName(u"view.item.date.text")->GetText(), c.m_pszDate) << sWhat;
        EXPECT_EQ(pItem->FindByName(u"view.item.time.text")->GetText(), c.m_pszTime) << sWhat;
    }
    pDisplay->SplitDateTime(nullptr, u"a b");
}

// ---- Requests ----

namespace
{

// A display with one slot (period 5 s) that sends the dashboard path with a note of its own.
class CSlotDisplay : public CDisplay
{
public:
    explicit CSlotDisplay(CAppViewHost* pHost) : CDisplay(pHost), m_slot(GUI::WEBREQUEST_ID_DEVICEINFO, 5000, 3000) {}

    bool Send(const tstring& sNote)
    {
        return SendSlotRequest(m_slot, u"/dashboard?userkey=%s&note=%s", GetUserKey(), sNote);
    }
    bool HandleEvent(SEvent& event) override
    {
        if (event.m_nType == GUI2_EVENT_RESPONSE)
        {
            const GUI::CWebRequestBase* pRequest = static_cast<SResponseEvent&>(event).m_pRequest;
            ++m_nResponses;
            if (AcceptSlotResponse(m_slot, pRequest))
            {
                ++m_nAccepted;
                m_bSucceeded = pRequest->IsSucceeded();
            }
            return false;
        }
        return CDisplay::HandleEvent(event);
    }
    bool Due() const { return IsSlotDue(m_slot); }
    bool Stale() const { return IsSlotStale(m_slot); }

    GUI::CRequestSlot m_slot;
    int m_nResponses = 0;
    int m_nAccepted = 0;
    bool m_bSucceeded = false;
};

} // namespace

TEST(DisplayRequests, SlotRequestsRunOnTheControllersClock)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    CSlotDisplay* pDisplay = new CSlotDisplay(&program.App());
    program.View().AddChild(pDisplay);

    const uint32_t nSent = program.App().m_nNow;
    ASSERT_TRUE(pDisplay->Send(u"first"));
    EXPECT_TRUE(pDisplay->m_slot.IsPending());
    EXPECT_EQ(pDisplay->m_slot.GetLastSent(), nSent);
    // A second request before the first is answered makes the first one late: it is given up
    // (dropped or aborted, never delivered), or, when it was answered already, refused.
    ASSERT_TRUE(pDisplay->Send(u"a&b+c d=e"));
    ASSERT_TRUE(program.Settle());
    EXPECT_GE(pDisplay->m_nResponses, 1);
    EXPECT_LE(pDisplay->m_nResponses, 2);
    EXPECT_EQ(pDisplay->m_nAccepted, 1);
    EXPECT_TRUE(pDisplay->m_bSucceeded);
    EXPECT_FALSE(pDisplay->m_slot.IsPending());
    // The text went raw to the queue, which encoded it once.
    const std::vector<DevSim_SRecord> records = program.Requests("/dashboard");
    bool bFound = false;
    for (const DevSim_SRecord& r : records)
        for (const DevSim_SQueryItem& item : r.m_items)
            if (item.m_sKey == "note" && item.m_sValue == "a&b+c d=e")
            {
                bFound = true;
                EXPECT_TRUE(item.m_bEncoded) << item.m_sRaw;
            }
    EXPECT_TRUE(bFound);

    // Due and stale follow the controller's clock, not the machine's.
    EXPECT_EQ(pDisplay->m_slot.GetLastReceived(), nSent);
    EXPECT_FALSE(pDisplay->Due());
    EXPECT_FALSE(pDisplay->Stale());
    program.App().m_nNow = nSent + 5000;
    EXPECT_TRUE(pDisplay->Due());
    EXPECT_FALSE(pDisplay->Stale());
    program.App().m_nNow = nSent + GUI2_DISPLAY_STALE_MS;
    EXPECT_TRUE(pDisplay->Stale());
}

// ---- Requests nobody waits for ----

namespace
{

// A display with a reading slot and a writing slot, each with a minute's time-out, that counts
// what reaches it.
class CHangDisplay : public CDisplay
{
public:
    CHangDisplay(CAppViewHost* pHost, int32_t nReadId, int32_t nWriteId)
        : CDisplay(pHost), m_read(nReadId, 0, 60000), m_write(nWriteId, 0, 60000)
    {
    }
    bool Read(const char16_t* pszPath) { return SendSlotPath(m_read, tstring(pszPath)); }
    bool Write(const char16_t* pszPath) { return SendSlotPath(m_write, tstring(pszPath)); }
    bool HandleEvent(SEvent& event) override
    {
        if (event.m_nType == GUI2_EVENT_RESPONSE)
        {
            const GUI::CWebRequestBase* pRequest = static_cast<SResponseEvent&>(event).m_pRequest;
            if (AcceptSlotResponse(m_read, pRequest))
                ++m_nReadAnswers;
            else if (AcceptSlotResponse(m_write, pRequest))
            {
                ++m_nWriteAnswers;
                m_nWriteState = pRequest->GetState();
            }
            else if (pRequest->GetId() == m_read.GetId() || pRequest->GetId() == m_write.GetId())
                ++m_nRefused;
            return false;
        }
        return CDisplay::HandleEvent(event);
    }
    void Leave()
    {
        SEvent hide(GUI2_EVENT_HIDE, this);
        DispatchEvent(hide);
    }

    GUI::CRequestSlot m_read;
    GUI::CRequestSlot m_write;
    int m_nReadAnswers = 0;
    int m_nWriteAnswers = 0;
    int m_nRefused = 0;
    int32_t m_nWriteState = GUI::WEBREQUEST_IDLE;
};

// Hands posted answers to the controller while waiting at most nBoundMs for the simulator to
// have seen n requests of the path; true when it has.
bool ArrivesWithin(Test_CLiveProgram& program, const std::string& sPath, size_t n, int nBoundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nBoundMs);
    for (;;)
    {
        program.Pump();
        if (program.Requests(sPath).size() >= n)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A tags display to leave and an alarms display to go to, both owned by the program's view.
std::pair<CHangDisplay*, CHangDisplay*> AddLeftAndNext(Test_CLiveProgram& program)
{
    auto* pLeft = new CHangDisplay(&program.App(), GUI::WEBREQUEST_ID_TAGS, GUI::WEBREQUEST_ID_WRITETAGS);
    auto* pNext = new CHangDisplay(&program.App(), GUI::WEBREQUEST_ID_ALARMS, GUI::WEBREQUEST_ID_ACKALARMS);
    program.View().AddChild(pLeft);
    program.View().AddChild(pNext);
    return {pLeft, pNext};
}

} // namespace

TEST(DisplayRequests, ALeftDisplaysHangingReadIsAbortedAndTheNextDisplaysRequestGoesOutAtOnce)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    auto [pLeft, pNext] = AddLeftAndNext(program);

    ASSERT_TRUE(program.SetFault("noanswer@/tags"));
    ASSERT_TRUE(pLeft->Read(u"/tags?userkey=&language=1"));
    ASSERT_TRUE(ArrivesWithin(program, "/tags", 1, 60000));

    pLeft->Leave();
    EXPECT_FALSE(pLeft->m_read.IsPending());
    ASSERT_TRUE(pNext->Read(u"/alarms?userkey=&language=1"));
    EXPECT_TRUE(ArrivesWithin(program, "/alarms", 1, 5000)) << "the next request waited for the left one";
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(pNext->m_nReadAnswers, 1);
    // The aborted request is never delivered.
    EXPECT_EQ(pLeft->m_nReadAnswers, 0);
    EXPECT_EQ(pLeft->m_nRefused, 0);

    // An answer that had already come when its display was left is refused, never shown; the
    // slot sends again at once when asked.
    ASSERT_TRUE(program.SetFault("off"));
    ASSERT_TRUE(pLeft->Read(u"/alarms?userkey=&language=1"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (program.App().GetRequestQueue()->GetCompletedCount() == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pLeft->Leave();
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(pLeft->m_nReadAnswers, 0);
    EXPECT_EQ(pLeft->m_nRefused, 1);
    ASSERT_TRUE(pLeft->Read(u"/alarms?userkey=&language=1"));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(pLeft->m_nReadAnswers, 1);
}

TEST(DisplayRequests, AWriteOfALeftDisplayRunsToItsEndAndItsAnswerStillArrives)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    auto [pLeft, pNext] = AddLeftAndNext(program);

    // The device takes its time over the write; leaving the display does not cut it short.
    ASSERT_TRUE(program.SetFault("slow:700@/writetags"));
    ASSERT_TRUE(pLeft->Write(u"/writetags?userkey=&language=1&id=101&value=1"));
    ASSERT_TRUE(ArrivesWithin(program, "/writetags", 1, 60000));
    pLeft->Leave();
    EXPECT_TRUE(pLeft->m_write.IsPending());
    ASSERT_TRUE(pNext->Read(u"/alarms?userkey=&language=1"));
    ASSERT_TRUE(program.Settle());

    EXPECT_EQ(pLeft->m_nWriteAnswers, 1);
    EXPECT_EQ(pLeft->m_nWriteState, GUI::WEBREQUEST_DONE);
    EXPECT_EQ(pNext->m_nReadAnswers, 1);
    // Strict order stays: the next request went out after the write was answered.
    const std::vector<DevSim_SRecord> records = program.Sim().GetRecords();
    std::vector<std::string> paths;
    for (const DevSim_SRecord& r : records)
        if (r.m_sPath == "/writetags" || r.m_sPath == "/alarms")
            paths.push_back(r.m_sPath);
    EXPECT_EQ(paths, (std::vector<std::string>{"/writetags", "/alarms"}));
}

namespace
{

struct SLeaveCase
{
    const char* m_pszName;
    const char16_t* m_pszPage; // the page whose request hangs
    const char* m_pszPath;     // its request path
    const char16_t* m_pszNext; // the page the operator goes to
    const char* m_pszNextPath; // its request path
};

void PrintTo(const SLeaveCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class LeavingAHangingPage : public ::testing::TestWithParam<SLeaveCase>
{
};

} // namespace

// The whole program: a page whose device request hangs is left for another page; that page's
// request reaches the device at once, its rows come, and the dashboard is polled again.
TEST_P(LeavingAHangingPage, TheNextPagesRequestGoesOutAtOnce)
{
    const SLeaveCase& c = GetParam();
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    // Only the first request of the path hangs: the next page may ask the same path.
    ASSERT_TRUE(program.SetFault((std::string("noanswer@") + c.m_pszPath + "*1").c_str()));

    const size_t nHanging = program.Requests(c.m_pszPath).size();
    ASSERT_TRUE(program.View().GoToPath(c.m_pszPage, true));
    ASSERT_TRUE(ArrivesWithin(program, c.m_pszPath, nHanging + 1, 60000));

    const size_t nNext = program.Requests(c.m_pszNextPath).size();
    ASSERT_TRUE(program.View().GoToPath(c.m_pszNext, true));
    EXPECT_TRUE(ArrivesWithin(program, c.m_pszNextPath, nNext + 1, 5000))
        << "the next page's request waited for the hanging one";
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(program.FindVisible(u"view.loading"), nullptr);
    EXPECT_NE(program.FindVisible(u"view.item"), nullptr);

    const size_t nPolls = program.Requests("/dashboard").size();
    ASSERT_TRUE(program.Tick(5));
    EXPECT_GT(program.Requests("/dashboard").size(), nPolls);

    // Back on the page with the device answering again: it asks anew and shows its rows.
    ASSERT_TRUE(program.SetFault("off"));
    ASSERT_TRUE(program.GoToPath(c.m_pszPage));
    EXPECT_EQ(program.FindVisible(u"view.loading"), nullptr);
    EXPECT_NE(program.FindVisible(u"view.item"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    DisplayRequests, LeavingAHangingPage,
    ::testing::Values(SLeaveCase{"Tags", u"/10/11/", "/tags", u"/20/", "/alarms"},
                      SLeaveCase{"TagsForOtherTags", u"/10/11/", "/tags", u"/10/12/", "/tags"},
                      SLeaveCase{"Alarms", u"/20/", "/alarms", u"/10/11/", "/tags"},
                      SLeaveCase{"Archives", u"/40/41/", "/archive", u"/20/", "/alarms"},
                      SLeaveCase{"Reports", u"/50/51/", "/reports", u"/20/", "/alarms"},
                      SLeaveCase{"Logs", u"/30/31/", "/logs", u"/10/11/", "/tags"}),
    [](const ::testing::TestParamInfo<SLeaveCase>& info) { return std::string(info.param.m_pszName); });

// ---- Texts with long runs of marks ----

// A device's framework text "of" that starts with 1,000 combining accents: the pager of a page
// (meter run 2's tags, one page) and the location bar still show "1 of 1" with the accents (at
// most the bounded number of them) on the "o"; the page text was cut to its length inside the
// accents, and both showed only "1" with an accent.
TEST(DisplayTexts, APageRangeKeepsTheTextAfterARunOfMarks)
{
    DevSim_SOptions options;
    options.m_nPort = 0;
    Test_CLiveProgram program(options);
    Test_CDevicePeer peer(program.Sim());
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(program.SetDevicePort(peer.Port()));
    std::string sOf;
    for (int i = 0; i < 1000; ++i)
        sOf += "\xCC\x81";
    sOf += "of";
    peer.SetBodyRewrite("/framework/1.xml", [sOf](const std::string&, std::string& sBody) {
        const size_t nAt = sBody.find("</texts>");
        if (nAt != std::string::npos)
            sBody.insert(nAt, "<text name=\"of\" value=\"" + sOf + "\"/>");
    });
    ASSERT_TRUE(program.StartOn(u"/10/12/")) << program.Failure();
    cairo_surface_destroy(program.Paint());

    const std::u16string sShown = u"1 " + std::u16string(CORE_MAX_MARKS_PER_BASE, u'\u0301') + u"of 1";
    int nShown = 0;
    for (const char16_t* pszName : {u"page.range", u"location.range"})
    {
        CElement* pRange = program.FindVisible(pszName);
        if (!pRange)
            continue;
        ++nShown;
        SCOPED_TRACE(Core_Utf16ToUtf8(std::u16string_view(pszName)));
        EXPECT_TRUE(pRange->GetText() == sShown) << pRange->GetText().size();
        PangoLayout* pLayout = pRange->GetTextPart(false)->GetPainted().GetLayout();
        ASSERT_NE(pLayout, nullptr);
        EXPECT_EQ(Core_Utf8ToUtf16(pango_layout_get_text(pLayout)), sShown);
    }
    EXPECT_GT(nShown, 0);
}

// ---- Hooks of the common events ----

namespace
{

// Counts its hooks; takes an answer when told to.
class CHookDisplay : public CDisplay
{
public:
    using CDisplay::CDisplay;

    void OnShow() override { ++m_nShows; }
    void OnTick() override { ++m_nTicks; }
    bool OnResponse(GUI::CWebRequestBase* /*pRequest*/) override
    {
        ++m_nResponses;
        return m_bTakeResponses;
    }
    void OnReset() override { ++m_nResets; }

    int m_nShows = 0;
    int m_nTicks = 0;
    int m_nResponses = 0;
    int m_nResets = 0;
    bool m_bTakeResponses = false;
};

CElement* MakeHookDisplay(CAppViewHost* pHost) { return new CHookDisplay(pHost); }

// A notification area before the display, as the themes place it.
const char* const kHookScreen = "<area name='notificationdisplay' class='notificationdisplay' dock='top' height='40'/>"
                                "<area name='hooks' class='tagsdisplay' dock='fill'/>";

class DisplayHookTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RegisterDisplayClasses();
        RegisterElementClass(GUI2_CLASS_TAGSDISPLAY, &MakeHookDisplay, &CDisplay::SetActionFromTheme);
        ASSERT_TRUE(Build(kHookScreen));
        m_pDisplay = dynamic_cast<CHookDisplay*>(Find(u"hooks"));
        ASSERT_NE(m_pDisplay, nullptr);
    }

    CHookDisplay* m_pDisplay = nullptr;
};

} // namespace

TEST_F(DisplayHookTest, EachEventReachesItsHookOnce)
{
    SEvent tick(GUI2_EVENT_TICK);
    EXPECT_FALSE(m_pDisplay->DispatchEvent(tick));
    SEvent reset(GUI2_EVENT_RESET);
    EXPECT_FALSE(m_pDisplay->DispatchEvent(reset));
    EXPECT_EQ(m_pDisplay->m_nTicks, 1);
    EXPECT_EQ(m_pDisplay->m_nResets, 1);
    EXPECT_EQ(m_pDisplay->m_nShows, 0);

    // Only the display that took an answer stops it; the others let it travel on.
    SResponseEvent answer(nullptr);
    EXPECT_FALSE(m_pDisplay->DispatchEvent(answer));
    m_pDisplay->m_bTakeResponses = true;
    EXPECT_TRUE(m_pDisplay->DispatchEvent(answer));
    EXPECT_EQ(m_pDisplay->m_nResponses, 2);
}

// The show goes past a visible notification area to the display, which takes it while visible.
TEST_F(DisplayHookTest, ShowReachesTheVisibleDisplayOnly)
{
    CElement* pNotification = Find(u"notificationdisplay");
    ASSERT_NE(pNotification, nullptr);
    pNotification->SetVisible(true);
    SEvent show(GUI2_EVENT_SHOW);
    EXPECT_TRUE(m_view.DispatchEvent(show));
    EXPECT_EQ(m_pDisplay->m_nShows, 1);

    m_pDisplay->SetVisible(false);
    EXPECT_FALSE(m_pDisplay->DispatchEvent(show));
    EXPECT_EQ(m_pDisplay->m_nShows, 1);
}
