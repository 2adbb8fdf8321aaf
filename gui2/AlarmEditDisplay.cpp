#include "gui2/AlarmEditDisplay.h"

#include "core/NumText.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"

namespace GUI2
{

CAlarmEditDisplay::CAlarmEditDisplay(CAppViewHost* pHost)
    : CDisplay(pHost), m_alarmFeed(*this, GUI::WEBREQUEST_ID_ALARMEDIT, GUI2_ALARMEDIT_POLL_MS,
                                   GUI2_ALARMEDIT_TIMEOUT_MS, u"Failed to obtain the alarm."),
      m_ackSlot(GUI::WEBREQUEST_ID_ACKALARMS, 0, GUI2_ALARMEDIT_TIMEOUT_MS),
      m_suppressSlot(GUI::WEBREQUEST_ID_SUPPRESSALARM, 0, GUI2_ALARMEDIT_TIMEOUT_MS)
{
    m_alarmFeed.SetParser([](Core_CLogStream* pLog) { return std::make_unique<GUI::CAlarmsParser>(pLog); });
}

CAlarmEditDisplay::~CAlarmEditDisplay() = default;

// ---- Location names ----

tstring CAlarmEditDisplay::MakeLocationName(int32_t nId, const tstring& sDateTimeFormat)
{
    tstring sName;
    sName.Format(u"%ld", nId);
    if (!sDateTimeFormat.IsEmpty())
    {
        sName += u"&";
        sName += sDateTimeFormat;
    }
    return sName;
}

bool CAlarmEditDisplay::ParseLocationName(const tstring& sName, SAlarmEditLocation& location)
{
    const size_t nAmp = sName.find(u'&');
    const tstring sId(nAmp == tstring::npos ? sName : tstring(sName.substr(0, nAmp)));
    int32_t nId = 0;
    if (sId.IsEmpty() || Core_TextToLong(sId.c_str(), &nId, true) != CORE_RESULT_OK)
        return false;
    location.m_nId = nId;
    location.m_sDateTimeFormat = nAmp == tstring::npos ? tstring() : tstring(sName.substr(nAmp + 1));
    return true;
}

const GUI::CAlarm* CAlarmEditDisplay::GetAlarm() const
{
    if (!m_pAlarm || m_pAlarm->GetItems().size() != 1)
        return nullptr;
    return m_pAlarm->GetItems()[0];
}

bool CAlarmEditDisplay::CurrentLocation(SAlarmEditLocation& location) const
{
    CAppView* pView = const_cast<CAlarmEditDisplay*>(this)->GetAppView();
    return pView && ParseLocationName(pView->GetLocationName(), location);
}

// ---- Events ----

bool CAlarmEditDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_COMMAND: {
        const CElement* pSource = event.m_pSource;
        if (!pSource)
            break;
        const tstring& sName = pSource->GetName();
        if (sName.Equals(u"alarm.acknowledge", true))
        {
            Acknowledge();
            return true;
        }
        if (sName.Equals(u"alarm.desc", true))
        {
            ShowDescription();
            return true;
        }
        // No request exists for these: taken, so that they do nothing elsewhere either.
        if (sName.Equals(u"alarm.suppress", true) || sName.Equals(u"alarm.unsuppress", true))
            return true;
        break;
    }
    default:
        break;
    }
    return CDisplay::HandleEvent(event);
}

// ---- Show, clear and requests ----

void CAlarmEditDisplay::OnTick()
{
    ReadAfterAcknowledging();
    if (m_alarmFeed.IsPollDue())
        SendAlarmRequest();
}

void CAlarmEditDisplay::OnShow()
{
    if (m_alarmFeed.IsStale())
        Clear();
    CAppView* pView = GetAppView();
    const tstring sLocation = pView ? pView->GetLocationName() : tstring();
    if (m_pAlarm && sLocation == m_sShownLocation)
    {
        // The texts too: the title belongs to whichever display was shown last.
        UpdateTexts(true);
        SendAlarmRequest();
        return;
    }
    Clear();
    HideOverlays(true);
    // An empty form says what it waits for.
    if (SendAlarmRequest())
        ShowLoading(nullptr, true);
    UpdateTexts(true);
    m_sShownLocation = sLocation;
}

void CAlarmEditDisplay::Clear()
{
    m_pAlarm.reset();
    m_sShownLocation.clear();
    ClearOrderHolds();
}

bool CAlarmEditDisplay::SendAlarmRequest()
{
    SAlarmEditLocation location;
    if (!CurrentLocation(location))
        return false;
    CAppView* pView = GetAppView();
    if (!m_alarmFeed.Request(
            GUI::MakeAlarmPath(GetUserKey(), GetLanguage(), location.m_nId, location.m_sDateTimeFormat),
            pView ? pView->GetLocationName() : tstring()))
        return false;
    OrderReadSent(m_alarmFeed.GetSlot().GetSequence());
    return true;
}

bool CAlarmEditDisplay::IsAckWaiting(int32_t nAlarmId) const
{
    return IsOrderOrHoldWaiting(OrderOf(nAlarmId));
}

void CAlarmEditDisplay::ReadAfterAcknowledging()
{
    ReadAfterOrders([this] {
        if (IsVisible())
            SendAlarmRequest();
    });
}

bool CAlarmEditDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    if (!pRequest)
        return false;
    if (AcceptSlotResponse(m_suppressSlot, pRequest))
    {
        OnAcknowledgeAnswer(pRequest, GetAlarm() ? GetAlarm()->m_sText : tstring());
        return true;
    }
    SAlarmEditLocation location;
    return m_alarmFeed.TakeResponse(
        pRequest, CurrentLocation(location),
        [this, pRequest](std::unique_ptr<GUI::CAlarms> pAlarms, const tstring& sLocation) {
            HideOverlays(true);
            OrderReadAnswered(pRequest->GetUserData());
            // An acknowledgement of the alarm shown waits, or was answered after this read went
            // out: what came may be the alarm as it was before. It stays as shown.
            if (const GUI::CAlarm* pShown = GetAlarm(); pShown && IsAckWaiting(pShown->m_nId))
                return;
            // The alarm asked for, from whatever list came: a device that ignores the id filter
            // answers with all its alarms. Without it, the alarm has left the device's list.
            SAlarmEditLocation asked;
            if (!ParseLocationName(sLocation, asked) || !pAlarms->KeepOnly(asked.m_nId))
            {
                OnAlarmGone(sLocation);
                return;
            }
            m_pAlarm = std::move(pAlarms);
            UpdateTexts(true);
        });
}

void CAlarmEditDisplay::OnAlarmGone(const tstring& sLocation)
{
    // Only while the operator still looks at that alarm: an answer for a location he has left
    // must not move him.
    CAppView* pView = GetAppView();
    if (!pView || pView->GetLocationType() != GUI2_DISPLAY_ALARMEDIT || pView->GetLocationName() != sLocation)
        return;
    const GUI::CAlarm* pAlarm = GetAlarm();
    const tstring sTitle = pAlarm ? pAlarm->m_sText : tstring();
    Clear();
    UpdateTexts(true);
    pView->ShowNotification(GUI2_NOTIFICATION_INFO, sTitle, u"The alarm is no longer present.", tstring());
    pView->GoBack();
}

// ---- Commands ----

bool CAlarmEditDisplay::MayAcknowledge() const
{
    const GUI::CAlarm* pAlarm = GetAlarm();
    return pAlarm && !(pAlarm->m_nState & GUI2_ALARM_STATE_ACKED) && Host().MayAcknowledgeAlarms();
}

void CAlarmEditDisplay::Acknowledge()
{
    // Enter presses the button whatever it looks like: the right is asked here.
    if (!MayAcknowledge())
        return;
    SAlarmEditLocation location;
    if (!CurrentLocation(location))
        return;
    const int32_t nId = GetAlarm()->m_nId;
    const tstring sOrder = OrderOf(nId);
    if (!TakeOrderPress(sOrder))
        return;
    SOrderSpec order;
    order.m_sKey = sOrder;
    order.m_sTitle = GetAlarm()->m_sText;
    // Acknowledged or not, refused or lost: the alarm is read before it is shown as current.
    order.m_nHold = SOrderSpec::HOLD_ALWAYS;
    order.m_makePath = [this, nId](const tstring& sUserKey) {
        return GUI::MakeAckAlarmsPath(sUserKey, GetLanguage(), nId);
    };
    // Titled with the alarm acknowledged, whichever alarm is shown by then.
    order.m_onAnswer = [this, sTitle = order.m_sTitle](GUI::CWebRequestBase* pRequest) {
        OnAcknowledgeAnswer(pRequest, sTitle);
    };
    PlaceOrder(m_ackSlot, std::move(order));
}

tstring CAlarmEditDisplay::OrderOf(int32_t nAlarmId)
{
    tstring sOrder;
    sOrder.Format(u"ackalarms %ld", nAlarmId);
    return sOrder;
}

void CAlarmEditDisplay::OnOrdersChanged()
{
    // After the last acknowledgement of a run.
    ReadAfterAcknowledging();
    if (const GUI::CAlarm* pAlarm = GetAlarm())
        SetOrderButtonState(u"alarm.acknowledge", MayAcknowledge(), IsAckWaiting(pAlarm->m_nId), true);
}

void CAlarmEditDisplay::OnAcknowledgeAnswer(GUI::CWebRequestBase* pRequest, const tstring& sTitle)
{
    // A success shows itself through the read that follows every answer.
    if (pRequest->IsSucceeded())
        return;
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    // The device may have acknowledged the alarm: the read that follows every answer tells.
    const bool bLost = pRequest->IsAnswerLost();
    pView->ShowNotification(GUI2_NOTIFICATION_ERROR, sTitle,
                            bLost ? Translate(u"ordernoanswer") : tstring(pRequest->GetStateText()), tstring());
}

void CAlarmEditDisplay::ShowDescription()
{
    const GUI::CAlarm* pAlarm = GetAlarm();
    CAppView* pView = GetAppView();
    if (pAlarm && pView)
        pView->ShowNotification(GUI2_NOTIFICATION_INFO, pAlarm->m_sText, pAlarm->m_sDesc, tstring());
}

// ---- Texts ----

void CAlarmEditDisplay::UpdateTexts(bool bRedraw)
{
    const int32_t nRedraw = bRedraw ? 1 : 0;
    const GUI::CAlarm* pAlarm = GetAlarm();
    if (!pAlarm)
    {
        SetTextByName(u"alarm.text", tstring(), nRedraw);
        SetTextByName(u"alarm.timestamp.text", tstring(), nRedraw);
        SetTextByName(u"alarm.desc.text", tstring(), nRedraw);
        // No state picture of another alarm while this one loads.
        SetStateByName(u"alarm.state", u"none", bRedraw);
        SetVisibleByName(u"alarm.desc", false, bRedraw);
        SetStateByName(u"alarm.acknowledge", u"disabled", bRedraw);
        return;
    }
    if (CAppView* pView = GetAppView())
        pView->SetTitle(pAlarm->m_sText);
    SetVisibleByName(u"alarm.desc", !pAlarm->m_sDesc.IsEmpty(), bRedraw);
    SetTextByName(u"alarm.desc.text", pAlarm->m_sDesc, nRedraw);
    SetTextByName(u"alarm.text", pAlarm->m_sText, nRedraw);
    SetTextByName(u"alarm.timestamp.text", pAlarm->m_sTimestamp, nRedraw);
    SetStateByName(u"alarm.state", CAlarmsDisplay::GetStateName(pAlarm->m_nState), bRedraw);
    SetOrderButtonState(u"alarm.acknowledge", MayAcknowledge(), IsAckWaiting(pAlarm->m_nId), bRedraw);
}

} // namespace GUI2
