#include "gui2/KioskPinDisplay.h"

#include <algorithm>

#include "gui2/AppView.h"

namespace GUI2
{

CKioskPinDisplay::CKioskPinDisplay(CAppViewHost* pHost) : CDisplay(pHost) {}

CKioskPinDisplay::~CKioskPinDisplay() = default;

uint32_t CKioskPinDisplay::GetRefusalDelay(uint32_t nFailures)
{
    if (nFailures == 0)
        return 0;
    // Past 32 doublings the shift itself would overflow; the cap is reached long before.
    const uint32_t nShift = std::min<uint32_t>(nFailures - 1, 31);
    const uint64_t nDelay = static_cast<uint64_t>(GUI2_KIOSKPIN_FIRST_DELAY_MS) << nShift;
    return static_cast<uint32_t>(std::min<uint64_t>(nDelay, GUI2_KIOSKPIN_MAX_DELAY_MS));
}

bool CKioskPinDisplay::PinMatches(const tstring& sTyped, const tstring& sPin)
{
    const std::u16string& a = sTyped;
    const std::u16string& b = sPin;
    const size_t nA = a.size();
    const size_t nB = b.size();
    const size_t n = std::max(nA, nB);
    // Every unit of both texts is looked at and the differences only gathered, so the time
    // tells nothing about how many leading characters were right.
    uint64_t nDiff = static_cast<uint64_t>(nA ^ nB);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t ca = i < nA ? a[i] : 0u;
        const uint32_t cb = i < nB ? b[i] : 0u;
        nDiff |= ca ^ cb;
    }
    volatile uint64_t nResult = nDiff;
    return nResult == 0;
}

bool CKioskPinDisplay::IsDelayRunning() const
{
    // Unsigned difference: right across the wrap of the tick count.
    return m_nDelay != 0 && GetNow() - m_nDelayStart < m_nDelay;
}

bool CKioskPinDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_COMMAND:
        if (event.m_pSource && event.m_pSource->GetName().Equals(u"kiosk.accept", true))
        {
            Accept();
            return true;
        }
        if (event.m_pSource && event.m_pSource->GetName().Equals(u"kiosk.cancel", true))
        {
            Cancel();
            return true;
        }
        return CDisplay::HandleEvent(event);
    default:
        return CDisplay::HandleEvent(event);
    }
}

uint32_t CKioskPinDisplay::GetRemainingSeconds() const
{
    if (!IsDelayRunning())
        return 0;
    const uint32_t nLeft = m_nDelay - (GetNow() - m_nDelayStart);
    return (nLeft + 999) / 1000;
}

void CKioskPinDisplay::Show()
{
    // An answer still waiting belongs to an earlier visit; the delay itself goes on.
    m_bRefusalPending = false;
    SEvent activate(GUI2_EVENT_ACTIVATE);
    SendEventByName(u"kiosk.pin", activate);
    SetTextByName(u"kiosk.pin", tstring(), 1);
    SetStateByName(u"keyboard", u"keyboard.numpad", true);
    m_nShownSeconds = UINT32_MAX;
    ShowWait();
}

void CKioskPinDisplay::ShowWait()
{
    const uint32_t nSeconds = GetRemainingSeconds();
    if (nSeconds == m_nShownSeconds)
        return;
    m_nShownSeconds = nSeconds;
    tstring sText;
    if (nSeconds > 0)
        sText.Format(u"Please wait %lu s.", nSeconds);
    SetTextByName(u"kiosk.wait", sText, 1);
    SetVisibleByName(u"kiosk.wait", nSeconds > 0, true);
}

void CKioskPinDisplay::Accept()
{
    // While the delay runs nothing is compared; the field keeps what was typed for after it,
    // and the wait on the screen tells why the press did nothing.
    if (m_bRefusalPending || IsDelayRunning())
    {
        ShowWait();
        return;
    }
    CAppViewHost& host = Host();
    tstring sTyped;
    if (CElement* pPin = FindByName(u"kiosk.pin"))
    {
        STextEvent text(GUI2_EVENT_GET_TEXT);
        pPin->DispatchEvent(text);
        sTyped = text.m_sText;
    }
    // Every answer starts the next try on an empty field: digits left over would be taken in
    // front of the next PIN, which would then be refused too.
    SetTextByName(u"kiosk.pin", tstring(), 1);
    // Without a PIN (one stored that could not be decrypted) nothing typed leaves kiosk mode.
    const tstring sPin = host.GetKioskPin();
    if (!sPin.IsEmpty() && PinMatches(sTyped, sPin))
    {
        m_nFailures = 0;
        m_nDelay = 0;
        host.SetKioskMode(false);
        return;
    }
    if (m_nFailures < UINT32_MAX)
        ++m_nFailures;
    m_nDelay = GetRefusalDelay(m_nFailures);
    m_nDelayStart = GetNow();
    m_bRefusalPending = true;
    ShowWait();
    host.GetLogger()->LogWarning(host.GetLogSource(), u"Kiosk-mode: wrong PIN-code entered (%lu in a row).",
                                 m_nFailures);
}

void CKioskPinDisplay::Cancel()
{
    m_bRefusalPending = false;
    Host().SetKioskMode(true);
}

void CKioskPinDisplay::AnswerWhenDue()
{
    ShowWait();
    if (!m_bRefusalPending || IsDelayRunning())
        return;
    m_bRefusalPending = false;
    if (CAppView* pView = GetAppView())
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, u"Kiosk-mode", u"Invalid PIN-code.", tstring());
}

} // namespace GUI2
