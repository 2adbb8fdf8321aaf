// The notification area of the default theme in the running program: its buttons, taps and
// keys answer the notification the application view shows; backing out (cancel, Escape, a tap
// outside the box) answers nothing.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LiveProgram.h"
#include "gui2/AppView.h"
#include "gui2/NotificationDisplay.h"

using namespace GUI2;

namespace
{

// Sits at the end of the view's children and notes every answer that reaches the tree.
class CAnswerRecorder : public CElement
{
public:
    CAnswerRecorder() : CElement(nullptr) {}
    bool HandleEvent(SEvent& event) override
    {
        if (event.m_nType == GUI2_EVENT_NOTIFICATION_CLOSED)
        {
            const SNotificationEvent& closed = static_cast<const SNotificationEvent&>(event);
            m_answers.push_back({closed.m_nResult, closed.m_sKey});
        }
        return CElement::HandleEvent(event);
    }
    std::vector<std::pair<int32_t, tstring>> m_answers;
};

class NotificationDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.Start(480, 800)) << m_program.Failure();
        m_pRecorder = new CAnswerRecorder;
        m_program.View().AddChild(m_pRecorder);
    }
    void Show(int32_t nType)
    {
        m_program.View().ShowNotification(nType, u"Flow limit", u"Write 120 to the flow limit?", u"limit");
        m_program.Settle();
        ASSERT_TRUE(m_program.View().IsNotificationVisible());
    }
    // The single answer so far, or -1.
    int32_t Answer() const
    {
        return m_pRecorder->m_answers.size() == 1 ? m_pRecorder->m_answers[0].first : -1;
    }
    // A tap at the clock's time, as the second tap of a double tap comes.
    bool TapNow(const char16_t* pszName)
    {
        if (!m_program.Tap(pszName))
            return false;
        return m_program.Settle();
    }
    bool ClickInto(const char16_t* pszName)
    {
        CElement* p = m_program.FindVisible(pszName);
        if (!p)
            return false;
        const RECT rc = p->GetRect();
        return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }

    Test_CLiveProgram m_program;
    CAnswerRecorder* m_pRecorder = nullptr; // owned by the view
};

} // namespace

TEST_F(NotificationDisplayTest, TheThemeAreaIsANotificationDisplay)
{
    CNotificationDisplay* pDisplay =
        dynamic_cast<CNotificationDisplay*>(m_program.View().FindByName(u"notificationdisplay"));
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(pDisplay->GetActionYes(), u"notification.yes");
    EXPECT_EQ(pDisplay->GetActionNo(), u"notification.no");
    EXPECT_EQ(pDisplay->GetActionClose(), u"notification.close");
}

TEST_F(NotificationDisplayTest, ButtonsAnswer)
{
    const struct
    {
        int32_t m_nType;
        const char16_t* m_pszButton;
        int32_t m_nResult;
    } cases[] = {
        {GUI2_NOTIFICATION_QUESTION, u"notification.yes", GUI2_NOTIFICATION_RESULT_YES},
        {GUI2_NOTIFICATION_QUESTION, u"notification.no", GUI2_NOTIFICATION_RESULT_NO},
        {GUI2_NOTIFICATION_ENABLE, u"notification.yes", GUI2_NOTIFICATION_RESULT_YES},
        {GUI2_NOTIFICATION_DISABLE, u"notification.no", GUI2_NOTIFICATION_RESULT_NO},
        // Cancel answers neither yes nor no.
        {GUI2_NOTIFICATION_QUESTION, u"notification.cancel", GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_ENABLE, u"notification.cancel", GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_DISABLE, u"notification.cancel", GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_INFO, u"notification.close", GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_ERROR, u"notification.close", GUI2_NOTIFICATION_RESULT_CLOSED},
    };
    for (const auto& c : cases)
    {
        m_pRecorder->m_answers.clear();
        Show(c.m_nType);
        ASSERT_TRUE(ClickInto(c.m_pszButton)) << c.m_nType;
        EXPECT_EQ(Answer(), c.m_nResult) << c.m_nType;
        ASSERT_EQ(m_pRecorder->m_answers.size(), 1u);
        EXPECT_EQ(m_pRecorder->m_answers[0].second, u"limit");
        EXPECT_FALSE(m_program.View().IsNotificationVisible());
    }
}

// A tap on the box beside the buttons closes only an information; a tap outside the box backs
// out of any notification without an answer.
TEST_F(NotificationDisplayTest, ATapOnTheBoxClosesOnlyAnInformationATapOutsideClosesAny)
{
    const struct
    {
        int32_t m_nType;
        int32_t m_nOnBox; // -1: still open
    } cases[] = {
        {GUI2_NOTIFICATION_QUESTION, -1},
        {GUI2_NOTIFICATION_ENABLE, -1},
        {GUI2_NOTIFICATION_DISABLE, -1},
        {GUI2_NOTIFICATION_ERROR, -1},
        {GUI2_NOTIFICATION_INFO, GUI2_NOTIFICATION_RESULT_CLOSED},
    };
    for (const auto& c : cases)
    {
        m_pRecorder->m_answers.clear();
        Show(c.m_nType);
        ASSERT_TRUE(ClickInto(u"notification.text"));
        if (c.m_nOnBox < 0)
        {
            EXPECT_TRUE(m_program.View().IsNotificationVisible()) << c.m_nType;
            EXPECT_TRUE(m_pRecorder->m_answers.empty()) << c.m_nType;
            // On the dimmed screen around the box.
            ASSERT_TRUE(m_program.ClickAt(20, 780));
        }
        EXPECT_FALSE(m_program.View().IsNotificationVisible()) << c.m_nType;
        EXPECT_EQ(Answer(), GUI2_NOTIFICATION_RESULT_CLOSED) << c.m_nType;
    }
    // The tap that closed a notification reaches nothing beneath it: the location stays.
    const tstring sName = m_program.View().GetLocationName();
    for (int32_t nType : {GUI2_NOTIFICATION_INFO, GUI2_NOTIFICATION_QUESTION})
    {
        Show(nType);
        ASSERT_TRUE(m_program.ClickAt(20, 100));
        EXPECT_FALSE(m_program.View().IsNotificationVisible());
        EXPECT_EQ(m_program.View().GetLocationName(), sName);
    }
}

// The taps of the press that opened a notification (within half a second of its showing) reach
// nothing, neither its buttons nor the box.
TEST_F(NotificationDisplayTest, TapsWithinHalfASecondOfTheShowingAreIgnored)
{
    const struct
    {
        int32_t m_nType;
        const char16_t* m_pszInto;
        int32_t m_nResult;
    } cases[] = {
        {GUI2_NOTIFICATION_INFO, u"notification.text", GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_QUESTION, u"notification.yes", GUI2_NOTIFICATION_RESULT_YES},
        {GUI2_NOTIFICATION_QUESTION, u"notification.no", GUI2_NOTIFICATION_RESULT_NO},
    };
    for (const auto& c : cases)
    {
        m_pRecorder->m_answers.clear();
        Show(c.m_nType);
        ASSERT_TRUE(TapNow(c.m_pszInto));
        m_program.App().m_nNow += GUI2_NOTIFICATION_TAP_GUARD_MS - 1;
        ASSERT_TRUE(TapNow(c.m_pszInto));
        EXPECT_TRUE(m_program.View().IsNotificationVisible()) << c.m_nType;
        EXPECT_TRUE(m_pRecorder->m_answers.empty()) << c.m_nType;
        m_program.App().m_nNow += 1;
        ASSERT_TRUE(TapNow(c.m_pszInto));
        EXPECT_FALSE(m_program.View().IsNotificationVisible()) << c.m_nType;
        EXPECT_EQ(Answer(), c.m_nResult) << c.m_nType;
    }
    // Keys are no taps: Escape backs out at once.
    m_pRecorder->m_answers.clear();
    Show(GUI2_NOTIFICATION_QUESTION);
    m_program.PressKey(27);
    m_program.Settle();
    EXPECT_EQ(Answer(), GUI2_NOTIFICATION_RESULT_CLOSED);
}

// Enter presses yes where it is offered, else close; Escape backs out without an answer, on
// every type.
TEST_F(NotificationDisplayTest, EnterAnswersAndEscapeBacksOut)
{
    const struct
    {
        int32_t m_nType;
        uint32_t m_nKey;
        int32_t m_nResult;
    } cases[] = {
        {GUI2_NOTIFICATION_QUESTION, 13, GUI2_NOTIFICATION_RESULT_YES},
        {GUI2_NOTIFICATION_QUESTION, 27, GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_ENABLE, 27, GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_DISABLE, 27, GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_INFO, 13, GUI2_NOTIFICATION_RESULT_CLOSED}, // yes is hidden: close
        {GUI2_NOTIFICATION_INFO, 27, GUI2_NOTIFICATION_RESULT_CLOSED},
        {GUI2_NOTIFICATION_ERROR, 13, GUI2_NOTIFICATION_RESULT_CLOSED},
    };
    for (const auto& c : cases)
    {
        m_pRecorder->m_answers.clear();
        Show(c.m_nType);
        m_program.PressKey(c.m_nKey);
        m_program.Settle();
        EXPECT_EQ(Answer(), c.m_nResult) << c.m_nType << " key " << c.m_nKey;
        EXPECT_FALSE(m_program.View().IsNotificationVisible());
    }
}

TEST_F(NotificationDisplayTest, EnterDoesNotAnswerYesWhenYesIsDisabled)
{
    m_program.View().ShowNotification(GUI2_NOTIFICATION_QUESTION, u"Flow limit", u"No right to write.", u"limit",
                                      tstring(), tstring(), GUI2_NOTIFICATION_BUTTON_NONE,
                                      GUI2_NOTIFICATION_BUTTON_YES);
    m_program.Settle();
    m_program.PressKey(13);
    m_program.Settle();
    EXPECT_TRUE(m_program.View().IsNotificationVisible()) << "no choice of Enter is there to press";
    EXPECT_TRUE(m_pRecorder->m_answers.empty());
    m_program.PressKey(27);
    m_program.Settle();
    EXPECT_EQ(Answer(), GUI2_NOTIFICATION_RESULT_CLOSED);
}

// A change of user ends every question before an order: the one shown is closed without an
// answer, those waiting leave the queue, and their orders are told not sent in one message that
// comes next. Whatever asks before no order stays, in its place.
TEST_F(NotificationDisplayTest, AChangeOfUserEndsTheQuestionsBeforeOrders)
{
    CAppView& view = m_program.View();
    const auto ask = [&view](const char16_t* pszTitle, const char16_t* pszKey, const tstring& sOrder) {
        view.ShowNotification(GUI2_NOTIFICATION_QUESTION, pszTitle, u"Sure?", pszKey, tstring(), tstring(),
                              GUI2_NOTIFICATION_BUTTON_NONE, GUI2_NOTIFICATION_BUTTON_NONE, 0,
                              GUI2_NOTIFICATION_RESULT_CLOSED, sOrder);
    };
    const auto read = [this, &view]() {
        std::vector<std::string> seen;
        for (int i = 0; i < 8 && view.IsNotificationVisible(); ++i)
        {
            seen.push_back(m_program.TextOf(u"notification.title") + ": " + m_program.TextOf(u"notification.text"));
            view.CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED);
        }
        return seen;
    };
    const std::string sNotSent = "Not sent: The user changed before these orders were sent:";

    // Shown: a question before no order. Waiting: two before orders, one before none.
    ask(u"Remove device", u"device", tstring());
    ask(u"Flow limit (Off)", u"limit", u"Flow limit");
    ask(u"Forget the list", u"list", tstring());
    ask(u"Heater (On)", u"heater", u"Heater");
    ASSERT_EQ(view.GetQueuedNotificationCount(), 3u);
    view.OnUserChanged();
    EXPECT_TRUE(m_pRecorder->m_answers.empty());
    EXPECT_EQ(read(), (std::vector<std::string>{"Remove device: Sure?", "Forget the list: Sure?",
                                                sNotSent + "\r\nFlow limit\r\nHeater"}));

    // Shown: a question before an order; it closes without an answer, the message takes its place.
    m_pRecorder->m_answers.clear();
    ask(u"Flow limit (Off)", u"limit", u"Flow limit");
    ask(u"Remove device", u"device", tstring());
    ASSERT_TRUE(view.IsNotificationVisible());
    view.OnUserChanged();
    ASSERT_EQ(m_pRecorder->m_answers.size(), 1u);
    EXPECT_EQ(m_pRecorder->m_answers[0], std::make_pair(int32_t(GUI2_NOTIFICATION_RESULT_CLOSED), tstring(u"limit")));
    EXPECT_EQ(read(), (std::vector<std::string>{"Remove device: Sure?", sNotSent + "\r\nFlow limit"}));

    // Nothing asks before an order: nothing is told.
    view.OnUserChanged();
    EXPECT_FALSE(view.IsNotificationVisible());
}

TEST(NotificationDisplay, Screenshots)
{
    const struct
    {
        int32_t m_nWidth, m_nHeight;
        const char* m_pszReference;
    } layouts[] = {{480, 800, "display-portrait-notification"}, {1024, 768, "display-landscape-notification"}};
    for (const auto& l : layouts)
    {
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(l.m_nWidth, l.m_nHeight)) << program.Failure();
        ASSERT_TRUE(program.GoToPath(u"/"));
        program.View().ShowNotification(GUI2_NOTIFICATION_QUESTION, u"Flow limit",
                                        u"Write 120 m\u00B3/h to the flow limit of meter run 1?", u"limit");
        program.Settle();
        cairo_surface_t* pSurface = program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, l.m_pszReference), "") << l.m_pszReference;
        cairo_surface_destroy(pSurface);
    }
}
