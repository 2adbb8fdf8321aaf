// An order whose answer is lost, in the whole program against the simulator on a held clock: the
// device carries each kind of order out and resets the kept connection before its answer
// (actreset). One press gives the device the order once, the operator is told that the device
// did not answer and that the order may have been carried out, and the display reads again what
// the order changed, at once rather than at its next poll (the clock stands still).

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "LiveProgram.h"
#include "core/TestCaseName.h"
#include "gui/model/Alarms.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/ItemView.h"

namespace
{

using GUI2::CElement;

// The tag page "Meter run 1": the low flow cut-off 108 (a number) at position 7, the command 111
// that writes at the press at position 10. "Meter run 2": the two-state valve 205 (off) at
// position 4.
const char16_t* const RUN1 = u"/10/11/";
constexpr uint32_t ROW_CUTOFF = 7;
constexpr uint32_t ROW_PROVE = 10;
const char16_t* const RUN2 = u"/10/12/";
constexpr uint32_t ROW_RUN2_VALVE = 4;
const char16_t* const ALARMS = u"/20/";
constexpr int ALARM_GC_FAILURE = 3; // active, unacknowledged
const char16_t* const DAILY = u"/50/51/";

const char* const LOST_TEXT = "The device did not answer; the order may have been carried out.";

struct SProgram
{
    bool StartOn(const char16_t* pszPath, const char16_t* pszUser, const char16_t* pszPassword)
    {
        m_program.SetUser(pszUser, pszPassword);
        return m_program.StartOn(pszPath);
    }
    bool StartAsAdmin(const char16_t* pszPath) { return StartOn(pszPath, u"admin", u"Ädmin#&+%"); }
    bool StartAsOperator(const char16_t* pszPath) { return StartOn(pszPath, u"operator", u"op-1234"); }

    GUI2::CItemsDisplay* List()
    {
        for (CElement* p = m_program.FindVisible(u"view.items"); p; p = p->GetParent())
            if (auto* pDisplay = dynamic_cast<GUI2::CItemsDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    // The row of the shown list whose element matches, paging forward until it is shown.
    CElement* ShowRow(const std::function<bool(const CElement*)>& matches)
    {
        for (int nPage = 0; nPage < 12; ++nPage)
        {
            GUI2::CItemsDisplay* pList = List();
            for (CElement* p : Test_PageElements(pList ? pList->GetItemView() : nullptr))
                if (p && p->GetName().Equals(u"view.item", true) && matches(p))
                    return p;
            if (!m_program.Click(u"page.next"))
                return nullptr;
        }
        return nullptr;
    }
    CElement* ShowTagRow(uint32_t nRow)
    {
        return ShowRow([nRow](const CElement* p) { return p->GetUserData() == nRow; });
    }
    bool Press(const CElement* pElement)
    {
        if (!pElement)
            return false;
        const GUI2::RECT rc = pElement->GetRect();
        return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    size_t Count(const std::string& sPath) const { return m_program.Requests(sPath).size(); }

    Test_CLiveProgram m_program;
};

struct SLostCase
{
    const char* m_pszName;
    // The device path of the order.
    const char* m_pszPath;
    // What the display reads again; null: the order changes nothing the display shows.
    const char* m_pszReload;
    // Brings the program to the control that gives the order (null: a failure was added).
    std::function<CElement*(SProgram&)> m_open;
};

const SLostCase LOST_CASES[] = {
    {"Command", "/writetags", "/tags",
     [](SProgram& t) -> CElement* {
         return t.StartAsAdmin(RUN1)
                    ? Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command")
                    : nullptr;
     }},
    {"TwoState", "/writetags", "/tags",
     [](SProgram& t) -> CElement* {
         if (!t.StartAsAdmin(RUN2) ||
             !t.Press(Test_FindShownIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check")))
             return nullptr;
         return t.m_program.FindVisible(u"notification.yes");
     }},
    {"TagEditAccept", "/writetags", "/tags",
     [](SProgram& t) -> CElement* {
         if (!t.StartAsAdmin(RUN1) ||
             !t.Press(Test_FindShownIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.button")) ||
             t.m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_TAGEDIT)
             return nullptr;
         t.m_program.Type(u"7.5");
         return t.m_program.FindVisible(u"tag.accept");
     }},
    {"Acknowledge", "/ackalarms", "/alarms",
     [](SProgram& t) -> CElement* {
         if (!t.StartAsOperator(ALARMS))
             return nullptr;
         CElement* pRow = t.ShowRow([&t](const CElement* p) {
             auto* pList = dynamic_cast<GUI2::CAlarmsDisplay*>(t.List());
             const GUI::CAlarms* pAlarms = pList ? pList->GetAlarms() : nullptr;
             return pAlarms && p->GetUserData() < pAlarms->GetItems().size() &&
                    pAlarms->GetItems()[p->GetUserData()]->m_nId == ALARM_GC_FAILURE;
         });
         if (!t.Press(pRow) || t.m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_ALARMEDIT)
             return nullptr;
         return t.m_program.FindVisible(u"alarm.acknowledge");
     }},
    {"AckAll", "/ackalarms", "/alarms",
     [](SProgram& t) -> CElement* {
         return t.StartAsOperator(ALARMS) ? t.m_program.FindVisible(u"button.ack") : nullptr;
     }},
    {"Print", "/print", nullptr,
     [](SProgram& t) -> CElement* {
         if (!t.StartAsOperator(DAILY))
             return nullptr;
         GUI2::CItemsDisplay* pList = t.List();
         GUI2::CItemView* pView = pList ? pList->GetItemView() : nullptr;
         CElement* pRow = nullptr;
         if (!pView || !pView->GetPageEntry(pView->GetCurrentPage(), 0, nullptr, &pRow) || !t.Press(pRow))
             return nullptr;
         return t.m_program.FindVisible(u"button.print");
     }},
};

// The case as gtest and ctest name it.
void PrintTo(const SLostCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class DisplayOrderAnswers : public ::testing::TestWithParam<SLostCase>
{
};

TEST_P(DisplayOrderAnswers, ALostAnswerIsToldAndWhatTheOrderChangedIsReadAgain)
{
    const SLostCase& c = GetParam();
    SProgram t;
    CElement* pControl = c.m_open(t);
    ASSERT_NE(pControl, nullptr);
    const int32_t nWhere = t.m_program.View().GetLocationType();
    ASSERT_TRUE(t.m_program.SetFault((std::string("actreset@") + c.m_pszPath).c_str()));
    const size_t nReadsBefore = c.m_pszReload ? t.Count(c.m_pszReload) : 0;
    ASSERT_EQ(t.Count(c.m_pszPath), 0u);

    ASSERT_TRUE(t.Press(pControl));
    ASSERT_TRUE(t.m_program.Settle());

    // One delivery: the order went out once, though the device reset the connection after it acted.
    EXPECT_EQ(t.Count(c.m_pszPath), 1u);
    ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
    EXPECT_EQ(t.m_program.TextOf(u"notification.text"), LOST_TEXT);
    // The display stays, for the operator to look and decide.
    EXPECT_EQ(t.m_program.View().GetLocationType(), nWhere);
    if (c.m_pszReload)
    {
        EXPECT_GT(t.Count(c.m_pszReload), nReadsBefore) << "read again at once, on a held clock";
    }
    // The operator closes the notice: nothing more goes to the device by itself.
    ASSERT_TRUE(t.m_program.Click(u"notification.close"));
    ASSERT_TRUE(t.m_program.Tick(4));
    EXPECT_EQ(t.Count(c.m_pszPath), 1u);
}

INSTANTIATE_TEST_SUITE_P(Orders, DisplayOrderAnswers, ::testing::ValuesIn(LOST_CASES),
                         Test_NamedBy<&SLostCase::m_pszName>());

// In the device's language: the text comes with the device's other texts.
TEST(DisplayOrderAnswersLanguage, TheLostAnswerIsToldInTheDevicesLanguage)
{
    SProgram t;
    ASSERT_TRUE(t.StartAsOperator(ALARMS));
    t.m_program.App().SetLanguage(2);
    ASSERT_TRUE(t.m_program.Tick(2));
    ASSERT_TRUE(t.m_program.GoToPath(ALARMS));
    CElement* pControl = t.m_program.FindVisible(u"button.ack");
    ASSERT_NE(pControl, nullptr);
    ASSERT_TRUE(t.m_program.SetFault("actreset@/ackalarms"));
    ASSERT_TRUE(t.Press(pControl));
    ASSERT_TRUE(t.m_program.Settle());
    EXPECT_EQ(t.Count("/ackalarms"), 1u);
    EXPECT_EQ(t.m_program.TextOf(u"notification.title"), "Alle quittieren");
    EXPECT_EQ(t.m_program.TextOf(u"notification.text"),
              "Das Gerät hat nicht geantwortet; der Auftrag wurde möglicherweise ausgeführt.");
}

} // namespace
