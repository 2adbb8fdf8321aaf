// One press, one order, in the whole program against the simulator on a held clock: a double tap
// (two taps 100 ms apart) on every button that sends something gives the device one order,
// whether the device answers at once or takes three seconds; the second tap of a press that
// changed the screen reaches nothing of what it uncovered; an order for another item while one
// is out waits, shows that it waits, and follows in order; the keys of the on-screen keyboard
// still type every tap.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "gui/model/Alarms.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/TagEditDisplay.h"
#include "gui2/TagsDisplay.h"

namespace
{

using GUI2::CElement;

constexpr uint32_t DOUBLE_TAP_GAP_MS = 100;

struct SSize
{
    int32_t m_nWidth;
    int32_t m_nHeight;
};
const SSize SIZES[] = {{480, 800}, {800, 480}};

std::string SizeName(const SSize& size) { return std::to_string(size.m_nWidth) + "x" + std::to_string(size.m_nHeight); }

struct SPress
{
    bool StartOn(const char16_t* pszPath, const SSize& size, const char16_t* pszUser = u"admin",
                 const char16_t* pszPassword = u"Ädmin#&+%")
    {
        m_program.SetUser(pszUser, pszPassword);
        return m_program.StartOn(pszPath, size.m_nWidth, size.m_nHeight);
    }

    // Starts on the first meter run and opens the cut-off tag's edit display; false when the
    // program did not get there.
    bool StartOnCutOffEdit(const SSize& size)
    {
        return StartOn(RUN1, size) && ClickIn(ShowTagRow(ROW_CUTOFF), u"view.item.button") &&
               m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_TAGEDIT;
    }

    // The row of a list display (tags or alarms) whose data matches, paging forward until shown.
    CElement* ShowRow(const std::function<bool(const CElement*)>& matches)
    {
        for (int nPage = 0; nPage < 12; ++nPage)
        {
            GUI2::CItemsDisplay* pDisplay = m_program.DisplayAround<GUI2::CItemsDisplay>(u"view.items");
            for (CElement* p : Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr))
                if (p && p->GetName().Equals(u"view.item", true) && matches(p))
                    return p;
            CElement* pNext = m_program.FindVisible(u"page.next");
            if (!pNext || pNext->GetSelectedState().Equals(u"disabled", true) || !m_program.Click(u"page.next"))
                return nullptr;
        }
        return nullptr;
    }
    // The tag row on the page shown now, or null.
    CElement* RowOnPage(uint32_t nRow)
    {
        GUI2::CItemsDisplay* pDisplay = m_program.DisplayAround<GUI2::CItemsDisplay>(u"view.items");
        for (CElement* p : Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr))
            if (p && p->GetName().Equals(u"view.item", true) && p->GetUserData() == nRow)
                return p;
        return nullptr;
    }
    CElement* ShowTagRow(uint32_t nRow)
    {
        return ShowRow([nRow](const CElement* p) { return p->GetUserData() == nRow; });
    }
    static bool Centre(const CElement* pElement, int32_t& x, int32_t& y)
    {
        if (!pElement)
            return false;
        const GUI2::RECT rc = pElement->GetRect();
        x = (rc.left + rc.right) / 2;
        y = (rc.top + rc.bottom) / 2;
        return true;
    }
    bool ClickIn(CElement* pRow, const tstring& sName)
    {
        int32_t x = 0, y = 0;
        return Centre(Test_FindShownIn(pRow, sName), x, y) && m_program.ClickAt(x, y);
    }
    // A finger's double tap at the centre of the element: two taps DOUBLE_TAP_GAP_MS apart on
    // the program's clock. A device that answers at once has answered before the second tap (the
    // program handled the answer); a slow one has not.
    bool DoubleTap(const CElement* pElement, bool bAnswersAtOnce)
    {
        int32_t x = 0, y = 0;
        if (!Centre(pElement, x, y))
            return false;
        m_program.TapAt(x, y);
        if (bAnswersAtOnce)
        {
            if (!m_program.Settle())
                return false;
        }
        else
            m_program.Pump();
        m_program.App().m_nNow += DOUBLE_TAP_GAP_MS;
        m_program.TapAt(x, y);
        return m_program.Settle();
    }
    bool DoubleTap(const tstring& sName, bool bAnswersAtOnce)
    {
        return DoubleTap(m_program.FindVisible(sName), bAnswersAtOnce);
    }
    std::string State(CElement* pElement) { return pElement ? pElement->GetSelectedState().ToUTF8() : "<none>"; }
    size_t Count(const std::string& sPath, const std::string& sKey = std::string(),
                 const std::string& sValue = std::string())
    {
        size_t n = 0;
        for (const DevSim_SRecord& record : m_program.Requests(sPath))
        {
            bool bMatch = sKey.empty();
            for (const DevSim_SQueryItem& item : record.m_items)
                bMatch = bMatch || (item.m_sKey == sKey && item.m_sValue == sValue);
            n += bMatch ? 1 : 0;
        }
        return n;
    }
    // Where the operator is: the location and whether a notification covers it.
    std::string Where()
    {
        GUI2::CAppView& view = m_program.View();
        return std::to_string(view.GetLocationType()) + " " + view.GetLocationName().ToUTF8() +
               (view.IsNotificationVisible() ? " + " + m_program.TextOf(u"notification.text") : std::string());
    }

    Test_CLiveProgram m_program;
};

// ---- A double tap on every button that sends something ----

struct SOrderCase
{
    const char* m_pszName;
    // The device path of the order, which the slow device delays.
    const char* m_pszPath;
    // Brings the program to the button and returns it (null: a failure was added).
    std::function<CElement*(SPress&, const SSize&)> m_open;
    // The orders the device got.
    std::function<size_t(SPress&)> m_count;
};

struct SDoubleTap : SPress
{
    void Run(const SOrderCase& c, const SSize& size, bool bAnswersAtOnce)
    {
        CElement* pButton = c.m_open(*this, size);
        ASSERT_NE(pButton, nullptr);
        if (!bAnswersAtOnce)
        {
            const std::string sFault = std::string("slow:3000@") + c.m_pszPath + "*1";
            ASSERT_TRUE(m_program.SetFault(sFault.c_str()));
        }
        // Where a single press leads: the first tap alone on the device that answers at once.
        int32_t x = 0, y = 0;
        ASSERT_TRUE(Centre(pButton, x, y));
        m_program.TapAt(x, y);
        if (bAnswersAtOnce)
        {
            ASSERT_TRUE(m_program.Settle());
        }
        else
            m_program.Pump();
        const std::string sAfterFirst = Where();
        m_program.App().m_nNow += DOUBLE_TAP_GAP_MS;
        m_program.TapAt(x, y);
        ASSERT_TRUE(m_program.Settle());
        EXPECT_EQ(c.m_count(*this), 1u);
        // The second tap reached nothing the first one uncovered.
        if (bAnswersAtOnce)
        {
            EXPECT_EQ(Where(), sAfterFirst);
        }
    }

    // The device takes three seconds; the operator presses again after the repeat time: a second
    // order, which waits (its button shows it) and follows the first.
    void RunSecondPress(const SOrderCase& c, const SSize& size)
    {
        CElement* pButton = c.m_open(*this, size);
        ASSERT_NE(pButton, nullptr);
        const std::string sFault = std::string("slow:3000@") + c.m_pszPath + "*1";
        ASSERT_TRUE(m_program.SetFault(sFault.c_str()));
        int32_t x = 0, y = 0;
        ASSERT_TRUE(Centre(pButton, x, y));
        m_program.TapAt(x, y);
        m_program.Pump();
        EXPECT_EQ(State(pButton), "pressed");
        m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS;
        m_program.TapAt(x, y);
        m_program.Pump();
        EXPECT_EQ(State(pButton), "pressed");
        ASSERT_TRUE(m_program.Settle());
        EXPECT_EQ(c.m_count(*this), 2u);
        EXPECT_NE(State(pButton), "pressed");
    }
};

const SOrderCase ORDER_CASES[] = {
    {"Command", "/writetags",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOn(RUN1, size))
             return nullptr;
         return Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command");
     },
     [](SPress& t) { return t.Count("/writetags"); }},
    {"TwoStateYes", "/writetags",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOn(RUN2, size) || !t.ClickIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check"))
             return nullptr;
         // The operator reads the question before he answers it.
         t.m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
         return t.m_program.FindVisible(u"notification.yes");
     },
     [](SPress& t) { return t.Count("/writetags"); }},
    {"Acknowledge", "/ackalarms",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOn(ALARMS, size, u"operator", u"op-1234"))
             return nullptr;
         CElement* pRow = t.ShowRow([&t](const CElement* p) {
             GUI2::CAlarmsDisplay* pList = t.m_program.DisplayAround<GUI2::CAlarmsDisplay>(u"view.items");
             const GUI::CAlarms* pAlarms = pList ? pList->GetAlarms() : nullptr;
             return pAlarms && p->GetUserData() < pAlarms->GetItems().size() &&
                    pAlarms->GetItems()[p->GetUserData()]->m_nId == ALARM_GC_FAILURE;
         });
         int32_t x = 0, y = 0;
         if (!SPress::Centre(pRow, x, y) || !t.m_program.ClickAt(x, y))
             return nullptr;
         return t.m_program.FindVisible(u"alarm.acknowledge");
     },
     [](SPress& t) { return t.Count("/ackalarms"); }},
    {"AckAll", "/ackalarms",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOn(ALARMS, size, u"operator", u"op-1234"))
             return nullptr;
         return t.m_program.FindVisible(u"button.ack");
     },
     [](SPress& t) { return t.Count("/ackalarms"); }},
    {"Accept", "/writetags",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnCutOffEdit(size))
             return nullptr;
         t.m_program.Type(u"7.5");
         return t.m_program.FindVisible(u"tag.accept");
     },
     [](SPress& t) { return t.Count("/writetags"); }},
    {"Print", "/print",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOn(REPORTS_DAILY, size, u"operator", u"op-1234"))
             return nullptr;
         GUI2::CItemsDisplay* pList = t.m_program.DisplayAround<GUI2::CItemsDisplay>(u"view.items");
         GUI2::CItemView* pView = pList ? pList->GetItemView() : nullptr;
         CElement* pRow = nullptr;
         int32_t x = 0, y = 0;
         if (!pView || !pView->GetPageEntry(pView->GetCurrentPage(), 0, nullptr, &pRow) ||
             !SPress::Centre(pRow, x, y) || !t.m_program.ClickAt(x, y))
             return nullptr;
         return t.m_program.FindVisible(u"button.print");
     },
     [](SPress& t) { return t.Count("/print"); }},
    {"Login", "/security",
     [](SPress& t, const SSize& size) -> CElement* {
         if (!t.StartOn(u"/", size, nullptr, nullptr))
             return nullptr;
         t.m_program.View().ShowLogin(true, u"");
         if (!t.m_program.Settle())
             return nullptr;
         t.m_program.Type(u"operator");
         if (!t.m_program.Click(u"login.password"))
             return nullptr;
         t.m_program.Type(u"op-1234");
         return t.m_program.FindVisible(u"login.execute");
     },
     [](SPress& t) { return t.Count("/security", "action", "login"); }},
};

// Each order button a test of its own: every case runs whole programs, so one list of them
// all would outlast a busy machine's time limit for one test.
class AppViewOrderPress : public ::testing::TestWithParam<size_t>
{
};

std::string OrderCaseName(const ::testing::TestParamInfo<size_t>& info)
{
    return ORDER_CASES[info.param].m_pszName;
}

TEST_P(AppViewOrderPress, EveryOrderButtonSendsOneOrderPerDoubleTap)
{
    const SOrderCase& c = ORDER_CASES[GetParam()];
    for (const SSize& size : SIZES)
        for (const bool bAnswersAtOnce : {true, false})
        {
            SCOPED_TRACE(std::string(c.m_pszName) + " " + SizeName(size) +
                         (bAnswersAtOnce ? " answering at once" : " answering in 3 s"));
            // Each case in a program of its own.
            SDoubleTap t;
            t.Run(c, size, bAnswersAtOnce);
        }
}

INSTANTIATE_TEST_SUITE_P(Orders, AppViewOrderPress, ::testing::Range<size_t>(0, std::size(ORDER_CASES)),
                         OrderCaseName);

// Those whose first press neither leaves the screen nor is answered before a second one can come.
class AppViewOrderRepress : public AppViewOrderPress
{
};

TEST_P(AppViewOrderRepress, APressAfterTheRepeatTimeWhileTheOrderIsOutFollowsIt)
{
    const SOrderCase& c = ORDER_CASES[GetParam()];
    for (const SSize& size : SIZES)
    {
        SCOPED_TRACE(std::string(c.m_pszName) + " " + SizeName(size));
        SDoubleTap t;
        t.RunSecondPress(c, size);
    }
}

// The cases of ORDER_CASES that stay on their screen with the order out.
std::vector<size_t> StayingOrderCases()
{
    std::vector<size_t> cases;
    for (size_t i = 0; i < std::size(ORDER_CASES); ++i)
    {
        const std::string sName = ORDER_CASES[i].m_pszName;
        if (sName != "TwoStateYes" && sName != "Accept" && sName != "Login")
            cases.push_back(i);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Orders, AppViewOrderRepress, ::testing::ValuesIn(StayingOrderCases()), OrderCaseName);

// ---- The second tap of a press that changed the screen ----

// The edit display goes back to the list after the write; the row that lay under Accept opens
// nothing.
TEST(AppViewPresses, TheSecondTapOnAcceptReachesNoRowBeneath)
{
    for (const SSize& size : SIZES)
    {
        SCOPED_TRACE(SizeName(size));
        SPress t;
        ASSERT_TRUE(t.StartOnCutOffEdit(size));
        const tstring sEdited = t.m_program.View().GetLocationName();
        t.m_program.Type(u"7.5");
        ASSERT_TRUE(t.DoubleTap(u"tag.accept", true));
        EXPECT_EQ(t.Count("/writetags"), 1u);
        EXPECT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
        EXPECT_FALSE(t.m_program.View().IsNotificationVisible());
        // Half a second on, a press at that place is the operator's again.
        t.m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
        ASSERT_TRUE(t.ClickIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.button"));
        EXPECT_EQ(t.m_program.View().GetLocationName(), sEdited);
    }
}

// Ack All goes away once the count says nothing is left to acknowledge, and the pager's buttons
// close up into its place; on a device that answers at once that happens before the second tap
// of a double tap (a finger's, not at the button's centre), which must not page the list.
TEST(AppViewPresses, TheSecondTapOnAckAllReachesNoPagerButtonBeneath)
{
    for (const SSize& size : SIZES)
    {
        SCOPED_TRACE(SizeName(size));
        SPress t;
        ASSERT_TRUE(t.StartOn(ALARMS, size, u"operator", u"op-1234"));
        const tstring sRange = t.m_program.View().GetRangeText();
        const CElement* pAck = t.m_program.FindVisible(u"button.ack");
        ASSERT_NE(pAck, nullptr);
        const GUI2::RECT rcAck = pAck->GetRect();
        const int32_t x = rcAck.left + (rcAck.right - rcAck.left) / 4, y = (rcAck.top + rcAck.bottom) / 2;
        t.m_program.TapAt(x, y);
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_EQ(t.m_program.FindVisible(u"button.ack"), nullptr) << "nothing left to acknowledge";
        const CElement* pNext = t.m_program.FindVisible(u"page.next");
        ASSERT_NE(pNext, nullptr);
        const GUI2::RECT rcNext = pNext->GetRect();
        ASSERT_TRUE(x >= rcNext.left && x < rcNext.right && y >= rcNext.top && y < rcNext.bottom)
            << "the pager's button took the place the finger is on";
        t.m_program.App().m_nNow += DOUBLE_TAP_GAP_MS;
        t.m_program.TapAt(x, y);
        ASSERT_TRUE(t.m_program.Settle());
        EXPECT_EQ(t.Count("/ackalarms"), 1u);
        EXPECT_EQ(t.m_program.View().GetRangeText().ToUTF8(), sRange.ToUTF8());
        // Half a second on, a press there is the operator's again.
        t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS;
        t.m_program.TapAt(x, y);
        ASSERT_TRUE(t.m_program.Settle());
        EXPECT_NE(t.m_program.View().GetRangeText().ToUTF8(), sRange.ToUTF8());
    }
}

// Yes closes the question and writes; the second tap lands on the row that was beneath it and
// opens neither its box nor its edit display.
TEST(AppViewPresses, TheSecondTapOnYesReachesNoRowBeneath)
{
    for (const SSize& size : SIZES)
        for (const char16_t* pszAnswer : {u"notification.yes", u"notification.no"})
        {
            SCOPED_TRACE(SizeName(size) + " " + tstring(pszAnswer).ToUTF8());
            SPress t;
            ASSERT_TRUE(t.StartOn(RUN1, size));
            ASSERT_TRUE(t.ClickIn(t.ShowTagRow(ROW_VALVE), u"view.item.tag.check"));
            ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
            t.m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
            CElement* pAnswer = t.m_program.FindVisible(pszAnswer);
            ASSERT_NE(pAnswer, nullptr);
            // The valve is on: yes (switch on) is the refused answer; its tap does nothing at all.
            const bool bRefused = t.State(pAnswer) == "disabled";
            const std::string sLocation = t.m_program.View().GetLocationName().ToUTF8();
            ASSERT_TRUE(t.DoubleTap(pAnswer, true));
            EXPECT_EQ(t.Count("/writetags"), bRefused ? 0u : 1u);
            EXPECT_EQ(t.m_program.View().IsNotificationVisible(), bRefused);
            EXPECT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
            EXPECT_EQ(t.m_program.View().GetLocationName().ToUTF8(), sLocation);
            if (bRefused)
                continue;
            // Elsewhere the new screen is the operator's at once: the bar's Up leaves the page.
            ASSERT_TRUE(t.m_program.Tap(u"up"));
            ASSERT_TRUE(t.m_program.Settle());
            EXPECT_NE(t.m_program.View().GetLocationName().ToUTF8(), sLocation);
        }
}

// ---- An order for another item while one is out ----

// The device takes three seconds: a command, then at once the valve's check box and the answer
// to its question. The valve's order waits behind the command's, its check box shows that it
// waits, and both reach the device in the order given.
TEST(AppViewPresses, AnOrderWhileAnotherIsOutWaitsAndFollowsInOrder)
{
    for (const SSize& size : SIZES)
    {
        SCOPED_TRACE(SizeName(size));
        SPress t;
        ASSERT_TRUE(t.StartOn(RUN1, size));
        ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
        ASSERT_TRUE(t.m_program.SetFault("slow:3000@/writetags*1"));
        int32_t x = 0, y = 0;
        ASSERT_TRUE(SPress::Centre(Test_FindShownIn(t.RowOnPage(ROW_PROVE), u"view.item.tag.command"), x, y));
        t.m_program.TapAt(x, y);
        t.m_program.Pump();
        EXPECT_EQ(t.State(Test_FindShownIn(t.RowOnPage(ROW_PROVE), u"view.item.tag.command")), "pressed");
        t.m_program.App().m_nNow += 300;
        if (!t.RowOnPage(ROW_VALVE))
        {
            // The operator pages back to the valve (paging is no order).
            ASSERT_TRUE(t.m_program.Tap(u"page.previous"));
            t.m_program.Pump();
            t.m_program.App().m_nNow += 300;
        }
        ASSERT_TRUE(SPress::Centre(Test_FindShownIn(t.RowOnPage(ROW_VALVE), u"view.item.tag.check"), x, y));
        t.m_program.TapAt(x, y);
        t.m_program.Pump();
        ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
        t.m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
        // The valve is on: "no" switches it off.
        ASSERT_TRUE(t.m_program.Tap(u"notification.no"));
        t.m_program.Pump();
        EXPECT_FALSE(t.m_program.View().IsNotificationVisible());
        EXPECT_EQ(t.State(Test_FindShownIn(t.RowOnPage(ROW_VALVE), u"view.item.tag.check")), "on_disabled");
        ASSERT_TRUE(t.m_program.Settle());
        const std::vector<DevSim_SRecord> writes = t.m_program.Requests("/writetags");
        ASSERT_EQ(writes.size(), 2u);
        auto valueOf = [](const DevSim_SRecord& record, const char* pszKey) {
            for (const DevSim_SQueryItem& item : record.m_items)
                if (item.m_sKey == pszKey)
                    return item.m_sValue;
            return std::string("<absent>");
        };
        EXPECT_EQ(valueOf(writes[0], "tag111"), "1");
        EXPECT_EQ(valueOf(writes[1], "tag106"), "0");
        // Answered, the check box is the operator's again.
        EXPECT_NE(t.State(Test_FindShownIn(t.RowOnPage(ROW_VALVE), u"view.item.tag.check")), "on_disabled");
    }
}

// ---- Timed from the press itself ----

// Every rule that makes two taps one press is timed by when each press happened, not by when the
// program got to it: on a slow panel the second tap waits while the work of the first one (its
// order, the answer, the new screen and its frame) goes on, and comes late. Here the program is
// busy that long past each later tap: it gets it then, with the age it waited.

// A finger's tap: the finger lifts this long after it came down.
constexpr uint32_t TAP_HOLD_MS = 60;
const uint32_t GAPS_MS[] = {100, 250, 400, 480};
const uint32_t WORKS_MS[] = {0, 200};
const SSize PANELS[] = {{480, 800}, {800, 480}, {1024, 600}};
// A slow device: its answer comes after the second tap (a test that waits on a busy machine
// only makes it the quick device's case, whose expectations it meets as well).
const char* const SLOW_FAULT = "slow:700@";

struct STiming
{
    uint32_t m_nGapMs;
    uint32_t m_nWorkMs;
};

std::vector<STiming> Timings(const uint32_t* pGaps, size_t nGaps)
{
    std::vector<STiming> timings;
    for (size_t i = 0; i < nGaps; ++i)
        for (const uint32_t nWork : WORKS_MS)
            timings.push_back({pGaps[i], nWork});
    return timings;
}

std::string TimingName(const STiming& timing)
{
    return std::to_string(timing.m_nGapMs) + " ms apart, work " + std::to_string(timing.m_nWorkMs) + " ms";
}

// A program that may already run, for the next case of a table.
struct STimedPress : SPress
{
    bool m_bStarted = false;
    size_t m_nCases = 0;

    bool StartOnce(const char16_t* pszPath, const SSize& size, const char16_t* pszUser = u"admin",
                   const char16_t* pszPassword = u"Ädmin#&+%")
    {
        if (!m_bStarted)
        {
            m_bStarted = StartOn(pszPath, size, pszUser, pszPassword);
            return m_bStarted;
        }
        // Whatever the case before left open is closed, as the operator would.
        if (m_program.View().IsNotificationVisible() && !m_program.Click(u"notification.close") &&
            !m_program.Click(u"notification.cancel"))
            return false;
        return m_program.GoToPath(pszPath);
    }

    // Taps at the point at these times from now (the first at once), each settled before the
    // next comes (with a quick device: its answer is in) or only pumped (the device is slow);
    // then everything settles. Each tap after the first comes nWorkMs late: the program was
    // busy with the work of the one before. Where the operator was after the first tap alone
    // goes to psAfterFirst (may be null).
    bool TapSeries(int32_t x, int32_t y, const std::vector<uint32_t>& offsets, uint32_t nWorkMs, bool bAnswersAtOnce,
                   std::string* psAfterFirst)
    {
        std::atomic<uint32_t>& nNow = m_program.App().m_nNow;
        const uint32_t nStart = nNow;
        bool bOk = true;
        for (size_t i = 0; i < offsets.size() && bOk; ++i)
        {
            const uint32_t nTime = nStart + offsets[i];
            // Signed difference: the clock wraps.
            if (i > 0 && static_cast<int32_t>(nTime + nWorkMs - nNow) > 0)
                nNow = nTime + nWorkMs;
            m_program.TapAtTime(x, y, nTime, TAP_HOLD_MS);
            if (bAnswersAtOnce)
                bOk = m_program.Settle();
            else
                m_program.Pump();
            if (i == 0 && psAfterFirst)
                *psAfterFirst = Where();
        }
        bOk = bOk && m_program.Settle();
        // The operator looks at the result before the next case.
        m_program.App().m_nNow += 2 * GUI2::GUI2_PRESS_REPEAT_MS;
        return bOk;
    }
};

struct STimedCase
{
    const char* m_pszName;
    // The device path of the order (what the slow device delays, and what is counted).
    const char* m_pszPath;
    // Brings the program (maybe still unstarted) to the control and returns it; null: a failure
    // was added.
    std::function<CElement*(STimedPress&, const SSize&)> m_open;
    // Where the taps land: the control's centre when not given.
    std::function<bool(STimedPress&, CElement*, int32_t&, int32_t&)> m_place;
    // The orders the device got.
    std::function<size_t(SPress&)> m_count;
    // The orders one press gives.
    size_t m_nOrders;
    // The cases one program runs (the device's data let it repeat the press that many times).
    size_t m_nPerProgram;
    // Only with the device that answers at once (a slow device changes nothing for it).
    bool m_bQuickOnly;
};

// The alarms a row of the alarm list can still acknowledge, in the order the cases take them.
const int ACKABLE_ALARMS[] = {ALARM_GC_FAILURE, 8, 4, 17, 6};

CElement* OpenValveQuestion(STimedPress& t, const SSize& size)
{
    if (!t.StartOnce(RUN1, size) || !t.ClickIn(t.ShowTagRow(ROW_VALVE), u"view.item.tag.check") ||
        !t.m_program.View().IsNotificationVisible())
        return nullptr;
    // The operator reads the question before he answers it.
    t.m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
    return t.m_program.FindVisible(u"notification.cancel");
}

const STimedCase TIMED_CASES[] = {
    {"Command", "/writetags",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(RUN1, size))
             return nullptr;
         return Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command");
     },
     nullptr, [](SPress& t) { return t.Count("/writetags"); }, 1, 8, false},
    {"QuestionAnswer", "/writetags",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(RUN2, size) || !t.ClickIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check"))
             return nullptr;
         t.m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
         // The answer that switches: the other one is refused.
         CElement* pYes = t.m_program.FindVisible(u"notification.yes");
         return t.State(pYes) == "disabled" ? t.m_program.FindVisible(u"notification.no") : pYes;
     },
     nullptr, [](SPress& t) { return t.Count("/writetags"); }, 1, 8, false},
    {"Acknowledge", "/ackalarms",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(ALARMS, size, u"operator", u"op-1234"))
             return nullptr;
         GUI2::CAlarmsDisplay* pList = t.m_program.DisplayAround<GUI2::CAlarmsDisplay>(u"view.items");
         const GUI::CAlarms* pAlarms = pList ? pList->GetAlarms() : nullptr;
         if (!pAlarms)
             return nullptr;
         int nWanted = -1;
         for (const int nId : ACKABLE_ALARMS)
             for (const GUI::CAlarm* pAlarm : pAlarms->GetItems())
                 if (nWanted < 0 && pAlarm->m_nId == nId && !(pAlarm->m_nState & GUI2::GUI2_ALARM_STATE_ACKED))
                     nWanted = nId;
         CElement* pRow = t.ShowRow([&t, nWanted](const CElement* p) {
             GUI2::CAlarmsDisplay* pShown = t.m_program.DisplayAround<GUI2::CAlarmsDisplay>(u"view.items");
             const GUI::CAlarms* pShownAlarms = pShown ? pShown->GetAlarms() : nullptr;
             return pShownAlarms && p->GetUserData() < pShownAlarms->GetItems().size() &&
                    pShownAlarms->GetItems()[p->GetUserData()]->m_nId == nWanted;
         });
         int32_t x = 0, y = 0;
         if (!SPress::Centre(pRow, x, y) || !t.m_program.ClickAt(x, y))
             return nullptr;
         return t.m_program.FindVisible(u"alarm.acknowledge");
     },
     nullptr, [](SPress& t) { return t.Count("/ackalarms"); }, 1, 4, false},
    {"AckAll", "/ackalarms",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(ALARMS, size, u"operator", u"op-1234"))
             return nullptr;
         return t.m_program.FindVisible(u"button.ack");
     },
     nullptr, [](SPress& t) { return t.Count("/ackalarms"); }, 1, 1, false},
    {"Accept", "/writetags",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(RUN1, size) || !t.ClickIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.button") ||
             t.m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_TAGEDIT)
             return nullptr;
         t.m_program.Type(u"7.5");
         return t.m_program.FindVisible(u"tag.accept");
     },
     nullptr, [](SPress& t) { return t.Count("/writetags"); }, 1, 8, false},
    {"Print", "/print",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(REPORTS_DAILY, size, u"operator", u"op-1234"))
             return nullptr;
         GUI2::CItemsDisplay* pList = t.m_program.DisplayAround<GUI2::CItemsDisplay>(u"view.items");
         GUI2::CItemView* pView = pList ? pList->GetItemView() : nullptr;
         CElement* pRow = nullptr;
         int32_t x = 0, y = 0;
         if (!pView || !pView->GetPageEntry(pView->GetCurrentPage(), 0, nullptr, &pRow) ||
             !SPress::Centre(pRow, x, y) || !t.m_program.ClickAt(x, y))
             return nullptr;
         return t.m_program.FindVisible(u"button.print");
     },
     nullptr, [](SPress& t) { return t.Count("/print"); }, 1, 8, false},
    {"Login", "/security",
     [](STimedPress& t, const SSize& size) -> CElement* {
         if (!t.StartOnce(u"/", size, nullptr, nullptr))
             return nullptr;
         t.m_program.View().ShowLogin(true, u"");
         if (!t.m_program.Settle())
             return nullptr;
         t.m_program.Type(u"operator");
         if (!t.m_program.Click(u"login.password"))
             return nullptr;
         t.m_program.Type(u"op-1234");
         return t.m_program.FindVisible(u"login.execute");
     },
     nullptr, [](SPress& t) { return t.Count("/security", "action", "login"); }, 1, 1, false},
    // Cancel closes the question; beneath it lie the rows of the tag list.
    {"QuestionCancel", "/writetags", OpenValveQuestion, nullptr,
     [](SPress& t) { return t.Count("/writetags"); }, 0, 8, true},
    // A tap beside the question's box closes it; beneath lies a row's button (a command that
    // writes at the press, where the page shows one).
    {"QuestionOutside", "/writetags", OpenValveQuestion,
     [](STimedPress& t, CElement*, int32_t& x, int32_t& y) {
         CElement* pFrame = t.m_program.FindVisible(u"notification.frame");
         GUI2::CItemsDisplay* pList = t.m_program.DisplayAround<GUI2::CItemsDisplay>(u"view.items");
         if (!pFrame || !pList)
             return false;
         const GUI2::RECT rcFrame = pFrame->GetRect();
         for (const char16_t* pszButton : {u"view.item.tag.command", u"view.item.tag.check", u"view.item.button"})
             for (CElement* pRow : Test_PageElements(pList->GetItemView()))
                 if (SPress::Centre(Test_FindShownIn(pRow, pszButton), x, y) &&
                     (x < rcFrame.left || x >= rcFrame.right || y < rcFrame.top || y >= rcFrame.bottom))
                     return true;
         return false;
     },
     [](SPress& t) { return t.Count("/writetags"); }, 0, 8, true},
};

// One press of a double tap, however the taps are timed: the device gets one order (none from a
// question's Cancel or a tap beside it), and the second tap opens nothing of what the first
// one uncovered, on a quick panel and on a slow one, with a device that answers at once or only
// after the second tap.
class AppViewTimedPress : public ::testing::TestWithParam<size_t>
{
protected:
    static void RunCase(const STimedCase& c, const SSize& size, bool bAnswersAtOnce)
    {
        const std::vector<STiming> timings = Timings(GAPS_MS, std::size(GAPS_MS));
        std::unique_ptr<STimedPress> pProgram;
        for (const STiming& timing : timings)
        {
            SCOPED_TRACE(std::string(c.m_pszName) + " " + SizeName(size) + " " + TimingName(timing) +
                         (bAnswersAtOnce ? ", answering at once" : ", answering after the second tap"));
            if (!pProgram || pProgram->m_nCases == c.m_nPerProgram)
                pProgram = std::make_unique<STimedPress>();
            STimedPress& t = *pProgram;
            ++t.m_nCases;
            CElement* pControl = c.m_open(t, size);
            ASSERT_NE(pControl, nullptr);
            int32_t x = 0, y = 0;
            ASSERT_TRUE(c.m_place ? c.m_place(t, pControl, x, y) : SPress::Centre(pControl, x, y));
            if (!bAnswersAtOnce)
            {
                const std::string sFault = std::string(SLOW_FAULT) + c.m_pszPath + "*1";
                ASSERT_TRUE(t.m_program.SetFault(sFault.c_str()));
            }
            const size_t nBefore = c.m_count(t);
            std::string sAfterFirst;
            ASSERT_TRUE(t.TapSeries(x, y, {0, timing.m_nGapMs}, timing.m_nWorkMs, bAnswersAtOnce, &sAfterFirst));
            EXPECT_EQ(c.m_count(t) - nBefore, c.m_nOrders);
            if (bAnswersAtOnce)
            {
                EXPECT_EQ(Where(t), sAfterFirst);
            }
        }
    }
    static std::string Where(STimedPress& t) { return t.Where(); }
};

std::string TimedCaseName(const ::testing::TestParamInfo<size_t>& info) { return TIMED_CASES[info.param].m_pszName; }

TEST_P(AppViewTimedPress, TwoTapsUpTo480MsApartAreOnePressWhateverThePanelsWork)
{
    const STimedCase& c = TIMED_CASES[GetParam()];
    for (const SSize& size : PANELS)
        RunCase(c, size, true);
    // What lies beneath plays no part while the device has not answered: one panel.
    if (!c.m_bQuickOnly)
        RunCase(c, PANELS[0], false);
}

INSTANTIATE_TEST_SUITE_P(Timed, AppViewTimedPress, ::testing::Range<size_t>(0, std::size(TIMED_CASES)),
                         TimedCaseName);

// Three taps 160 ms apart on Accept: the third comes 320 ms after the first, still the same
// press, though the second one was held back and the screen changed before either came.
TEST(AppViewPresses, ATripleTapOnAcceptWritesOnceAndOpensNothingBeneath)
{
    const STimedCase& accept = TIMED_CASES[4];
    ASSERT_EQ(std::string(accept.m_pszName), "Accept");
    for (const SSize& size : PANELS)
    {
        STimedPress t;
        for (const uint32_t nWork : WORKS_MS)
        {
            SCOPED_TRACE(SizeName(size) + ", work " + std::to_string(nWork) + " ms");
            CElement* pAccept = accept.m_open(t, size);
            ASSERT_NE(pAccept, nullptr);
            int32_t x = 0, y = 0;
            ASSERT_TRUE(SPress::Centre(pAccept, x, y));
            const size_t nBefore = t.Count("/writetags");
            std::string sAfterFirst;
            ASSERT_TRUE(t.TapSeries(x, y, {0, 160, 320}, nWork, true, &sAfterFirst));
            EXPECT_EQ(t.Count("/writetags") - nBefore, 1u);
            EXPECT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
            EXPECT_EQ(t.Where(), sAfterFirst);
        }
    }
}

// A folder's entries are made anew for the folder it opens: the entry the second tap lands on is
// another one ("Meter run 1" where "Process" was), so it opens nothing.
TEST(AppViewPresses, AnEntryMadeAnewInThePlaceOfThePressedOneIsNoControlStillThere)
{
    const uint32_t gaps[] = {100, 400};
    const std::vector<STiming> timings = Timings(gaps, std::size(gaps));
    for (const SSize& size : PANELS)
    {
        STimedPress t;
        for (const STiming& timing : timings)
        {
            SCOPED_TRACE(SizeName(size) + " " + TimingName(timing));
            ASSERT_TRUE(t.StartOnce(u"/", size));
            // The station's first entry: "Process" (page 10), whose first entry takes its place.
            CElement* pProcess = t.RowOnPage(0);
            ASSERT_EQ(t.m_program.TextOf(u"view.item.text"), "Process");
            int32_t x = 0, y = 0;
            ASSERT_TRUE(SPress::Centre(pProcess, x, y));
            std::string sAfterFirst;
            ASSERT_TRUE(t.TapSeries(x, y, {0, timing.m_nGapMs}, timing.m_nWorkMs, true, &sAfterFirst));
            EXPECT_EQ(sAfterFirst, std::to_string(GUI2::GUI2_DISPLAY_FOLDER) + " 10");
            EXPECT_EQ(t.Where(), sAfterFirst);
        }
    }
}

// ---- A pager takes every press ----

// Paging shows the same list anew, but the pager's buttons stay where they are: a press on the
// one just pressed uncovers nothing and is no order, so three taps move three pages, however
// quick and however slow the panel.
TEST(AppViewPresses, APagerTakesEveryPress)
{
    const uint32_t gaps[] = {150, 300};
    const std::vector<STiming> timings = Timings(gaps, std::size(gaps));
    for (const SSize& size : PANELS)
    {
        STimedPress t;
        ASSERT_TRUE(t.StartOn(u"/40/41/", size));
        for (const STiming& timing : timings)
        {
            SCOPED_TRACE(SizeName(size) + " " + TimingName(timing));
            // "4 of 240": the page shown first.
            auto page = [&t]() { return std::atoi(t.m_program.View().GetRangeText().ToUTF8().c_str()); };
            ASSERT_GT(page(), 0) << t.m_program.View().GetRangeText().ToUTF8();
            for (const char16_t* pszButton : {u"page.next", u"page.previous"})
            {
                const int nBefore = page();
                int32_t x = 0, y = 0;
                ASSERT_TRUE(SPress::Centre(t.m_program.FindVisible(pszButton), x, y));
                ASSERT_TRUE(t.TapSeries(x, y, {0, timing.m_nGapMs, 2 * timing.m_nGapMs}, timing.m_nWorkMs, true,
                                        nullptr));
                EXPECT_EQ(page(), tstring(pszButton) == u"page.next" ? nBefore + 3 : nBefore - 3)
                    << tstring(pszButton).ToUTF8();
            }
        }
    }
}

// ---- Keys type every tap ----

TEST(AppViewPresses, KeysOfTheKeyboardTypeEveryTapOfADoubleTap)
{
    for (const SSize& size : SIZES)
    {
        SCOPED_TRACE(SizeName(size));
        SPress t;
        ASSERT_TRUE(t.StartOnCutOffEdit(size));
        CElement* pKeyboard = t.m_program.FindVisible(u"keyboard");
        ASSERT_NE(pKeyboard, nullptr);
        CElement* pSeven = nullptr;
        for (Core_POSITION pos = pKeyboard->FindAllByName(u"key"); pos && !pSeven;)
            if (CElement* pKey = pKeyboard->NextFound(pos); pKey->IsShown() && pKey->GetText().ToUTF8() == "7")
                pSeven = pKey;
        ASSERT_NE(pSeven, nullptr);
        ASSERT_TRUE(t.DoubleTap(pSeven, true));
        EXPECT_EQ(t.m_program.ValueOf(u"tag.value.new"), "77");
    }
}

} // namespace
