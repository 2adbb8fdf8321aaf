#include "gui2/AppView.h"

// What the view keeps about the orders of every display: the answers offered to the display
// that gave them, the "not sent" messages, the orders answered elsewhere, and what a change of
// user ends. An answer to a question before an order given while the user is not decided yet
// (the device forgot his key and his automatic login has not answered) is neither dropped nor
// given as nobody's: its order is made at the tap, as the display saw it then, and held here, not
// by the display, which may be left or show other rows meanwhile. The same user back places it
// under his new key; every other ending tells it not sent, with its reason.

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
    // The display the operator is on may show what it changed: its read goes before the request
    // queue lets the reads waiting go, which it does once this answer is handled.
    ForEachDisplay(this, [](CDisplay& display) {
        if (display.IsShown())
            display.OnOrderAnsweredElsewhere();
    });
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
    bool bWaiting = std::any_of(m_heldOrders.begin(), m_heldOrders.end(),
                                [&sOrder](const SHeldOrder& held) { return held.m_spec.m_sKey == sOrder; });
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
    if (!questions.empty() && m_pLog)
        m_pLog->LogWarning(u"GUI", u"%u question(s) before an order closed: the user changed",
                           static_cast<uint32_t>(questions.size()));
    // Told while the question still shows, so their lines join those of the orders dropped above,
    // and what follows it is that message.
    EndHeldOrders(u"notsentuser", [](const SHeldOrder&) { return true; });
    TellNotSent(u"notsentuser", questions);
    if (bCloseShown)
        CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED);
}

void CAppView::HoldOrder(CDisplay& display, GUI::CRequestSlot& slot, SOrderSpec spec)
{
    m_heldOrders.push_back(SHeldOrder{&display, display.GetSerial(), &slot, std::move(spec), GetPressTime()});
}

CDisplay* CAppView::FindHeldDisplay(const SHeldOrder& held)
{
    CDisplay* pFound = nullptr;
    ForEachDisplay(this, [&held, &pFound](CDisplay& display) {
        if (&display == held.m_pDisplay && display.GetSerial() == held.m_nDisplaySerial)
            pFound = &display;
    });
    return pFound;
}

void CAppView::EndHeldOrders(const char16_t* pszReasonKey, const std::function<bool(const SHeldOrder&)>& end)
{
    std::vector<tstring> titles;
    std::vector<CDisplay*> displays;
    std::erase_if(m_heldOrders, [&](const SHeldOrder& held) {
        if (!end(held))
            return false;
        titles.push_back(held.m_spec.m_sTitle);
        if (CDisplay* pDisplay = FindHeldDisplay(held))
            displays.push_back(pDisplay);
        return true;
    });
    TellHeldNotSent(pszReasonKey, titles);
    // Their controls no longer show them waiting.
    for (CDisplay* pDisplay : displays)
        pDisplay->RefreshOrderLook();
}

void CAppView::OnUserKept()
{
    std::vector<SHeldOrder> held;
    held.swap(m_heldOrders);
    std::vector<tstring> gone;
    for (SHeldOrder& order : held)
    {
        CDisplay* pDisplay = FindHeldDisplay(order);
        if (!pDisplay)
        {
            gone.push_back(order.m_spec.m_sTitle);
            continue;
        }
        // As given by his tap: its bound runs from then, and one past it is told not sent.
        CPressScope press(*this, order.m_nPressTime);
        pDisplay->PlaceHeldOrder(*order.m_pSlot, std::move(order.m_spec));
    }
    TellHeldNotSent(u"notsentgone", gone);
}

void CAppView::TellHeldNotSent(const char16_t* pszReasonKey, const std::vector<tstring>& titles)
{
    if (titles.empty())
        return;
    if (m_pLog)
        m_pLog->LogWarning(u"GUI", u"%u order(s) held for the user not sent (%s)",
                           static_cast<uint32_t>(titles.size()), pszReasonKey);
    TellNotSent(pszReasonKey, titles);
}

} // namespace GUI2
