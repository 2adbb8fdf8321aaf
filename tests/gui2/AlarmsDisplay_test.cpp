// The alarms and alarm edit displays in the whole program against the simulator: the state
// words, the requests and what their answers (good, unchanged, failed, refused) show, the
// acknowledge button that follows the dashboard and the rights, acknowledging all and one, and
// the pictures of both displays in both layouts.
//
// The simulator's alarm page (/20/) lists its 22 alarms newest first; its dashboard counts
// 3 active and 4 unacknowledged (alarms 1, 3, 4 and 8). "operator" may acknowledge (level 1);
// a program without user may not.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "gui/model/Navigation.h"
#include "gui2/AlarmEditDisplay.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/UpdateRegion.h"

namespace
{

using GUI2::CAlarmEditDisplay;
using GUI2::CAlarmsDisplay;
using GUI2::CElement;

// The simulator's alarm page, newest first, stamped "dd/mm/yyyy hh:mm:ss".
constexpr int ALARM_HIGH_FLOW = 1;     // inactive, unacknowledged, with a description
constexpr int ALARM_PROVER_VALVE = 4;  // inactive, unacknowledged, no description
constexpr int ALARM_LOW_PRESSURE = 2;  // active, acknowledged
constexpr int ALARM_GAS_DETECTOR = 22; // disabled, unacknowledged

// ---- Pure functions ----

struct SStateWord
{
    // A state word paired with the name GetStateName is expected to give for it.
    int32_t m_nState;
    const char* m_pszWord;
};

// The cases show the order of the rules. Bit 0x10 wins over everything, so 0x13 and 0x15 are
// "disabled". Bit 0x04 comes next, so 0x05 and 0x07 are "suppressed". Otherwise bit 0x01 (active)
// and bit 0x02 (acknowledged) pick the name. Bit 0x08 has no effect: 0x08 gives "inactive_unacked"
// and 0x0B gives "active_acked".
TEST(AlarmStateWord, FirstRuleThatAppliesNamesTheState)
{
    const SStateWord cases[] = {
        {0x13, "disabled"},         {0x10, "disabled"},         {0x15, "disabled"},
        {0x05, "suppressed"},       {0x04, "suppressed"},       {0x07, "suppressed"},
        {0x03, "active_acked"},     {0x01, "active_unacked"},   {0x02, "inactive_acked"},
        {0x00, "inactive_unacked"}, {0x08, "inactive_unacked"}, {0x0B, "active_acked"},
    };
    for (const SStateWord& c : cases)
        EXPECT_EQ(tstring(CAlarmsDisplay::GetStateName(c.m_nState)).ToUTF8(), c.m_pszWord) << c.m_nState;
}

TEST(AlarmEditLocationName, CarriesTheIdAndTheFormat)
{
    // The id and the format are joined with '&', and the '&' is left out when the format is empty.
    // A '&' inside the format is kept as it is, which the "-2&a&b" parse case below reads back
    // whole.
    EXPECT_EQ(CAlarmEditDisplay::MakeLocationName(17, u"dd/mm/yy hh:mm:ss").ToUTF8(), "17&dd/mm/yy hh:mm:ss");
    EXPECT_EQ(CAlarmEditDisplay::MakeLocationName(17, u"").ToUTF8(), "17");
    EXPECT_EQ(CAlarmEditDisplay::MakeLocationName(-2, u"a&b").ToUTF8(), "-2&a&b");

    struct SCase
    {
        const char16_t* m_pszName;
        bool m_bValid;
        int32_t m_nId;
        const char* m_pszFormat;
    };
    // The id must be the whole text before the first '&', optionally signed. Anything after that
    // '&', even another '&', is the format. An empty id, a leading non-digit or trailing text
    // after the digits is refused. "17&" is accepted with an empty format.
    const SCase cases[] = {
        {u"17&dd/mm/yy hh:mm:ss", true, 17, "dd/mm/yy hh:mm:ss"},
        {u"17", true, 17, ""},
        {u"17&", true, 17, ""},
        {u"-2&a&b", true, -2, "a&b"},
        {u"", false, 0, ""},
        {u"&yy", false, 0, ""},
        {u"x17&yy", false, 0, ""},
        {u"17x", false, 0, ""},
    };
    for (const SCase& c : cases)
    {
        // Preset with 99 and "kept", so the refused cases prove that a failed parse leaves the
        // location untouched.
        GUI2::SAlarmEditLocation location;
        location.m_nId = 99;
        location.m_sDateTimeFormat = u"kept";
        ASSERT_EQ(CAlarmEditDisplay::ParseLocationName(c.m_pszName, location), c.m_bValid)
            << tstring(c.m_pszName).ToUTF8();
        if (c.m_bValid)
        {
            EXPECT_EQ(location.m_nId, c.m_nId);
            EXPECT_EQ(location.m_sDateTimeFormat.ToUTF8(), c.m_pszFormat);
        }
        else
        {
            EXPECT_EQ(location.m_nId, 99);
            EXPECT_EQ(location.m_sDateTimeFormat.ToUTF8(), "kept");
        }
    }
}

// ---- The program ----

class AlarmsDisplayTest : public ::testing::Test
{
protected:
    // Starts at the size, with a user when given, on the alarm page.
    bool StartOn(const char16_t* pszUser = nullptr, const char16_t* pszPassword = nullptr,
                 int32_t nWidth = 480, int32_t nHeight = 800)
    {
        // Null user and password start the program without a user, which has no right to
        // acknowledge.
        m_program.SetUser(pszUser, pszPassword);
        // Opens the simulator's alarm page, portrait 480 by 800 unless other sizes are given.
        return m_program.StartOn(ALARMS, nWidth, nHeight);
    }
    bool StartAsOperator(int32_t nWidth = 480, int32_t nHeight = 800)
    {
        return StartOn(u"operator", u"op-1234", nWidth, nHeight);
    }

    // Each display is found through an element it contains: the item view for the list, the
    // acknowledge button for the edit display. Each gives null when that display is not shown.
    CAlarmsDisplay* List() { return m_program.DisplayAround<CAlarmsDisplay>(u"view.items"); }
    CAlarmEditDisplay* Edit() { return m_program.DisplayAround<CAlarmEditDisplay>(u"alarm.acknowledge"); }

    // The item elements of the current page, in order.
    std::vector<CElement*> PageRows()
    {
        CAlarmsDisplay* pDisplay = List();
        // The elements of the item view's current page, in order; a missing list gives no item
        // view.
        return Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr);
    }
    // The held alarm shown in a row.
    const GUI::CAlarm* RowAlarm(const CElement* pRow)
    {
        CAlarmsDisplay* pDisplay = List();
        if (!pRow || !pDisplay || !pDisplay->GetAlarms())
            return nullptr;
        const auto& alarms = pDisplay->GetAlarms()->GetItems();
        // A row's user data is its alarm's index in the held list. An index outside the list gives
        // null rather than an alarm.
        return pRow->GetUserData() < alarms.size() ? alarms[pRow->GetUserData()] : nullptr;
    }
    // The row of the alarm, paging forward until it is shown; null when none.
    CElement* ShowRowOf(int nId)
    {
        // Searches the current page, then presses "page.next" and searches again, for at most 12
        // pages. The limit only ends the search for an id that never shows up.
        for (int nPage = 0; nPage < 12; ++nPage)
        {
            for (CElement* p : PageRows())
                if (const GUI::CAlarm* pAlarm = RowAlarm(p); pAlarm && pAlarm->m_nId == nId)
                    return p;
            CElement* pNext = m_program.FindVisible(u"page.next");
            // The last page is reached when there is no next button, when it is drawn disabled, or
            // when the click fails.
            if (!pNext || pNext->GetSelectedState().Equals(u"disabled", true) ||
                !m_program.Click(u"page.next"))
                return nullptr;
        }
        return nullptr;
    }
    bool PressRow(const CElement* pRow)
    {
        if (!pRow)
            return false;
        // Presses the centre of the row's rectangle, so the press goes through hit testing as a
        // touch would.
        const GUI2::RECT rc = pRow->GetRect();
        return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    // Opens the alarm from the list as the operator does.
    bool OpenAlarm(int nId)
    {
        // Opening counts only when the press lands and the view, once settled, is the alarm edit
        // display.
        return PressRow(ShowRowOf(nId)) && m_program.Settle() &&
               m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_ALARMEDIT;
    }
    std::string Text(const CElement* pTop, const char16_t* pszName)
    {
        const CElement* p = pTop ? const_cast<CElement*>(pTop)->FindByName(pszName) : nullptr;
        return p ? p->GetText().ToUTF8() : std::string("<none>");
    }
    std::string State(const char16_t* pszName)
    {
        CElement* p = m_program.FindVisible(pszName);
        return p ? p->GetSelectedState().ToUTF8() : std::string("<none>");
    }
    std::string AlarmState(int nId)
    {
        // Looks in the held list rather than in the rows, so it works for alarms on any page. It
        // tells "no list" apart from "not in the list".
        CAlarmsDisplay* pDisplay = List();
        if (!pDisplay || !pDisplay->GetAlarms())
            return "<no list>";
        for (const GUI::CAlarm* pAlarm : pDisplay->GetAlarms()->GetItems())
            if (pAlarm->m_nId == nId)
                return tstring(CAlarmsDisplay::GetStateName(pAlarm->m_nState)).ToUTF8();
        return "<absent>";
    }
    // Counts every acknowledge request the simulator recorded, from Ack All and from single alarms
    // alike.
    size_t Acks() { return m_program.Requests("/ackalarms").size(); }
    // A press that reaches the handler even though the button looks disabled (a look drawn
    // before the rights changed).
    bool ForcePress(const char16_t* pszName)
    {
        // Sets the button's own state, named after the element, to "normal" and selects it. The
        // click then reaches the display's handler although the button was drawn disabled, so the
        // handler's own rights check is what is tested.
        CElement* p = m_program.FindVisible(pszName);
        if (!p)
            return false;
        p->SetStateByName(pszName, u"normal", false);
        p->SetStateSelection(u"normal");
        return m_program.Click(pszName);
    }

    Test_CLiveProgram m_program;
};

// ---- Requests and answers ----

TEST_F(AlarmsDisplayTest, FirstRequestNamesThePageAndLaterOnesTheCacheId)
{
    ASSERT_TRUE(StartOn());
    CAlarmsDisplay* pDisplay = List();
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_EQ(m_program.Requests("/alarms").size(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "fields"), "131333");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "filter"), "");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "sortorder"), "timedesc");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "datetimeformat"), "dd/mm/yyyy hh:mm:ss");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "language"), "1");
    // "<absent>" means the first request carries no cacheid parameter at all.
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "cacheid"), "<absent>");
    ASSERT_NE(pDisplay->GetAlarms(), nullptr);
    EXPECT_EQ(pDisplay->GetAlarms()->GetItems().size(), 22u);
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);

    // Newest first: "Power supply redundancy lost" came 10 minutes ago.
    const std::vector<CElement*> rows = PageRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(Text(rows[0], u"view.item.alarm.text"), "Power supply redundancy lost");
    EXPECT_EQ(rows[0]->FindByName(u"view.item.alarm.state")->GetSelectedState().ToUTF8(), "active_unacked");
    EXPECT_EQ(Text(rows[0], u"view.item.date.text"), "15/06/2026");
    EXPECT_EQ(Text(rows[0], u"view.item.time.text"), "09:20:00");
    EXPECT_EQ(rows[0]->FindByName(u"view.item.datetime")->GetSelectedState().ToUTF8(), "datetime");
    for (CElement* pRow : rows)
        EXPECT_EQ(pRow->FindByName(u"view.item.alarm.state")->GetSelectedState().ToUTF8(),
                  tstring(CAlarmsDisplay::GetStateName(RowAlarm(pRow)->m_nState)).ToUTF8());
    // More than one page.
    EXPECT_EQ(State(u"page.next"), "normal");

    // After four ticks the list asks again, now with the cache id from the first answer.
    ASSERT_TRUE(m_program.Tick(4));
    ASSERT_EQ(m_program.Requests("/alarms").size(), 2u);
    EXPECT_NE(m_program.LastQueryValue("/alarms", "cacheid"), "<absent>");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "fields"), "131333");
}

TEST_F(AlarmsDisplayTest, AnAnswerWithTheHeldCacheIdRepaintsNothing)
{
    ASSERT_TRUE(StartOn());
    CAlarmsDisplay* pDisplay = List();
    ASSERT_NE(pDisplay, nullptr);
    const GUI::CAlarms* pHeld = pDisplay->GetAlarms();
    ASSERT_NE(pHeld, nullptr);
    const std::vector<CElement*> rows = PageRows();
    // Taking the dirty region empties it, so only what is repainted from here on is checked below.
    GUI2::CUpdateRegion region;
    m_program.View().TakeDirtyRegion(region);
    const size_t nBefore = m_program.Requests("/alarms").size();
    // Eight ticks bring two more polls, whose answers carry the held cache id.
    ASSERT_TRUE(m_program.Tick(8));
    ASSERT_EQ(m_program.Requests("/alarms").size(), nBefore + 2);
    // The answers keep the same list object and the same row elements.
    EXPECT_EQ(pDisplay->GetAlarms(), pHeld);
    EXPECT_EQ(PageRows(), rows);
    const GUI2::RECT rcDisplay = pDisplay->GetRect();
    // Whatever else was repainted, no dirty rectangle meets the display's rectangle.
    if (m_program.View().TakeDirtyRegion(region))
    {
        for (int i = 0; i < region.GetRectCount(); ++i)
            EXPECT_FALSE(GUI2::RectsMeet(region.GetRect(i), rcDisplay))
                << region.GetRect(i).left << "," << region.GetRect(i).top;
    }
}

// A failed first answer is not data; the loading text gives way to the reason, and the next due
// tick asks again.
struct SFault
{
    const char* m_pszFault;
    const char* m_pszReason;
};
// The case as gtest and ctest name it.
void PrintTo(const SFault& c, std::ostream* pOut)
{
    *pOut << c.m_pszFault;
}

class AlarmsFault : public AlarmsDisplayTest, public ::testing::WithParamInterface<SFault>
{
};

TEST_P(AlarmsFault, FirstAnswerShowsTheReasonAndIsAskedAgain)
{
    // The fault string is "<fault>@/alarms*1". The good answer on the next tick shows that it hits
    // a single /alarms request.
    ASSERT_TRUE(m_program.SetFault((std::string(GetParam().m_pszFault) + "@/alarms*1").c_str()));
    ASSERT_TRUE(StartOn());
    CAlarmsDisplay* pDisplay = List();
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(pDisplay->GetAlarms(), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(m_program.TextOf(u"view.message"),
              std::string("Failed to obtain alarms.\r\n\r\n(") + GetParam().m_pszReason + ")");
    EXPECT_TRUE(PageRows().empty());

    ASSERT_TRUE(m_program.Tick(4));
    ASSERT_EQ(m_program.Requests("/alarms").size(), 2u);
    // No good answer gave a cache id yet, so the repeat asks without one.
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "cacheid"), "<absent>");
    ASSERT_NE(pDisplay->GetAlarms(), nullptr);
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_FALSE(PageRows().empty());
}

TEST_P(AlarmsFault, LaterAnswerKeepsTheRowsUntilAGoodOneEndsTheError)
{
    ASSERT_TRUE(StartOn());
    CAlarmsDisplay* pDisplay = List();
    ASSERT_NE(pDisplay, nullptr);
    const GUI::CAlarms* pHeld = pDisplay->GetAlarms();
    const std::vector<CElement*> rows = PageRows();
    // Set only after the first good answer, so the failure hits a poll of a list that is already
    // shown.
    ASSERT_TRUE(m_program.SetFault((std::string(GetParam().m_pszFault) + "@/alarms*1").c_str()));
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(m_program.TextOf(u"view.message"),
              std::string("Failed to obtain alarms.\r\n\r\n(") + GetParam().m_pszReason + ")");
    EXPECT_EQ(pDisplay->GetAlarms(), pHeld);
    EXPECT_EQ(PageRows(), rows);

    // The next good answer removes the message; with the same cache id it keeps the same list
    // object.
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
    EXPECT_EQ(pDisplay->GetAlarms(), pHeld);
}

TEST_P(AlarmsFault, AlarmEditShowsTheReasonAndKeepsTheAlarm)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    CAlarmEditDisplay* pEdit = Edit();
    ASSERT_NE(pEdit, nullptr);
    ASSERT_NE(pEdit->GetAlarm(), nullptr);
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "Analyser communication failure");

    // The edit display's poll fails; it keeps its alarm, its text and a usable acknowledge button.
    ASSERT_TRUE(m_program.SetFault((std::string(GetParam().m_pszFault) + "@/alarms*1").c_str()));
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(m_program.TextOf(u"view.message"),
              std::string("Failed to obtain the alarm.\r\n\r\n(") + GetParam().m_pszReason + ")");
    ASSERT_NE(pEdit->GetAlarm(), nullptr);
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "Analyser communication failure");
    EXPECT_EQ(State(u"alarm.acknowledge"), "normal");

    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(m_program.FindVisible(u"view.message"), nullptr);
}

TEST_P(AlarmsFault, AlarmEditWithoutAFirstAnswerAsksAgain)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(m_program.SetFault((std::string(GetParam().m_pszFault) + "@/alarms*1").c_str()));
    // Navigates straight to alarm 4 with no format, so the failed answer is the display's first.
    m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_ALARMEDIT, CAlarmEditDisplay::MakeLocationName(4, u""),
                                   tstring(), true);
    ASSERT_TRUE(m_program.Settle());
    CAlarmEditDisplay* pEdit = Edit();
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->GetAlarm(), nullptr);
    // With no alarm held, there is nothing to acknowledge.
    EXPECT_EQ(State(u"alarm.acknowledge"), "disabled");
    EXPECT_EQ(m_program.TextOf(u"view.message"),
              std::string("Failed to obtain the alarm.\r\n\r\n(") + GetParam().m_pszReason + ")");
    ASSERT_TRUE(m_program.Tick(4));
    ASSERT_NE(pEdit->GetAlarm(), nullptr);
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "Prover valve leakage");
    // The repeat asks only for alarm 4 by its id filter.
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "filter"), "ID=4");
}

// Each case pairs a fault with the reason the message must show: a 500 with a document, a bare
// 500, an unparsable body, and a reset connection.
INSTANTIATE_TEST_SUITE_P(Faults, AlarmsFault,
                         ::testing::Values(SFault{"error500doc:Alarm server stopped", "Alarm server stopped"},
                                           SFault{"error500:Device busy", "Device busy"},
                                           SFault{"garbage", "Unable to parse response"},
                                           SFault{"reset", "Operation failed."}),
                         [](const ::testing::TestParamInfo<SFault>& info) {
                             // Test names end at the first colon, giving "error500doc",
                             // "error500", "garbage" and "reset". Where there is no colon, find
                             // gives npos and the whole text is kept.
                             std::string s = info.param.m_pszFault;
                             return s.substr(0, s.find(':'));
                         });

// Until its alarm's first answer comes the alarm edit display says that it is loading, over an
// empty form that cannot be acknowledged; the answer ends the wait.
TEST_F(AlarmsDisplayTest, AlarmEditWaitingForItsFirstAnswerSaysLoading)
{
    ASSERT_TRUE(StartAsOperator());
    // Holds the next /alarms answer back for 1500, so the waiting state can be seen.
    ASSERT_TRUE(m_program.SetFault("slow:1500@/alarms*1"));
    const size_t nBefore = m_program.Requests("/alarms").size();
    m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_ALARMEDIT, CAlarmEditDisplay::MakeLocationName(4, u""),
                                   tstring(), true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pumps events until the request is recorded, for up to ten seconds, without settling, so its
    // answer is still pending when the display is checked.
    while (m_program.Requests("/alarms").size() <= nBefore && std::chrono::steady_clock::now() < deadline)
    {
        m_program.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(m_program.Requests("/alarms").size(), nBefore);
    EXPECT_EQ(m_program.TextOf(u"view.loading"), "Loading...");
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "");
    EXPECT_EQ(State(u"alarm.acknowledge"), "disabled");

    // Settle waits out the delayed answer.
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "Prover valve leakage");
}

TEST_F(AlarmsDisplayTest, OnlyAShownDisplayPolls)
{
    ASSERT_TRUE(StartOn());
    // After leaving for another page, eight ticks send no alarm request.
    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    const size_t nRequests = m_program.Requests("/alarms").size();
    ASSERT_TRUE(m_program.Tick(8));
    EXPECT_EQ(m_program.Requests("/alarms").size(), nRequests);
}

TEST_F(AlarmsDisplayTest, ShowingAgainReusesTheListUntilItIsStale)
{
    ASSERT_TRUE(StartOn());
    CAlarmsDisplay* pDisplay = List();
    ASSERT_NE(pDisplay, nullptr);
    const GUI::CAlarms* pHeld = pDisplay->GetAlarms();
    // The next page sets the location parameter to "1", the second page counted from zero.
    ASSERT_TRUE(m_program.Click(u"page.next"));
    EXPECT_EQ(m_program.View().GetLocationParameter().ToUTF8(), "1");
    const std::vector<CElement*> page2 = PageRows();

    // A detour up to the device list and back: the same list, the same page, no loading.
    for (int i = 0; i < 4 && m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_DEVICES; ++i)
        ASSERT_TRUE(m_program.Click(u"up"));
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DEVICES);
    for (int i = 0; i < 4 && m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_ALARMS; ++i)
        ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    EXPECT_EQ(pDisplay->GetAlarms(), pHeld);
    EXPECT_EQ(m_program.View().GetLocationParameter().ToUTF8(), "1");
    EXPECT_EQ(pDisplay->GetItemView()->GetCurrentPage(), 1u);
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);

    // Stale: read anew; an answer with the same cache id fills the list again.
    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    // Moves the program's clock forward far enough that the held list counts as stale when it is
    // shown again.
    m_program.App().m_nNow += 25000;
    ASSERT_TRUE(m_program.GoToPath(ALARMS));
    EXPECT_EQ(pDisplay->GetAlarms()->GetItems().size(), 22u);
    EXPECT_FALSE(PageRows().empty());
    EXPECT_EQ(m_program.FindVisible(u"view.loading"), nullptr);
}

TEST_F(AlarmsDisplayTest, APageWithoutTimeStampsHidesTheDateAndTime)
{
    ASSERT_TRUE(StartOn());
    ASSERT_FALSE(PageRows().empty());
    EXPECT_TRUE(PageRows()[0]->FindByName(u"view.item.datetime")->IsVisible());
    const GUI::CXmlPage* pPage = m_program.View().GetCurrentPage();
    ASSERT_NE(pPage, nullptr);
    ASSERT_EQ(pPage->GetPageType(), GUI::XMLPAGE_TYPE_ALARMS);
    // Clears the timestamp flag on the page object itself. Leaving for /10/ and coming back
    // rebuilds the rows with the changed page.
    const_cast<GUI::CAlarmsPage*>(static_cast<const GUI::CAlarmsPage*>(pPage))->m_bTimestamp = false;
    ASSERT_TRUE(m_program.GoToPath(u"/10/"));
    ASSERT_TRUE(m_program.GoToPath(ALARMS));
    const std::vector<CElement*> rows = PageRows();
    ASSERT_FALSE(rows.empty());
    for (CElement* pRow : rows)
        EXPECT_FALSE(pRow->FindByName(u"view.item.datetime")->IsVisible());
    EXPECT_EQ(Text(rows[0], u"view.item.alarm.text"), "Power supply redundancy lost");
}

TEST_F(AlarmsDisplayTest, ADeviceThatVanishesTakesTheListWithIt)
{
    ASSERT_TRUE(StartOn());
    CAlarmsDisplay* pDisplay = List();
    ASSERT_NE(pDisplay, nullptr);
    // "away:60000" makes the device stop answering. Within forty ticks the view leaves the alarms
    // display, and the display drops its list.
    ASSERT_TRUE(m_program.SetFault("away:60000"));
    ASSERT_TRUE(m_program.Tick(40));
    EXPECT_NE(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    EXPECT_EQ(pDisplay->GetAlarms(), nullptr);
}

// ---- The acknowledge button ----

TEST_F(AlarmsDisplayTest, AckAllCarriesTheUnackedCountAndTheRight)
{
    ASSERT_TRUE(StartOn());
    // The count comes from the dashboard's 4 unacknowledged alarms. Without a user the button is
    // drawn disabled.
    EXPECT_EQ(m_program.TextOf(u"button.ack"), "Ack All (4)");
    EXPECT_EQ(State(u"button.ack"), "disabled");
    // Pressed anyway (a look from before the user changed): the handler asks again.
    ASSERT_TRUE(ForcePress(u"button.ack"));
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 0u);
    ASSERT_TRUE(m_program.Tick(1));
    // A tick later the button is still drawn disabled.
    EXPECT_EQ(State(u"button.ack"), "disabled");
}

TEST_F(AlarmsDisplayTest, AckAllAcknowledgesEveryAlarmAndThenHidesTheButton)
{
    ASSERT_TRUE(StartAsOperator());
    EXPECT_EQ(m_program.TextOf(u"button.ack"), "Ack All (4)");
    EXPECT_EQ(State(u"button.ack"), "normal");
    EXPECT_EQ(AlarmState(ALARM_GC_FAILURE), "active_unacked");
    ASSERT_TRUE(m_program.Click(u"button.ack"));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Acks(), 1u);
    // Ack All sends no idfilter parameter.
    EXPECT_EQ(m_program.LastQueryValue("/ackalarms", "idfilter"), "<absent>");
    EXPECT_FALSE(m_program.View().IsNotificationVisible());

    // Twelve ticks leave time for the acknowledgement and for the polls that show the new states.
    ASSERT_TRUE(m_program.Tick(12));
    EXPECT_EQ(AlarmState(ALARM_GC_FAILURE), "active_acked");
    EXPECT_EQ(AlarmState(ALARM_HIGH_FLOW), "inactive_acked");
    // A disabled alarm stays as it was.
    EXPECT_EQ(AlarmState(ALARM_GAS_DETECTOR), "disabled");
    // The dashboard no longer counts any unacknowledged alarm; the disabled alarm 22 was never
    // among the 4. So the button is gone.
    EXPECT_EQ(m_program.FindVisible(u"button.ack"), nullptr);
    // Acknowledged just now: the newest, on the first page.
    CElement* pRow = ShowRowOf(ALARM_GC_FAILURE);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->FindByName(u"view.item.alarm.state")->GetSelectedState().ToUTF8(), "active_acked");
}

TEST_F(AlarmsDisplayTest, ARefusedAckAllShowsTheReason)
{
    ASSERT_TRUE(StartAsOperator());
    // A 500 with a text on the next acknowledge request. The text becomes the notification, under
    // the title "Ack All".
    ASSERT_TRUE(m_program.SetFault("error500:Acknowledge locked@/ackalarms*1"));
    ASSERT_TRUE(m_program.Click(u"button.ack"));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Ack All");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Acknowledge locked");
}

// Presses and Enter right after the first press (within the repeat time) are that press again.
TEST_F(AlarmsDisplayTest, ADoubleTapOnAckAllAcknowledgesOnce)
{
    ASSERT_TRUE(StartAsOperator());
    // Two taps and an Enter within the repeat time count as one press and make one request.
    ASSERT_TRUE(m_program.Tap(u"button.ack"));
    ASSERT_TRUE(m_program.Tap(u"button.ack"));
    m_program.TapKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 1u);
}

// The same for one alarm's acknowledgement on its edit display.
TEST_F(AlarmsDisplayTest, ADoubleTapOnAcknowledgeAcknowledgesOnce)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    ASSERT_TRUE(m_program.Tap(u"alarm.acknowledge"));
    ASSERT_TRUE(m_program.Tap(u"alarm.acknowledge"));
    m_program.TapKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 1u);
}

// The refusal arrives after the operator left the list: it is shown where he is.
TEST_F(AlarmsDisplayTest, ARefusedAckAllIsShownAfterLeavingTheList)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(m_program.SetFault("error500:Acknowledge locked@/ackalarms*1"));
    ASSERT_TRUE(m_program.Tap(u"button.ack"));
    // The view goes back right after the tap, before the answer; Settle then delivers the refusal
    // away from the list.
    m_program.View().GoBack();
    ASSERT_TRUE(m_program.Settle());
    ASSERT_NE(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    ASSERT_EQ(Acks(), 1u);
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Ack All");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Acknowledge locked");
}

// The list and the edit display both acknowledge, each from its own first order: the edit
// display's refusal, answered after the operator went back to the list, is told under its
// alarm, not as the list's "Ack All".
TEST_F(AlarmsDisplayTest, AnAlarmsRefusalAnsweredOnTheListIsToldUnderThatAlarm)
{
    // The list's order reaches the device as one for an alarm it does not hold, so every alarm
    // stays to be acknowledged from the edit display.
    Test_CDevicePeer peer(m_program.Sim());
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(m_program.SetDevicePort(peer.Port()));
    // Turns Ack All's query, which has no idfilter, into one for id 999. The list's
    // acknowledgement then changes nothing, and alarm 3 stays unacknowledged for the edit display.
    peer.SetQueryRewrite("/ackalarms", [](std::string& sQuery) {
        if (Test_QueryValue(sQuery, "idfilter").empty())
            sQuery = Test_SetQueryValue(sQuery, "idfilter", "999");
    });
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(m_program.Click(u"button.ack"));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Acks(), 1u);
    // Whatever the device answered to that first request, a shown notification is closed before
    // going on.
    if (m_program.View().IsNotificationVisible())
    {
        ASSERT_TRUE(m_program.Click(u"notification.close"));
    }

    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    // The single acknowledgement is refused, and the operator leaves before the answer arrives.
    ASSERT_TRUE(m_program.SetFault("error500:Alarm locked@/ackalarms*1"));
    ASSERT_EQ(State(u"alarm.acknowledge"), "normal");
    ASSERT_TRUE(m_program.Tap(u"alarm.acknowledge"));
    m_program.View().GoBack();
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Acks(), 2u);
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Analyser communication failure");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Alarm locked");
}

// ---- The alarm edit display ----

TEST_F(AlarmsDisplayTest, ARowOpensItsAlarmWithThePagesFormat)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    // The location name is alarm 3's id, '&', and the list page's date-time format.
    EXPECT_EQ(m_program.View().GetLocationName().ToUTF8(), "3&dd/mm/yyyy hh:mm:ss");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "filter"), "ID=3");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "fields"), "131349");
    EXPECT_EQ(m_program.LastQueryValue("/alarms", "datetimeformat"), "dd/mm/yyyy hh:mm:ss");
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "Analyser communication failure");
    EXPECT_EQ(m_program.TextOf(u"alarm.timestamp.text"), "15/06/2026 09:10:00");
    EXPECT_EQ(m_program.TextOf(u"alarm.desc.text"), "No answer from the GC for 60 s");
    EXPECT_EQ(State(u"alarm.state"), "active_unacked");
    EXPECT_EQ(State(u"alarm.acknowledge"), "normal");
    EXPECT_EQ(m_program.TextOf(u"location.short"), "Analyser communication failure");

    // The description as an information.
    ASSERT_TRUE(m_program.Click(u"alarm.desc"));
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Analyser communication failure");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "No answer from the GC for 60 s");
    ASSERT_TRUE(m_program.Click(u"notification.close"));
    ASSERT_TRUE(m_program.Settle());

    // Polled every two seconds while shown.
    const size_t nBefore = m_program.Requests("/alarms").size();
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(m_program.Requests("/alarms").size(), nBefore + 1);

    // Back on the list, which is still there.
    m_program.PressKey(27);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    EXPECT_NE(List(), nullptr);
}

// An alarm that left the device's list (acknowledged and gone) is not shown for ever: the
// operator is told, and the display goes back to the list.
TEST_F(AlarmsDisplayTest, AnAlarmThatLeftTheListIsToldAndGoneBackFrom)
{
    Test_CDevicePeer peer(m_program.Sim());
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(m_program.SetDevicePort(peer.Port()));
    std::atomic<bool> bGone{false};
    // Once bGone is set, the edit display's filter ID=3 ('=' is URL-encoded as %3D) is rewritten
    // to ID=999, so the device answers without that alarm.
    peer.SetQueryRewrite("/alarms", [&bGone](std::string& sQuery) {
        if (bGone && Test_QueryValue(sQuery, "filter") == "ID%3D3")
            sQuery = Test_SetQueryValue(sQuery, "filter", "ID%3D999");
    });
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    EXPECT_EQ(m_program.TextOf(u"alarm.text"), "Analyser communication failure");

    bGone = true;
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Analyser communication failure");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "The alarm is no longer present.");
    // Nothing more is asked for it.
    ASSERT_TRUE(m_program.Click(u"notification.close"));
    // Counts the /alarms requests whose filter starts with "ID=", which are the edit display's;
    // the list sends an empty filter.
    auto askedForIt = [this] {
        size_t n = 0;
        for (const DevSim_SRecord& record : m_program.Requests("/alarms"))
            for (const DevSim_SQueryItem& item : record.m_items)
                n += item.m_sKey == "filter" && item.m_sValue.rfind("ID=", 0) == 0;
        return n;
    };
    const size_t nAsked = askedForIt();
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(askedForIt(), nAsked);
}

// A device that ignores the id filter answers with its whole list: the alarm asked for is
// taken from it, and an alarm the list does not hold is told gone.
TEST_F(AlarmsDisplayTest, ADeviceIgnoringTheIdFilterStillGivesTheAskedAlarm)
{
    Test_CDevicePeer peer(m_program.Sim());
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(m_program.SetDevicePort(peer.Port()));
    // Empties any ID filter, so the device answers every edit request with its whole list.
    peer.SetQueryRewrite("/alarms", [](std::string& sQuery) {
        if (Test_QueryValue(sQuery, "filter").rfind("ID%3D", 0) == 0)
            sQuery = Test_SetQueryValue(sQuery, "filter", "");
    });
    ASSERT_TRUE(StartAsOperator());
    struct SCase
    {
        const char* m_pszCase;
        int32_t m_nId;
        const char* m_pszText; // null: the device does not hold it
    };
    const SCase cases[] = {
        {"present among others", ALARM_GC_FAILURE, "Analyser communication failure"},
        {"absent", 999, nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
        // Navigates straight to each alarm by its location name instead of through a row.
        ASSERT_TRUE(m_program.Navigate(GUI2::GUI2_DISPLAY_ALARMEDIT,
                                       CAlarmEditDisplay::MakeLocationName(c.m_nId, u"dd/mm/yyyy hh:mm:ss")));
        if (c.m_pszText)
        {
            ASSERT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMEDIT);
            EXPECT_EQ(m_program.TextOf(u"alarm.text"), c.m_pszText);
            EXPECT_EQ(m_program.TextOf(u"alarm.timestamp.text"), "15/06/2026 09:10:00");
            EXPECT_EQ(State(u"alarm.acknowledge"), "normal");
            ASSERT_TRUE(m_program.Click(u"alarm.acknowledge"));
            // The acknowledgement still names the asked id, although the answer was the whole
            // list.
            EXPECT_EQ(m_program.LastQueryValue("/ackalarms", "idfilter"), std::to_string(c.m_nId));
            ASSERT_TRUE(m_program.Click(u"back"));
            continue;
        }
        EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
        ASSERT_TRUE(m_program.View().IsNotificationVisible());
        EXPECT_EQ(m_program.TextOf(u"notification.text"), "The alarm is no longer present.");
        ASSERT_TRUE(m_program.Click(u"notification.close"));
    }
}

TEST_F(AlarmsDisplayTest, AnAlarmWithoutDescriptionHasNoDescriptionButton)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_PROVER_VALVE));
    EXPECT_EQ(m_program.FindVisible(u"alarm.desc"), nullptr);
    EXPECT_EQ(m_program.TextOf(u"alarm.desc.text"), "");
}

TEST_F(AlarmsDisplayTest, AcknowledgeOneByButtonAndByEnter)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    ASSERT_TRUE(m_program.Click(u"alarm.acknowledge"));
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Acks(), 1u);
    EXPECT_EQ(m_program.LastQueryValue("/ackalarms", "idfilter"), "3");
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(State(u"alarm.state"), "active_acked");
    EXPECT_EQ(State(u"alarm.acknowledge"), "disabled");
    // Enter on an acknowledged alarm asks nothing.
    m_program.PressKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 1u);

    ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_TRUE(OpenAlarm(ALARM_PROVER_VALVE));
    // Enter acknowledges alarm 4 the same way the button did alarm 3.
    m_program.PressKey(13);
    ASSERT_TRUE(m_program.Settle());
    ASSERT_EQ(Acks(), 2u);
    EXPECT_EQ(m_program.LastQueryValue("/ackalarms", "idfilter"), "4");
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(State(u"alarm.state"), "inactive_acked");
    // Only the two were acknowledged.
    ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_TRUE(m_program.Tick(4));
    EXPECT_EQ(AlarmState(ALARM_HIGH_FLOW), "inactive_unacked");
    // The count falls from 4 to 2 after alarms 3 and 4 were acknowledged.
    EXPECT_EQ(m_program.TextOf(u"button.ack"), "Ack All (2)");
}

TEST_F(AlarmsDisplayTest, WithoutTheRightNothingIsAcknowledged)
{
    ASSERT_TRUE(StartOn());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    EXPECT_EQ(State(u"alarm.acknowledge"), "disabled");
    // Enter while the button is drawn disabled, then a forced press, then Enter again while the
    // button looks usable. None of them makes a request.
    m_program.PressKey(13);
    ASSERT_TRUE(ForcePress(u"alarm.acknowledge"));
    // Enter while the button looks usable: the handler asks again.
    m_program.PressKey(13);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 0u);
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMEDIT);
}

TEST_F(AlarmsDisplayTest, AnAcknowledgedAlarmCannotBeAcknowledged)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_LOW_PRESSURE));
    EXPECT_EQ(State(u"alarm.state"), "active_acked");
    EXPECT_EQ(State(u"alarm.acknowledge"), "disabled");
}

TEST_F(AlarmsDisplayTest, AcknowledgingADisabledAlarmShowsTheDevicesReason)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GAS_DETECTOR));
    EXPECT_EQ(State(u"alarm.state"), "disabled");
    ASSERT_TRUE(m_program.Click(u"alarm.acknowledge"));
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 1u);
    ASSERT_TRUE(m_program.View().IsNotificationVisible());
    EXPECT_EQ(m_program.TextOf(u"notification.title"), "Gas detector hall 2");
    EXPECT_EQ(m_program.TextOf(u"notification.text"), "Alarm is disabled");
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMEDIT);
}

TEST_F(AlarmsDisplayTest, SuppressCommandsAreTakenAndSendNothing)
{
    ASSERT_TRUE(StartAsOperator());
    ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    CAlarmEditDisplay* pEdit = Edit();
    ASSERT_NE(pEdit, nullptr);
    const size_t nAlarms = m_program.Requests("/alarms").size();
    for (const char16_t* pszName : {u"alarm.suppress", u"alarm.unsuppress"})
    {
        // A command event from an element that stands alone, named like a suppress button and sent
        // straight to the display. It is taken (true), and neither an acknowledgement nor a new
        // alarm request follows.
        CElement source(nullptr);
        source.SetName(pszName);
        GUI2::SEvent command(GUI2::GUI2_EVENT_COMMAND, &source);
        EXPECT_TRUE(pEdit->HandleEvent(command));
    }
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(Acks(), 0u);
    EXPECT_EQ(m_program.Requests("/alarms").size(), nAlarms);
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMEDIT);
}

// ---- Pictures ----

struct SPicture
{
    const char* m_pszLayout;
    bool m_bEdit;
};
// The case as gtest and ctest name it.
void PrintTo(const SPicture& c, std::ostream* pOut)
{
    *pOut << c.m_pszLayout << (c.m_bEdit ? " edit" : " list");
}

class AlarmsDisplayPicture : public AlarmsDisplayTest, public ::testing::WithParamInterface<SPicture>
{
};

TEST_P(AlarmsDisplayPicture, MatchesTheReference)
{
    const bool bLandscape = std::string(GetParam().m_pszLayout) == "landscape";
    // Landscape is 1024 by 768 and portrait 480 by 800, both with the operator logged in.
    ASSERT_TRUE(StartOn(u"operator", u"op-1234", bLandscape ? 1024 : 480, bLandscape ? 768 : 800));
    if (GetParam().m_bEdit)
    {
        ASSERT_TRUE(OpenAlarm(ALARM_GC_FAILURE));
    }
    // Two ticks before painting.
    ASSERT_TRUE(m_program.Tick(2));
    cairo_surface_t* pSurface = m_program.Paint();
    const std::string sName =
        std::string("display-") + GetParam().m_pszLayout + (GetParam().m_bEdit ? "-alarmedit" : "-alarms");
    // Test_MatchReference gives an empty text on a match, against a reference such as
    // "display-portrait-alarms".
    EXPECT_EQ(Test_MatchReference(pSurface, sName.c_str()), "");
    // The test destroys the surface that Paint returned.
    cairo_surface_destroy(pSurface);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AlarmsDisplayPicture,
                         ::testing::Values(SPicture{"portrait", false}, SPicture{"landscape", false},
                                           SPicture{"portrait", true}, SPicture{"landscape", true}),
                         [](const ::testing::TestParamInfo<SPicture>& info) {
                             // Test names such as "portrait_list" and "landscape_edit".
                             return std::string(info.param.m_pszLayout) +
                                    (info.param.m_bEdit ? "_edit" : "_list");
                         });

} // namespace
