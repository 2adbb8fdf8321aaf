#include "gui2/AlarmsDisplay.h"

#include <vector>

#include "gui/model/Dashboard.h"
#include "gui/model/Navigation.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AlarmEditDisplay.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

namespace GUI2
{

namespace
{
// Lines of an alarm's text in its row, at the row's font size.
constexpr int32_t GUI2_ALARMS_TEXT_LINES = 2;
// The order name of acknowledging all alarms.
const char16_t* const ORDER_ACKALL = u"ackalarms";
} // namespace

CAlarmsDisplay::CAlarmsDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost), m_alarmsFeed(*this, GUI::WEBREQUEST_ID_ALARMS, GUI2_ALARMS_PERIOD_MS,
                                         GUI2_ALARMS_TIMEOUT_MS, u"Failed to obtain alarms."),
      m_ackSlot(GUI::WEBREQUEST_ID_ACKALARMS, 0, GUI2_ALARMS_TIMEOUT_MS)
{
    m_alarmsFeed.SetParser([this](Core_CLogStream* pLog) {
        return GetAlarmsPage() ? std::make_unique<GUI::CAlarmsParser>(pLog) : nullptr;
    });
}

CAlarmsDisplay::~CAlarmsDisplay() = default;

const char16_t* CAlarmsDisplay::GetStateName(int32_t nState)
{
    if (nState & GUI2_ALARM_STATE_DISABLED)
        return u"disabled";
    if (nState & GUI2_ALARM_STATE_SUPPRESSED)
        return u"suppressed";
    const bool bActive = (nState & GUI2_ALARM_STATE_ACTIVE) != 0;
    const bool bAcked = (nState & GUI2_ALARM_STATE_ACKED) != 0;
    if (bActive)
        return bAcked ? u"active_acked" : u"active_unacked";
    return bAcked ? u"inactive_acked" : u"inactive_unacked";
}

// ---- Events ----

bool CAlarmsDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        SetVisibleByName(u"button.ack", true, false);
        break;
    case GUI2_EVENT_COMMAND:
        if (event.m_pSource && event.m_pSource->GetName().Equals(u"button.ack", true))
        {
            AcknowledgeAll();
            return true;
        }
        break;
    default:
        break;
    }
    return CItemsDisplay::HandleEvent(event);
}

const GUI::CAlarmsPage* CAlarmsDisplay::GetAlarmsPage() const
{
    return GetCurrentPageOf<GUI::CAlarmsPage>(GUI::XMLPAGE_TYPE_ALARMS);
}

void CAlarmsDisplay::Clear()
{
    m_pAlarms.reset();
    m_sShownName.clear();
    m_sShownParameter.clear();
    m_nShownLanguage = -1;
    ClearOrderHolds();
    m_nCountRead = 0;
    m_bCountHeld = false;
}

void CAlarmsDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    const bool bSameLocation = pView->GetLocationName() == m_sShownName && GetLanguage() == m_nShownLanguage;
    if (m_pAlarms && !m_alarmsFeed.IsStale() && bSameLocation)
    {
        HideOverlays(true);
        // As after a rebuild, a parameter that names no page means the first one.
        if (CItemView* pItemView = GetItemView())
            pItemView->SetCurrentPage(0);
        ApplyPageParameter();
        RefreshVisibleItems();
        UpdateAckButton(true);
        m_sShownParameter = pView->GetLocationParameter();
        RequestAlarms();
        return;
    }
    if (!bSameLocation)
        Clear();
    m_sShownName = pView->GetLocationName();
    m_sShownParameter = pView->GetLocationParameter();
    m_nShownLanguage = GetLanguage();
    HideOverlays(true);
    // Empty while the held data is stale; an answer with the same cache id fills it again.
    Rebuild();
    UpdateAckButton(true);
    if (GetAlarmsPage())
    {
        RequestAlarms();
        ShowLoading(nullptr, true);
    }
}

void CAlarmsDisplay::OnTick()
{
    ReadAfterAcknowledging();
    if (m_alarmsFeed.IsPollDue())
    {
        CAppView* pView = GetAppView();
        // Without a document this repeats the first request, so a failed one is not the end.
        if (pView && pView->GetLocationName() == m_sShownName && GetAlarmsPage())
            RequestAlarms();
    }
    // The dashboard moves on its own poll; an unchanged count repaints nothing.
    UpdateAckButton(true);
}

bool CAlarmsDisplay::RequestAlarms()
{
    const GUI::CAlarmsPage* pPage = GetAlarmsPage();
    if (!pPage)
        return false;
    if (!m_alarmsFeed.Request(GUI::MakeAlarmsPath(GetUserKey(), GetLanguage(), pPage->m_sFilter,
                                                  pPage->m_sSortOrder, pPage->m_sTimestampFormat,
                                                  m_pAlarms ? m_pAlarms->m_nCacheId : -1)))
        return false;
    OrderReadSent(m_alarmsFeed.GetSlot().GetSequence());
    return true;
}

bool CAlarmsDisplay::IsAckWaiting() const
{
    return IsOrderOrHoldWaiting(ORDER_ACKALL);
}

bool CAlarmsDisplay::IsCountHeld() const
{
    if (IsOrderWaiting(ORDER_ACKALL))
        return true;
    if (!m_bCountHeld)
        return false;
    // Read again but not answered yet; a dashboard dropped by the controller holds no count.
    return m_nCountRead == 0 ||
           (Host().GetDashboard() && static_cast<int32_t>(Host().GetDashboardRead() - m_nCountRead) < 0);
}

void CAlarmsDisplay::ReadAfterAcknowledging()
{
    ReadAfterOrders([this] {
        // The rows first, when shown; the count is the controller's: its read goes now too,
        // shown or not.
        if (IsVisible())
            RequestAlarms();
        if (m_bCountHeld && m_nCountRead == 0)
        {
            m_nCountRead = Host().ReadDashboardAgain();
            m_bCountHeld = m_nCountRead != 0;
        }
    });
}

void CAlarmsDisplay::AcknowledgeAll()
{
    // Enter or a button drawn before the user changed: the right is asked now.
    if (!Host().MayAcknowledgeAlarms())
        return;
    if (!TakeOrderPress(ORDER_ACKALL))
        return;
    SOrderSpec order;
    order.m_sKey = ORDER_ACKALL;
    order.m_sTitle = Translate(u"ackall");
    // Acknowledged or not, refused or lost: the list and the count are read before they are
    // shown as current again.
    order.m_nHold = SOrderSpec::HOLD_ALWAYS;
    order.m_makePath = [this](const tstring& sUserKey) {
        return GUI::MakeAckAlarmsPath(sUserKey, GetLanguage(), -1);
    };
    order.m_onAnswer = [this](GUI::CWebRequestBase* pRequest) {
        m_bCountHeld = true;
        m_nCountRead = 0;
        OnAcknowledgeAnswer(pRequest);
    };
    PlaceOrder(m_ackSlot, std::move(order));
}

void CAlarmsDisplay::OnOrdersChanged()
{
    // After the last acknowledgement of a run.
    ReadAfterAcknowledging();
    UpdateAckButton(true);
}

void CAlarmsDisplay::OnDashboardChanged()
{
    UpdateAckButton(true);
}

// ---- Answers ----

bool CAlarmsDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    if (!pRequest)
        return false;
    // Taken before the answer is accepted, which makes the slot fresh.
    const bool bWasStale = m_alarmsFeed.IsStale();
    // Away from an alarm page an answer has no rows to go to.
    if (m_alarmsFeed.TakeResponse(pRequest, GetAlarmsPage() != nullptr,
                                  [this, bWasStale, pRequest](std::unique_ptr<GUI::CAlarms> pNew) {
                                      const bool bReleased = OrderReadAnswered(pRequest->GetUserData());
                                      OnAlarms(std::move(pNew), bWasStale, bReleased);
                                  }))
        return true;
    return false;
}

void CAlarmsDisplay::OnAlarms(std::unique_ptr<GUI::CAlarms> pNew, bool bWasStale, bool bReleased)
{
    if (bReleased)
        UpdateAckButton(true);
    // An acknowledgement waits, or was answered after this read went out: the states that came
    // may be the ones from before it. The rows shown stay until a read sent after it.
    if (m_pAlarms && IsAckWaiting() && !bWasStale)
    {
        ShowListOverlay(true);
        return;
    }
    if (m_pAlarms && pNew->m_nCacheId == m_pAlarms->m_nCacheId)
    {
        if (bWasStale)
        {
            ShowListOverlay(true);
            Rebuild();
            UpdateAckButton(true);
        }
        else
        {
            // Nothing changed; only an error shown for an earlier answer ends.
            ShowListOverlay(true);
        }
        return;
    }
    m_pAlarms = std::move(pNew);
    ShowListOverlay(true);
    Rebuild();
    UpdateAckButton(true);
}

void CAlarmsDisplay::OnAcknowledgeAnswer(GUI::CWebRequestBase* pRequest)
{
    // A success shows itself through the read that follows every answer.
    if (pRequest->IsSucceeded())
        return;
    // The device may have acknowledged the alarms: the read that follows every answer tells.
    const bool bLost = pRequest->IsAnswerLost();
    if (CAppView* pView = GetAppView())
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, Translate(u"ackall"),
                                bLost ? Translate(u"ordernoanswer") : tstring(pRequest->GetStateText()), tstring());
}

void CAlarmsDisplay::ShowListOverlay(bool bRedraw)
{
    if (m_pAlarms && m_pAlarms->GetItems().empty())
        ShowEmpty(Translate(u"noalarms"), bRedraw);
    else
        HideOverlays(bRedraw);
}

void CAlarmsDisplay::UpdateAckButton(bool bRedraw)
{
    const bool bMay = Host().MayAcknowledgeAlarms();
    // The count of a dashboard read before the acknowledgement's answer may be the one from
    // before it: the button keeps what it shows, pressed, until a dashboard read after it came.
    if (IsCountHeld() || IsAckWaiting())
    {
        SetOrderButtonState(u"button.ack", bMay, true, bRedraw);
        return;
    }
    m_bCountHeld = false;
    const GUI::CDashboard* pDashboard = Host().GetDashboard();
    const GUI::CAlarmIndicator* pIndicator = pDashboard ? pDashboard->GetAlarmIndicator() : nullptr;
    const tstring sAckAll = Translate(u"ackall");
    if (!pIndicator || pIndicator->m_sUnackedCount.IsEmpty())
    {
        SetTextByName(u"button.ack", sAckAll, bRedraw ? 1 : 0);
        SetVisibleByName(u"button.ack", true, bRedraw);
    }
    else if (pIndicator->m_sUnackedCount == u"0")
        SetVisibleByName(u"button.ack", false, bRedraw);
    else
    {
        tstring sText;
        sText.Format(u"%s (%s)", sAckAll, pIndicator->m_sUnackedCount);
        SetTextByName(u"button.ack", sText, bRedraw ? 1 : 0);
        SetVisibleByName(u"button.ack", true, bRedraw);
    }
    SetOrderButtonState(u"button.ack", bMay, false, bRedraw);
}

// ---- Items ----

void CAlarmsDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    if (!pItemView || !m_pAlarms || m_alarmsFeed.IsStale())
        return;
    const size_t nCount = m_pAlarms->GetItems().size();
    for (size_t i = 0; i < nCount; ++i)
        pItemView->AddItem(i);
}

void CAlarmsDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    const GUI::CAlarmsPage* pPage = GetAlarmsPage();
    if (!pElement || !pPage || !m_pAlarms)
        return;
    const size_t nIndex = pElement->GetUserData();
    const std::vector<GUI::CAlarm*>& alarms = m_pAlarms->GetItems();
    if (nIndex >= alarms.size())
        return;
    const GUI::CAlarm& alarm = *alarms[nIndex];
    pElement->SetVisibleByName(u"view.item.datetime", pPage->m_bTimestamp, bRedraw);
    SplitDateTime(pElement, alarm.m_sTimestamp);
    pElement->SetStateByName(u"view.item.alarm.state", GetStateName(alarm.m_nState), bRedraw);
    // A text longer than its row keeps its size and ends in an ellipsis: the row opens the
    // alarm's details, where it is shown whole.
    Core_POSITION pos = pElement->FindAllByName(u"view.item.alarm.text");
    while (pos)
        pElement->NextFound(pos)->GetTextPart(true)->SetMaxLines(GUI2_ALARMS_TEXT_LINES);
    pElement->SetTextByName(u"view.item.alarm.text", alarm.m_sText, bRedraw ? 1 : 0);
}

void CAlarmsDisplay::ItemClicked(CElement* pItem, CElement* /*pPressed*/)
{
    const GUI::CAlarmsPage* pPage = GetAlarmsPage();
    CAppView* pView = GetAppView();
    if (!pItem || !pPage || !pView || !m_pAlarms)
        return;
    const size_t nIndex = pItem->GetUserData();
    const std::vector<GUI::CAlarm*>& alarms = m_pAlarms->GetItems();
    if (nIndex >= alarms.size())
        return;
    pView->NavigateChild(
        GUI2_DISPLAY_ALARMEDIT,
        CAlarmEditDisplay::MakeLocationName(alarms[nIndex]->m_nId, pPage->m_sTimestampFormat), tstring(),
        true);
}

} // namespace GUI2
