// An order whose answer is lost, in the whole program against the simulator on a held clock: the
// device carries each kind of order out and resets the kept connection before its answer
// (actreset). One press gives the device the order once, the operator is told that the device
// did not answer and that the order may have been carried out, and the display reads again what
// the order changed, at once rather than at its next poll (the clock stands still).
//
// What an order changed is shown from a read sent after its answer: on a device that carries an
// order out only after the read it had already been sent (a read out while the order was), the
// old value that read brings is never shown as current. The control keeps its waiting look until
// the read sent at the answer brings the new value, which comes without waiting for a poll.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "core/TestCaseName.h"
#include "gui/model/Alarms.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/ItemView.h"

namespace
{

using GUI2::CElement;

const char* const LOST_TEXT = "The device did not answer; the order may have been carried out.";

struct SAnswersProgram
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
    std::function<CElement*(SAnswersProgram&)> m_open;
};

const SLostCase LOST_CASES[] = {
    {"Command", "/writetags", "/tags",
     [](SAnswersProgram& t) -> CElement* {
         return t.StartAsAdmin(RUN1)
                    ? Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command")
                    : nullptr;
     }},
    {"TwoState", "/writetags", "/tags",
     [](SAnswersProgram& t) -> CElement* {
         if (!t.StartAsAdmin(RUN2) ||
             !t.Press(Test_FindShownIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check")))
             return nullptr;
         return t.m_program.FindVisible(u"notification.yes");
     }},
    {"TagEditAccept", "/writetags", "/tags",
     [](SAnswersProgram& t) -> CElement* {
         if (!t.StartAsAdmin(RUN1) ||
             !t.Press(Test_FindShownIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.button")) ||
             t.m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_TAGEDIT)
             return nullptr;
         t.m_program.Type(u"7.5");
         return t.m_program.FindVisible(u"tag.accept");
     }},
    {"Acknowledge", "/ackalarms", "/alarms",
     [](SAnswersProgram& t) -> CElement* {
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
     [](SAnswersProgram& t) -> CElement* {
         return t.StartAsOperator(ALARMS) ? t.m_program.FindVisible(u"button.ack") : nullptr;
     }},
    {"Print", "/print", nullptr,
     [](SAnswersProgram& t) -> CElement* {
         if (!t.StartAsOperator(REPORTS_DAILY))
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
    SAnswersProgram t;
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
    SAnswersProgram t;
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

// ---- A device that carries an order out after the read it was sent before ----

// In front of the simulator: after the answer of an order, the next read of each watched path is
// answered with the body the same read (the same query) got before the order, as a device whose
// read was already on its way answers. Thread-safe: the peer's handlers run on its threads.
class CLateDevice
{
public:
    CLateDevice(Test_CDevicePeer& peer, const std::string& sOrderPath, const std::vector<std::string>& reads)
    {
        peer.SetBodyRewrite(sOrderPath, [this, sOrderPath, pGate = m_pGate](const std::string&, std::string&) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_arrivals.push_back(sOrderPath);
                for (auto& [sPath, read] : m_reads)
                    read.m_bLate = true;
            }
            pGate->Pass();
        });
        for (const std::string& sPath : reads)
        {
            m_reads[sPath];
            peer.SetBodyRewrite(sPath, [this, sPath](const std::string& sQuery, std::string& sBody) {
                std::lock_guard<std::mutex> lock(m_lock);
                SRead& read = m_reads[sPath];
                m_arrivals.push_back(sPath);
                auto it = read.m_last.find(sQuery);
                if (read.m_bLate && it != read.m_last.end())
                {
                    read.m_bLate = false;
                    sBody = it->second;
                    ++m_nOldAnswers;
                    return;
                }
                read.m_bLate = false;
                read.m_last[sQuery] = sBody;
            });
        }
    }
    ~CLateDevice() { m_pGate->Open(); }
    // The device carries the next orders out but keeps their answers until OpenOrderAnswers (or
    // 30 s of real time): what the operator does meanwhile comes before the answer, however slow
    // the machine is.
    void HoldOrderAnswers() { m_pGate->Close(); }
    void OpenOrderAnswers() { m_pGate->Open(); }
    // Reads answered with what the device had before the order.
    int OldAnswers()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nOldAnswers;
    }

    // The paths of the order and the reads watched, as the device answered them.
    std::vector<std::string> Arrivals()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_arrivals;
    }

private:
    struct SRead
    {
        bool m_bLate = false;
        std::map<std::string, std::string> m_last;
    };
    // Shared with the peer's handler, which may still wait in it when a failed test leaves.
    class CGate
    {
    public:
        void Close()
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bClosed = true;
        }
        void Open()
        {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_bClosed = false;
            }
            m_opened.notify_all();
        }
        void Pass()
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_opened.wait_for(lock, std::chrono::seconds(30), [this] { return !m_bClosed; });
        }

    private:
        std::mutex m_lock;
        std::condition_variable m_opened;
        bool m_bClosed = false;
    };
    const std::shared_ptr<CGate> m_pGate = std::make_shared<CGate>();
    std::mutex m_lock;
    std::map<std::string, SRead> m_reads;
    int m_nOldAnswers = 0;
    std::vector<std::string> m_arrivals;
};

struct SLateProgram : SAnswersProgram
{
    // The program talks to the device through a peer (before the start).
    bool UsePeer()
    {
        m_pPeer = std::make_unique<Test_CDevicePeer>(m_program.Sim());
        return m_pPeer->Start() && m_program.SetDevicePort(m_pPeer->Port());
    }
    // A press and release on the element as the operator makes it; what it sends is left out.
    bool TapOnly(const CElement* pElement)
    {
        if (!pElement)
            return false;
        const GUI2::RECT rc = pElement->GetRect();
        const int32_t x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
        if (m_program.View().IsNotificationVisible())
            m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
        if (m_program.View().IsPressHeld(x, y))
            m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS;
        m_program.TapAt(x, y);
        return true;
    }
    std::string StateOf(const tstring& sName)
    {
        CElement* p = m_program.FindVisible(sName);
        return p ? p->GetSelectedState().ToUTF8() : std::string("<hidden>");
    }
    std::string StateIn(CElement* pTop, const tstring& sName)
    {
        CElement* p = Test_FindShownIn(pTop, sName);
        return p ? p->GetSelectedState().ToUTF8() : std::string("<hidden>");
    }
    // The state words of the alarm list's rows on the page shown.
    std::vector<std::string> AlarmStates()
    {
        std::vector<std::string> states;
        GUI2::CItemsDisplay* pList = List();
        for (CElement* p : Test_PageElements(pList ? pList->GetItemView() : nullptr))
            if (p && p->GetName().Equals(u"view.item", true))
                states.push_back(StateIn(p, u"view.item.alarm.state"));
        return states;
    }

    std::unique_ptr<Test_CDevicePeer> m_pPeer;
};

struct SLateCase
{
    const char* m_pszName;
    const char* m_pszOrderPath;
    // What the order changes, as the display (and the controller) read it.
    std::vector<std::string> m_reads;
    // Brings the program to the control that gives the order.
    std::function<bool(SLateProgram&)> m_open;
    // Gives the order, leaving it out.
    std::function<bool(SLateProgram&)> m_give;
    // What the operator sees after the order's answer while only the old value came.
    std::function<void(SLateProgram&)> m_expectWaiting;
    // What he sees once the read sent at the answer came.
    std::function<void(SLateProgram&)> m_expectNew;
};

void PrintTo(const SLateCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

bool OpenGcFailure(SLateProgram& t)
{
    if (!t.StartAsOperator(ALARMS))
        return false;
    CElement* pRow = t.ShowRow([&t](const CElement* p) {
        auto* pList = dynamic_cast<GUI2::CAlarmsDisplay*>(t.List());
        const GUI::CAlarms* pAlarms = pList ? pList->GetAlarms() : nullptr;
        return pAlarms && p->GetUserData() < pAlarms->GetItems().size() &&
               pAlarms->GetItems()[p->GetUserData()]->m_nId == ALARM_GC_FAILURE;
    });
    return t.Press(pRow) && t.m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_ALARMEDIT &&
           t.StateOf(u"alarm.state") == "active_unacked";
}

const SLateCase LATE_CASES[] = {
    {"TwoState",
     "/writetags",
     {"/tags"},
     [](SLateProgram& t) {
         // The valve is closed; yes opens it.
         return t.StartAsAdmin(RUN2) &&
                t.StateIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check") == "off" &&
                t.Press(Test_FindShownIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check"));
     },
     [](SLateProgram& t) { return t.m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_YES); },
     [](SLateProgram& t) {
         EXPECT_EQ(t.StateIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check"), "off_disabled");
     },
     [](SLateProgram& t) {
         EXPECT_EQ(t.StateIn(t.ShowTagRow(ROW_RUN2_VALVE), u"view.item.tag.check"), "on");
     }},
    {"Command",
     "/writetags",
     {"/tags"},
     [](SLateProgram& t) { return t.StartAsAdmin(RUN1) && t.ShowTagRow(ROW_PROVE) != nullptr; },
     [](SLateProgram& t) {
         return t.TapOnly(Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command"));
     },
     [](SLateProgram& t) {
         EXPECT_EQ(t.StateIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command"), "pressed");
     },
     [](SLateProgram& t) {
         EXPECT_EQ(t.StateIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command"), "normal");
     }},
    {"Acknowledge",
     "/ackalarms",
     {"/alarms", "/dashboard"},
     OpenGcFailure,
     [](SLateProgram& t) { return t.TapOnly(t.m_program.FindVisible(u"alarm.acknowledge")); },
     [](SLateProgram& t) {
         EXPECT_EQ(t.StateOf(u"alarm.acknowledge"), "pressed");
         EXPECT_EQ(t.StateOf(u"alarm.state"), "active_unacked");
     },
     [](SLateProgram& t) {
         EXPECT_EQ(t.StateOf(u"alarm.state"), "active_acked");
         EXPECT_EQ(t.StateOf(u"alarm.acknowledge"), "disabled");
     }},
    {"AckAll",
     "/ackalarms",
     {"/alarms", "/dashboard"},
     [](SLateProgram& t) {
         return t.StartAsOperator(ALARMS) && t.m_program.TextOf(u"button.ack") == "Ack All (4)";
     },
     [](SLateProgram& t) { return t.TapOnly(t.m_program.FindVisible(u"button.ack")); },
     [](SLateProgram& t) {
         // The count the device had before the order is shown only as waiting.
         EXPECT_EQ(t.m_program.TextOf(u"button.ack"), "Ack All (4)");
         EXPECT_EQ(t.StateOf(u"button.ack"), "pressed");
         const std::vector<std::string> states = t.AlarmStates();
         EXPECT_NE(std::count(states.begin(), states.end(), "active_unacked"), 0) << "no new state yet";
     },
     [](SLateProgram& t) {
         EXPECT_EQ(t.m_program.TextOf(u"button.ack"), "<none>") << "no alarm left to acknowledge";
         const std::vector<std::string> states = t.AlarmStates();
         ASSERT_FALSE(states.empty());
         for (const std::string& sState : states)
             EXPECT_EQ(sState.find("unacked"), std::string::npos) << sState;
     }},
};

class DisplayOrderConfirmation : public ::testing::TestWithParam<SLateCase>
{
};

// The order goes out; before its answer each read of what it changes is due and goes out behind
// it, and the device answers those with what it had before. Then the clock stands still.
TEST_P(DisplayOrderConfirmation, AReadOutAtTheAnswerNeverShowsTheOldValueAsCurrent)
{
    const SLateCase& c = GetParam();
    SLateProgram t;
    ASSERT_TRUE(t.UsePeer());
    CLateDevice device(*t.m_pPeer, c.m_pszOrderPath, c.m_reads);
    ASSERT_TRUE(c.m_open(t)) << t.m_program.Failure();
    // Each read has been answered since the start, as it will be when the order is out.
    ASSERT_TRUE(t.m_program.Tick(5));
    ASSERT_EQ(t.Count(c.m_pszOrderPath), 0u);

    ASSERT_TRUE(c.m_give(t));
    t.m_program.Advance(4);
    ASSERT_TRUE(t.m_program.AnswerOut());
    ASSERT_EQ(t.Count(c.m_pszOrderPath), 1u);
    ASSERT_EQ(device.OldAnswers(), static_cast<int>(c.m_reads.size())) << "each read brought the old value";
    EXPECT_FALSE(t.m_program.View().IsNotificationVisible()) << t.m_program.TextOf(u"notification.text");
    {
        SCOPED_TRACE("after the order's answer, the old value come");
        c.m_expectWaiting(t);
    }
    // On the held clock: only what the answer sent comes now.
    ASSERT_TRUE(t.m_program.AnswerOut());
    {
        SCOPED_TRACE("after the read sent at the answer");
        c.m_expectNew(t);
    }
    ASSERT_TRUE(t.m_program.Tick(4));
    c.m_expectNew(t);
}

INSTANTIATE_TEST_SUITE_P(Orders, DisplayOrderConfirmation, ::testing::ValuesIn(LATE_CASES),
                         Test_NamedBy<&SLateCase::m_pszName>());

// Two presses of a command, the second while the first is out: the two writes reach the device
// back to back, the read again follows the second write's answer, and the command stays pressed
// until that read is answered (the poll that was waiting behind the writes brings the old values).
TEST(DisplayOrderConfirmationRun, TheReadAgainFollowsTheLastOrderOfARun)
{
    SLateProgram t;
    ASSERT_TRUE(t.UsePeer());
    CLateDevice device(*t.m_pPeer, "/writetags", {"/tags"});
    ASSERT_TRUE(t.StartAsAdmin(RUN1));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_TRUE(t.m_program.Tick(3));
    const auto command = [&t]() { return t.StateIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command"); };

    ASSERT_TRUE(t.TapOnly(Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command")));
    ASSERT_TRUE(t.TapOnly(Test_FindShownIn(t.ShowTagRow(ROW_PROVE), u"view.item.tag.command")));
    t.m_program.Advance(4);
    ASSERT_TRUE(t.m_program.AnswerOut());
    EXPECT_EQ(command(), "pressed");
    // The answers still to come: the command is pressed until the last of them, the read sent at
    // the second write's answer.
    int nAnswers = 0;
    while (command() == "pressed" && nAnswers < 4)
    {
        ASSERT_TRUE(t.m_program.AnswerOut());
        ++nAnswers;
    }
    EXPECT_EQ(command(), "normal");
    EXPECT_EQ(device.OldAnswers(), 1) << "the poll waiting behind the writes brought the old values";

    // What reached the device from the first write on: the two writes, the poll that waited behind
    // them, and one read, sent at the second write's answer.
    std::vector<std::string> arrivals = device.Arrivals();
    const auto first = std::find(arrivals.begin(), arrivals.end(), "/writetags");
    ASSERT_NE(first, arrivals.end());
    EXPECT_EQ(std::vector<std::string>(first, arrivals.end()),
              (std::vector<std::string>{"/writetags", "/writetags", "/tags", "/tags"}));
    ASSERT_TRUE(t.m_program.Tick(4));
    EXPECT_EQ(command(), "normal");
}

// A write given in the tag edit display changes a row of the tags page it goes back to. The row
// keeps the value it had before the write until a read sent after the write's answer brings the
// new one; meanwhile it keeps the look of a write waiting (the row pressed), and a read sent
// earlier and answered with the old value does not make it live.
struct SBackCase
{
    const char* m_pszName;
    // The operator leaves the tag edit display himself while the write is out (else its answer
    // takes him back).
    bool m_bBackFirst;
};

void PrintTo(const SBackCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class DisplayOrderConfirmationBack : public ::testing::TestWithParam<SBackCase>
{
};

TEST_P(DisplayOrderConfirmationBack, TheTagsPageShowsTheWrittenRowWaitingUntilItIsReadAgain)
{
    const SBackCase& c = GetParam();
    SLateProgram t;
    ASSERT_TRUE(t.UsePeer());
    CLateDevice device(*t.m_pPeer, "/writetags", {"/tags"});
    ASSERT_TRUE(t.StartAsAdmin(RUN1));
    ASSERT_NE(t.ShowTagRow(ROW_CUTOFF), nullptr);
    // The page's refresh has been answered before, as has, below, the tag edit display's read.
    ASSERT_TRUE(t.m_program.Tick(3));
    const auto value = [&t]() {
        return Test_ShownTextIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.tag.value.text");
    };
    const auto look = [&t]() { return t.StateIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.button"); };
    const std::string sOld = value();
    ASSERT_EQ(look(), "normal");
    ASSERT_NE(sOld, "7.5");
    ASSERT_TRUE(t.Press(Test_FindShownIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.button")));
    ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    ASSERT_TRUE(t.m_program.Tick(5));
    t.m_program.Type(u"7.5");

    // Going back before the answer needs the answer to wait for it: at once, it may be handled
    // before the tap on Accept returns, and the tag edit display takes the operator back itself.
    if (c.m_bBackFirst)
        device.HoldOrderAnswers();
    ASSERT_TRUE(t.TapOnly(t.m_program.FindVisible(u"tag.accept")));
    // The row shows the value from before the write with the look of a write waiting, or the new
    // value live; never the old value live. Which of the two it is at a moment depends on whether
    // the read sent at the write's answer has come back yet, which the pumps here do not hold.
    const auto neverOldLive = [&](const char* pszWhen) {
        const std::string sValue = value();
        const std::string sLook = look();
        EXPECT_TRUE((sValue == sOld && sLook == "pressed") || (sValue == "7.5" && sLook == "normal"))
            << pszWhen << ": " << sValue << " " << sLook;
    };
    if (c.m_bBackFirst)
    {
        // The tags page's refresh goes out behind the write.
        ASSERT_TRUE(t.m_program.View().GoBack());
        t.m_program.Pump();
        ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
        // The write is out (or just answered): its row waits from the press on, wherever it was
        // given.
        neverOldLive("back on the tags page while the write is out");
        EXPECT_EQ(look(), "pressed") << "the write is still out";
        device.OpenOrderAnswers();
    }
    else
    {
        // The tag edit display's poll goes out behind the write.
        t.m_program.Advance(4);
    }
    // The write's answer, and the read sent before it with the old value; then the display the
    // answer went back to, if it did.
    ASSERT_TRUE(t.m_program.AnswerOut());
    t.m_program.Pump();
    ASSERT_EQ(t.Count("/writetags"), 1u);
    ASSERT_EQ(device.OldAnswers(), 1) << "a read out with the write brought the old value";
    EXPECT_FALSE(t.m_program.View().IsNotificationVisible()) << t.m_program.TextOf(u"notification.text");
    ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
    neverOldLive("after the write's answer");

    // On the held clock: the read sent after the write's answer.
    for (int i = 0; i < 3 && value() != "7.5"; ++i)
    {
        ASSERT_TRUE(t.m_program.AnswerOut());
        neverOldLive("after a read");
    }
    EXPECT_EQ(value(), "7.5");
    EXPECT_EQ(look(), "normal");
    ASSERT_TRUE(t.m_program.Tick(4));
    EXPECT_EQ(value(), "7.5");
    EXPECT_EQ(look(), "normal");
}

const SBackCase BACK_CASES[] = {
    {"AnswerGoesBack", false},
    {"BackBeforeTheAnswer", true},
};

INSTANTIATE_TEST_SUITE_P(Orders, DisplayOrderConfirmationBack, ::testing::ValuesIn(BACK_CASES),
                         Test_NamedBy<&SBackCase::m_pszName>());

} // namespace
