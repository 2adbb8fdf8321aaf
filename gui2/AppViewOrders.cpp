#include "gui2/AppView.h"

// What the view keeps about the orders of every display: the answers offered to the display
// that gave them, the "not sent" messages, the orders answered elsewhere, and what a change of
// user ends. An answer to a question before an order given while the user is not decided yet
// (the device forgot his key and his automatic login has not answered) is neither dropped nor
// given as nobody's: it waits for the decision. The same user back takes it as his; another
// user, or nobody, is told that it was not sent.

#include <algorithm>

#include "gui2/Display.h"
#include "gui2/Event.h"

namespace GUI2
{

bool CAppView::OfferOrderAnswer(CElement* pElement, GUI::CWebRequestBase* pRequest)
{
    for (CElement* p = pElement->GetFirstChild(); p; p = p->GetNextSibling())
    {
        CDisplay* pDisplay = dynamic_cast<CDisplay*>(p);
        if (pDisplay && pDisplay->TakeOrderAnswer(pRequest))
            return true;
        if (OfferOrderAnswer(p, pRequest))
            return true;
    }
    return false;
}

void CAppView::TellNotSent(const char16_t* pszReasonKey, const std::vector<tstring>& titles)
{
    if (titles.empty() || !pszReasonKey)
        return;
    // One line per title with its count: a press repeated while the device was slow is one
    // order the operator meant, not a list of them.
    const auto add = [&titles](std::vector<std::pair<tstring, uint32_t>>& lines) {
        for (const tstring& sTitle : titles)
        {
            auto it =
                std::find_if(lines.begin(), lines.end(), [&sTitle](const std::pair<tstring, uint32_t>& line) {
                    return line.first == sTitle;
                });
            if (it != lines.end())
                ++it->second;
            else
                lines.emplace_back(sTitle, 1u);
        }
    };
    const auto compose = [this, pszReasonKey](const std::vector<std::pair<tstring, uint32_t>>& lines) {
        tstring sText = Translate(pszReasonKey);
        for (const auto& [sTitle, nCount] : lines)
        {
            sText += u"\r\n" + sTitle;
            if (nCount > 1)
                sText.AppendFormat(u" (%u)", nCount);
        }
        return sText;
    };
    // The key says what the lines are for, so later ones join them while they wait or show: one
    // box says what one change of user, or one run of presses, left unsent, however many
    // displays held them and however late each was dropped.
    const tstring sKey = tstring(u"#notsent:") + pszReasonKey;
    if (IsNotificationVisible() && !m_bReportingClose && m_sNotificationKey == sKey)
    {
        add(m_notificationNotSent);
        SetText(u"notification.text", compose(m_notificationNotSent));
        return;
    }
    for (SNotification& waiting : m_queuedNotifications)
    {
        if (waiting.m_sKey == sKey)
        {
            add(waiting.m_notSent);
            waiting.m_sText = compose(waiting.m_notSent);
            return;
        }
    }
    SNotification notification;
    notification.m_nType = GUI2_NOTIFICATION_ERROR;
    notification.m_sTitle = Translate(u"notsent");
    notification.m_sKey = sKey;
    add(notification.m_notSent);
    notification.m_sText = compose(notification.m_notSent);
    QueueNotification(std::move(notification));
}

void CAppView::ForEachDisplay(CElement* pElement, const std::function<void(CDisplay&)>& fn)
{
    for (CElement* p = pElement->GetFirstChild(); p; p = p->GetNextSibling())
    {
        if (CDisplay* pDisplay = dynamic_cast<CDisplay*>(p))
            fn(*pDisplay);
        else
            ForEachDisplay(p, fn);
    }
}

void CAppView::NoteOrderAnswered(const tstring& sOrder)
{
    std::erase(m_answeredOrders, sOrder);
    if (m_answeredOrders.size() >= GUI2_ANSWERED_ORDERS_MAX)
        m_answeredOrders.erase(m_answeredOrders.begin());
    m_answeredOrders.push_back(sOrder);
}

std::vector<tstring> CAppView::TakeAnsweredOrders(const std::function<bool(const tstring&)>& isMine)
{
    std::vector<tstring> taken;
    std::erase_if(m_answeredOrders, [&isMine, &taken](const tstring& sOrder) {
        if (!isMine(sOrder))
            return false;
        taken.push_back(sOrder);
        return true;
    });
    return taken;
}

bool CAppView::IsOrderWaitingAnywhere(const tstring& sOrder)
{
    bool bWaiting = false;
    ForEachDisplay(this, [&sOrder, &bWaiting](CDisplay& display) {
        bWaiting = bWaiting || (display.HasOrders() && display.IsOrderWaiting(sOrder));
    });
    return bWaiting;
}

void CAppView::OnUserChanged()
{
    ForEachDisplay(this, [](CDisplay& display) { display.OnUserChanged(); });
    // A question asked for the user who left must not give his order to whoever answers it, nor
    // an answer given to one while it was not known who would come back.
    std::vector<tstring> questions;
    for (const SHeldAnswer& answer : m_heldAnswers)
        questions.push_back(answer.m_sOrder);
    m_heldAnswers.clear();
    const bool bCloseShown = IsNotificationVisible() && !m_sNotificationOrder.IsEmpty();
    if (bCloseShown)
        questions.push_back(m_sNotificationOrder);
    for (auto it = m_queuedNotifications.begin(); it != m_queuedNotifications.end();)
    {
        if (it->m_sOrder.IsEmpty())
        {
            ++it;
            continue;
        }
        questions.push_back(it->m_sOrder);
        it = m_queuedNotifications.erase(it);
    }
    if (questions.empty())
        return;
    if (m_pLog)
        m_pLog->LogWarning(u"GUI", u"%u question(s) before an order closed: the user changed",
                           static_cast<uint32_t>(questions.size()));
    // Told while the question still shows, so its line joins those of the orders dropped above,
    // and what follows it is that message.
    TellNotSent(u"notsentuser", questions);
    if (bCloseShown)
        CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED);
}

bool CAppView::HoldAnswerForTheUser(int32_t nResult)
{
    // Closing the question orders nothing: it needs no user.
    if (m_sNotificationOrder.IsEmpty() || nResult == GUI2_NOTIFICATION_RESULT_CLOSED || !Host().IsUserUndecided())
        return false;
    m_heldAnswers.push_back(
        SHeldAnswer{nResult, m_nNotificationType, m_sNotificationKey, m_sNotificationOrder, GetPressTime()});
    if (m_pLog)
        m_pLog->LogInfo(u"GUI", u"The answer to the question before \"%s\" waits until the user is known",
                        m_sNotificationOrder);
    return true;
}

void CAppView::OnUserKept()
{
    std::vector<SHeldAnswer> answers;
    answers.swap(m_heldAnswers);
    for (const SHeldAnswer& answer : answers)
    {
        // As given by his tap: its order's bound runs from then.
        CPressScope press(*this, answer.m_nPressTime);
        SNotificationEvent event(answer.m_nResult, answer.m_nType, answer.m_sKey);
        event.m_pSource = this;
        const bool bOuter = !m_bReportingClose;
        m_bReportingClose = true;
        DispatchEvent(event);
        if (bOuter)
            m_bReportingClose = false;
    }
    ShowNextNotification();
}

} // namespace GUI2
