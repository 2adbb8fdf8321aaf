// What the operator may do, kiosk mode, and the idle time-outs of the controller.

#include "gui/app/Application.h"

#include "gui/app/Settings.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"
#include "gui/model/Tags.h"
#include "gui/model/Units.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/History.h"

namespace GUI
{
namespace
{
// The tri-state rule of the device settings: 1 always, 2 unless kiosk mode is on, else never.
bool TriState(int32_t nValue, bool bKioskActive)
{
    // With kiosk mode active, a 2 gives false while a 1 still gives true; 0 or any other value
    // gives false either way.
    return nValue == 1 || (nValue == 2 && !bKioskActive);
}

// A level rule of the framework: below 0 lets everybody, else a user of that level or above.
bool LevelAllows(const CFramework* pFramework, const CUser* pUser, int32_t nLevel)
{
    // Without a framework no level is known, so even a negative level refuses here.
    if (!pFramework)
        return false;
    if (nLevel < 0)
        return true;
    // With nobody logged in, any level of 0 or above refuses; a user of level 3 passes a level 2
    // rule but not a level 4 one.
    return pUser && pUser->m_nUserLevel >= nLevel;
}
} // namespace

bool CApplication::IsDeviceListHome() const { return m_pSettings->m_home.GetString() == u"devices"; }

bool CApplication::IsSystemInfoShown() const { return m_pSettings->m_showsysteminfo.GetValue() != 0; }

bool CApplication::HasWindowBorder() const { return m_pSettings->m_border.GetValue() != 0; }

tstring CApplication::GetKioskPin() const
{
    return m_pSettings->m_kioskpin.IsEmpty() ? tstring() : tstring(m_pSettings->m_kioskpin.GetString());
}

bool CApplication::MaySelectDevice() const
{
    return TriState(m_pSettings->m_deviceselection.GetValue(), m_bKioskActive);
}

bool CApplication::MayBrowseDevices() const
{
    return TriState(m_pSettings->m_devicebrowsing.GetValue(), m_bKioskActive);
}

bool CApplication::MayEditDevices() const
{
    // Setting 2 refuses while kiosk mode is active and grants anyone when kiosk mode is configured
    // but off. Otherwise it needs a logged-in user at or above the framework's seal lock level. 1
    // always grants, and any other value refuses.
    switch (m_pSettings->m_deviceediting.GetValue())
    {
    case 1:
        return true;
    case 2:
        if (m_bKioskActive)
            return false;
        if (m_pSettings->m_kioskmode.GetValue())
            return true;
        return m_pFramework && m_pUser && m_pUser->m_nUserLevel >= m_pFramework->m_nSealLockLevel;
    default:
        return false;
    }
}

bool CApplication::MayEditDevicesAfterLogin() const
{
    // True only where a login could still grant the right: setting 2, kiosk mode neither active
    // nor configured, and the current user, or no user, below the seal lock level.
    return m_pSettings->m_deviceediting.GetValue() == 2 && !m_bKioskActive && !m_pSettings->m_kioskmode.GetValue() &&
           !MayEditDevices();
}

bool CApplication::MayClose(bool bFromWindow)
{
    switch (m_pSettings->m_allowclose.GetValue())
    {
    case 1:
        return true;
    case 2:
        if (m_bKioskActive)
            return false;
        if (m_pSettings->m_kioskmode.GetValue())
            return true;
        // On the device list, closing is allowed to whoever may edit devices, or when the list is
        // empty; elsewhere only a close coming from the window itself passes.
        if (ViewGetLocationType() == GUI2::GUI2_DISPLAY_DEVICES && (MayEditDevices() || m_DeviceList.GetCount() == 0))
            return true;
        return bFromWindow;
    default:
        return false;
    }
}

bool CApplication::IsLoginVisible() const
{
    // 1 always hides the login, 2 hides it only while kiosk mode is active, and any other value
    // shows it.
    switch (m_pSettings->m_hidelogin.GetValue())
    {
    case 1:
        return false;
    case 2:
        return !m_bKioskActive;
    default:
        return true;
    }
}

bool CApplication::IsAlarmButtonVisible() const
{
    const int32_t nHide = m_pSettings->m_hidealarms.GetValue();
    if (nHide == 1 || (nHide == 2 && m_bKioskActive))
        return false;
    if (m_bLandscape && !IsRunning())
        return false;
    const int32_t nType = ViewGetLocationType();
    if (nType == GUI2::GUI2_DISPLAY_DEVICES || nType == GUI2::GUI2_DISPLAY_DEVICEEDIT)
        return false;
    // A framework not loaded yet does not hide the button; only one that clears the alarm LED flag
    // does.
    if (m_pFramework && !m_pFramework->m_bAlarmLedVisible)
        return false;
    return true;
}

bool CApplication::IsLoginRequired() const
{
    // Local mode never asks for a login, and neither does a connection whose framework has not
    // arrived.
    return m_pFramework && m_pFramework->m_bLoginRequired && !IsLocalMode() && !m_pUser;
}

bool CApplication::IsSealLocked() const
{
    return m_pDashboard && m_pDashboard->GetSeal() && m_pDashboard->GetSeal()->m_bLocked;
}

bool CApplication::MayWriteTag(const CTag* pTag) const
{
    // A tag of negative level is never writable here, unlike a level rule of LevelAllows, where
    // below 0 lets everybody.
    if (!pTag || !m_pUser || pTag->m_nLevel < 0 || m_pUser->m_nUserLevel < pTag->m_nLevel)
        return false;
    // A locked seal also blocks tags at or above the seal lock level: with lock level 5, a level 6
    // tag is refused even to a level 9 user, while a level 4 tag stays writable.
    if (IsSealLocked() && m_pFramework && pTag->m_nLevel >= m_pFramework->m_nSealLockLevel)
        return false;
    return true;
}

bool CApplication::MayAcknowledgeAlarms() const
{
    // Without a framework the level passed is 0, but LevelAllows refuses first on the null
    // framework anyway.
    return LevelAllows(m_pFramework.get(), m_pUser.get(), m_pFramework ? m_pFramework->m_nAlarmAckLevel : 0);
}

bool CApplication::MayPrintReport() const
{
    return LevelAllows(m_pFramework.get(), m_pUser.get(), m_pFramework ? m_pFramework->m_nReportPrintLevel : 0);
}

const CUnit* CApplication::FindUnit(int32_t nUnitId) const
{
    return m_pUnits ? m_pUnits->Find(nUnitId) : nullptr;
}

bool CApplication::IsTwoStateEnum(int32_t nUnitId, const char16_t* pszValue, bool* pbOn, const CUnit** ppUnit) const
{
    // Negative ids are refused before the cast to uint32_t.
    if (nUnitId < 0 || GetUnitKind(static_cast<uint32_t>(nUnitId)) != UNIT_KIND_ENUM)
        return false;
    const CUnit* pUnit = FindUnit(nUnitId);
    if (!pUnit)
        return false;
    // The first and second values are the children in the order the unit keeps them (latest
    // in the document first), so a device lists "1" before "0".
    const std::vector<const CUnit*>& values = pUnit->GetChildren();
    if (values.size() != 2)
        return false;
    const CUnit* pFirst = values[0];
    const CUnit* pSecond = values[1];
    if (pFirst->m_sValue != u"0" || pSecond->m_sValue != u"1")
        return false;
    // On is decided by comparing the given value with the display text of the "1" child, not with
    // its value; a null value compares as empty text.
    if (pbOn)
        *pbOn = tstring(pszValue ? pszValue : u"") == pSecond->m_sText;
    if (ppUnit)
        *ppUnit = pUnit;
    return true;
}

void CApplication::SetKioskMode(bool bOn)
{
    // The navigation runs before m_bKioskActive is updated, so anything it consults still sees the
    // previous kiosk state.
    if (IsRunning())
    {
        if (IsLoginRequired())
            ViewShowLogin(false, GetHomeLocation());
        else
            ViewShowStartPage();
    }
    else if (m_sDeviceAddress.empty())
        ViewNavigate(GUI2::GUI2_DISPLAY_DEVICES, u"Devices", tstring(), false);
    else
        ViewNavigate(GUI2::GUI2_DISPLAY_STARTING, tstring(), tstring(), false);
    // The log entry and notification come only on a real change; a repeated call still navigates
    // and rebuilds the caption.
    if (bOn != m_bKioskActive)
    {
        m_Logger.LogInfo(GetLogSource(), u"Kiosk-mode has been turned: %s.", bOn ? u"On" : u"Off");
        ViewShowNotification(5, u"Kiosk Mode", bOn ? u"Kiosk-mode: On" : u"Kiosk-mode: Off",
                             GUI_KIOSK_NOTIFICATION_MS, 3);
    }
    m_bKioskActive = bOn;
    UpdateCaption();
}

bool CApplication::HandleKioskGesture(uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    if (!m_pSettings->m_kioskmode.GetValue())
        return false;
    // The y coordinate is the signed high word of lParam, as mouse messages carry it.
    const int32_t y = static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
    bool bGesture = false;
    switch (nMsg)
    {
    case WM_KEYDOWN:
        bGesture = wParam == 'K' && IsControlKeyDown();
        break;
    case WM_LBUTTONDOWN:
        // A press near the top arms the swipe; the press itself is never consumed.
        m_bGestureArmed = y <= GUI_KIOSK_GESTURE_TOP;
        return false;
    case WM_LBUTTONUP:
        // A release near the bottom completes a top-to-bottom swipe; every release disarms, so
        // each gesture needs a fresh press.
        bGesture = m_bGestureArmed && y >= m_nHeight - GUI_KIOSK_GESTURE_BOTTOM;
        m_bGestureArmed = false;
        break;
    default:
        return false;
    }
    if (!bGesture)
        return false;
    // The gesture turns kiosk mode on directly, but leaving it goes through the PIN display.
    if (!m_bKioskActive)
        SetKioskMode(true);
    else
        ViewShowKioskPin();
    return true;
}

uint32_t CApplication::GetIdleSeconds() const
{
    // Unsigned subtraction keeps the difference right across a wrap of the tick count; 2500 ticks
    // since the last input give 2 seconds.
    return (GetNow() - m_nLastInput) / 1000u;
}

void CApplication::CheckKioskIdle()
{
    const int32_t nTimeout = m_pSettings->m_kiosktimeout.GetValue();
    // Only configured kiosk mode arms this timer; a timeout of 0 or below disables it, and the
    // check stops once kiosk mode is active.
    if (!m_pSettings->m_kioskmode.GetValue() || m_bKioskActive || nTimeout <= 0)
        return;
    // Strictly greater and truncated: with a 60 s timeout the switch comes once 61 whole seconds
    // have passed.
    if (GetIdleSeconds() > static_cast<uint32_t>(nTimeout))
        SetKioskMode(true);
}

void CApplication::CheckAutoLogout()
{
    // A user put in by the automatic login is exempt, so only a panel user is logged out.
    if (!IsRunning() || !m_pFramework || m_pFramework->m_nAutoLogoffTimeout <= 0 || !m_pUser || m_bAutoLogin)
        return;
    if (GetIdleSeconds() <= static_cast<uint32_t>(m_pFramework->m_nAutoLogoffTimeout))
        return;
    // The request takes GetUserKey() before SetUser drops the user and sends the connection back
    // to loading units.
    RequestLogout();
    SetUser(nullptr, -1);
}

void CApplication::CheckGoHome()
{
    if (!IsRunning() || !m_pFramework || m_pFramework->m_nGoHomeTimeout <= 0 || !m_pNavigation)
        return;
    if (GetIdleSeconds() <= static_cast<uint32_t>(m_pFramework->m_nGoHomeTimeout))
        return;
    // With the device list as home, being there is being home: going again would only
    // navigate, and post a display update, on every tick.
    if (m_pSettings->m_home.GetString() == u"devices")
    {
        const int32_t nType = ViewGetLocationType();
        if (nType == GUI2::GUI2_DISPLAY_DEVICES || nType == GUI2::GUI2_DISPLAY_STARTING)
            return;
        if (MaySelectDevice())
        {
            ViewGoHome();
            return;
        }
        // Without the right to choose a device, home is the home page as for everybody.
    }
    if (ViewIsAwayFromHome())
        ViewGoHome();
}

void CApplication::UpdateCaption()
{
    tstring sCaption = GUI_CAPTION;
    if (m_sDeviceAddress.empty())
        sCaption += u": Not connected";
    else
        sCaption += u": " + m_sDeviceAddress;
    // The kiosk state is appended only when kiosk mode is configured; the caption is stored in
    // m_sCaption, not shown by this method.
    if (m_pSettings->m_kioskmode.GetValue())
        sCaption += m_bKioskActive ? u" (Kiosk-mode: On)" : u" (Kiosk-mode: OFF)";
    m_sCaption = sCaption;
}
} // namespace GUI
