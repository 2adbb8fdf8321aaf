// The bars around the current display (tool, title, location and status texts, the user, the
// device, the alarm button, the language) and the system information the theme may show.

#include "gui2/AppView.h"

#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/User.h"
#include "gui2/Display.h"
#include "platform/SystemInfo.h"

namespace GUI2
{

// ---------------------------------------------------------------------------------------------
// Bars

void CAppView::UpdateDisplay()
{
    // Cleared first, so IsUpdatePending reports false to everything this update calls.
    m_bUpdatePending = false;
    // Runs before the location type is read below, because it may move off a page the navigation
    // no longer has.
    ValidateLocation();
    // Emptied before the new display sets its own through SetTitle and SetRangeText. Those store
    // only a text that differs, so UpdateLocationTexts below shows no leftover title or range from
    // the display left behind.
    m_sTitle.clear();
    m_sRange.clear();
    // A full-screen area shown over the previous display does not outlive the display change.
    CloseFullscreen();

    const int32_t nType = GetLocationType();
    // The starting, disconnected and kiosk PIN displays are shown without the tool, title and
    // location bars; every other type gets all three.
    const bool bBars = nType != GUI2_DISPLAY_STARTING && nType != GUI2_DISPLAY_DISCONNECTED &&
                       nType != GUI2_DISPLAY_KIOSKPIN;
    SetVisibleAndRedraw(u"toolbar", bBars);
    SetVisibleAndRedraw(u"titlebar", bBars);
    SetVisibleAndRedraw(u"locationbar", bBars);

    // Each navigation button is disabled when its Can query finds no move from the current
    // location, for example back with an empty history.
    SetStateAndRedraw(u"home", CanGoHome() ? u"normal" : u"disabled");
    SetStateAndRedraw(u"up", CanGoUp() ? u"normal" : u"disabled");
    SetStateAndRedraw(u"back", CanGoBack() ? u"normal" : u"disabled");
    SetStateAndRedraw(u"forward", CanGoForward() ? u"normal" : u"disabled");

    UpdateUserState();
    UpdateLocationTexts();
    UpdateDeviceState();
    UpdateAlarmButton();
    UpdateLanguage();
    // The devices button follows the host's permission on every update.
    SetVisibleAndRedraw(u"button.devices", Host().MaySelectDevice());

    // Every element named display.current switches to the new type's state word. Its visible
    // children that have a non-empty state word other than that word first receive a hide event,
    // so the display being left hears it. Children without a state word, or with the new one, are
    // left alone.
    Core_POSITION pos = FindAllByName(u"display.current");
    while (pos)
    {
        CElement* p = NextFound(pos);
        const tstring sWord(GetDisplayStateWord(nType));
        for (CElement* pChild = p->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        {
            if (!pChild->IsVisible() || pChild->GetStateWord().IsEmpty() || pChild->GetStateWord().Equals(sWord, true))
                continue;
            SEvent hide(GUI2_EVENT_HIDE, this);
            pChild->DispatchEvent(hide);
        }
        p->SetStateSelection(sWord);
        p->Invalidate();
    }

    // Dispatched from the view only after every display.current element has its new state
    // selected.
    SEvent show(GUI2_EVENT_SHOW, this);
    DispatchEvent(show);
}

void CAppView::UpdateUserState()
{
    // The login control is enabled only while the host is running, and shown only when the host
    // says so; these are two separate calls.
    SetStateAndRedraw(u"login", Host().IsRunning() ? u"normal" : u"disabled");
    SetVisibleAndRedraw(u"login", Host().IsLoginVisible());
    const GUI::CUser* pUser = Host().GetUser();
    if (pUser)
    {
        SetVisibleAndRedraw(u"user", true);
        SetStateAndRedraw(u"user.state", u"loggedin");
        tstring s;
        SetText(u"user.name", pUser->m_sUserName);
        // s is reused: each Format refills it before SetText takes it, so a user op at level 5
        // gives "5" and then "op (5)".
        SetText(u"user.level", s.Format(u"%ld", pUser->m_nUserLevel));
        SetText(u"user.text", s.Format(u"%s (%ld)", pUser->m_sUserName, pUser->m_nUserLevel));
    }
    else
    {
        SetVisibleAndRedraw(u"user", false);
        SetStateAndRedraw(u"user.state", u"loggedout");
        SetText(u"user.name", tstring());
        SetText(u"user.level", tstring());
        SetText(u"user.text", tstring());
    }
}

void CAppView::UpdateDeviceState()
{
    // The close button shows only for a window without a border and only when the host allows
    // closing.
    const bool bClose = !Host().HasWindowBorder() && Host().MayClose(false);
    SetVisibleAndRedraw(u"close", bClose);

    const GUI::CDashboard* pDashboard = Host().GetDashboard();
    const GUI::CFramework* pFramework = Host().GetFramework();
    // Without a dashboard time the clock text is not touched and keeps its last value.
    if (pDashboard && pDashboard->GetTime())
        SetText(u"clock.text", pDashboard->GetTime()->m_sVal);
    // The device is shown only when the framework asks for its name; a dashboard with no device
    // leaves the text empty.
    if (pDashboard && pFramework && pFramework->m_bDisplayDeviceName)
    {
        SetVisibleAndRedraw(u"device", true);
        SetText(u"device.text", pDashboard->GetDevice() ? pDashboard->GetDevice()->m_sName : tstring());
    }
    else
        SetVisibleAndRedraw(u"device", false);
    // Without a seal, both its element and its text are hidden or emptied so that no old lock
    // state lingers.
    if (pDashboard && pDashboard->GetSeal())
    {
        const bool bLocked = pDashboard->GetSeal()->m_bLocked;
        SetStateAndRedraw(u"seal", bLocked ? u"locked" : u"unlocked");
        SetVisibleAndRedraw(u"seal", true);
        SetText(u"seal.text", Translate(bLocked ? u"locked" : u"unlocked"));
    }
    else
    {
        SetVisibleAndRedraw(u"seal", false);
        SetText(u"seal.text", tstring());
    }
}

void CAppView::UpdateAlarmButton()
{
    // Called whenever the dashboard changed: the displays that show a part of it follow.
    ForEachDisplay(this, [](CDisplay& display) { display.OnDashboardChanged(); });
    // Visibility is set before the indicator check, so without an indicator the button's state and
    // count keep their last values.
    SetVisibleAndRedraw(u"alarmbutton", Host().IsAlarmButtonVisible());
    const GUI::CDashboard* pDashboard = Host().GetDashboard();
    const GUI::CAlarmIndicator* pIndicator = pDashboard ? pDashboard->GetAlarmIndicator() : nullptr;
    if (!pIndicator)
        return;
    const tstring& sColor = pIndicator->m_sColor;
    // Red or green, in any case, picks a state with the blink flag (green blinking gives
    // green_blink); any other colour is off.
    const char16_t* pszState = u"off";
    if (sColor.Equals(u"red", true))
        pszState = pIndicator->m_bBlink ? u"red_blink" : u"red_normal";
    else if (sColor.Equals(u"green", true))
        pszState = pIndicator->m_bBlink ? u"green_blink" : u"green_normal";
    SetStateAndRedraw(u"alarmbuttonstate", pszState);

    const tstring& sActive = pIndicator->m_sActiveCount;
    const tstring& sUnacked = pIndicator->m_sUnackedCount;
    // The counts are compared as strings, so only an empty one or exactly "0" means none. With 7
    // active and 2 unacknowledged the text is "7 (2)" at large size; no active ones hide the
    // count, leaving "0"; otherwise the active count alone shows at normal size.
    if (!sUnacked.IsEmpty() && sUnacked != u"0")
    {
        tstring s;
        SetText(u"alarmbutton.count.text", s.Format(u"%s (%s)", sActive, sUnacked));
        SetVisibleAndRedraw(u"alarmbutton.count", true);
        SetStateAndRedraw(u"alarmbutton.count", u"large");
    }
    else if (sActive.IsEmpty() || sActive == u"0")
    {
        SetText(u"alarmbutton.count.text", u"0");
        SetVisibleAndRedraw(u"alarmbutton.count", false);
        SetStateAndRedraw(u"alarmbutton.count", u"normal");
    }
    else
    {
        SetText(u"alarmbutton.count.text", sActive);
        SetVisibleAndRedraw(u"alarmbutton.count", true);
        SetStateAndRedraw(u"alarmbutton.count", u"normal");
    }
}

void CAppView::UpdateLanguage()
{
    const GUI::CFramework* pFramework = Host().GetFramework();
    const GUI::CLanguages* pLanguages = pFramework ? pFramework->GetLanguages() : nullptr;
    if (!pLanguages)
    {
        SetVisibleAndRedraw(u"language", false);
        return;
    }
    tstring sName(u"???");
    for (const GUI::CLanguage* pLanguage : pLanguages->GetItems())
    {
        if (pLanguage->m_nId == Host().GetLanguage())
        {
            sName = pLanguage->m_sName;
            break;
        }
    }
    SetText(u"language.text", sName);
    SetVisibleAndRedraw(u"language", true);
}

void CAppView::UpdateLocationTexts()
{
    SetText(u"location.short", GetLocationTitle());
    SetText(u"location.full", GetLocationPath(true));
    SetText(u"location.path", GetLocationPath(false));
    // The location bar has room for one line at the size of every page indicator. A range of
    // several lines (the reports list's first and last position, numbers or dates with their
    // times) fits there only shrunk to a few pixels, so it stays in the display's own page
    // indicator.
    const bool bOneLine = m_sRange.find_first_of(u"\r\n") == tstring::npos;
    // A range containing a carriage return or a line feed empties location.range, so an earlier
    // one-line range never lingers beside it.
    const tstring sRange = bOneLine ? m_sRange : tstring();
    SetText(u"location.range", sRange);
}

void CAppView::SetTitle(const tstring& sTitle)
{
    // An unchanged title rewrites nothing.
    if (sTitle == m_sTitle)
        return;
    m_sTitle = sTitle;
    UpdateLocationTexts();
}

void CAppView::SetRangeText(const tstring& sText)
{
    if (sText == m_sRange)
        return;
    m_sRange = sText;
    UpdateLocationTexts();
}

void CAppView::UpdateButtonTexts()
{
    static const char16_t* const s_keys[] = {u"loading", u"login", u"logout", u"password", u"current", u"new",
                                             u"accept", u"yes", u"no", u"ok", u"cancel", u"close",
                                             u"print", u"fullscreen", u"acknowledge", u"ackall", u"edit",
                                             u"scan", u"browse", u"add", u"addall", u"specify"};
    // Each key k fills the element named k.text with the translation of k, so ok sets ok.text;
    // username.text below instead takes the translation of user.
    for (const char16_t* pszKey : s_keys)
        SetText((tstring(pszKey) + u".text").c_str(), Translate(pszKey));
    SetText(u"username.text", Translate(u"user"));
}

// ---------------------------------------------------------------------------------------------
// System information

void CAppView::UpdateSystemInfo()
{
    Platform_SSystemMemory memory;
    Platform_ReadSystemMemory(memory);
    tstring s;
    // %% yields a literal percent sign, so a load of 42 shows "42 %".
    SetText(u"system.memory.load", s.Format(u"%ld %%", static_cast<int32_t>(memory.m_nLoadPercent)));
    // Shifting by 10 divides by 1024 and rounds down, so 3000 shows as "2 KB".
    SetText(u"system.memory.total", s.Format(u"%I64u KB", memory.m_nTotalPhys >> 10));
    SetText(u"system.memory.avail", s.Format(u"%I64u KB", memory.m_nAvailPhys >> 10));
    SetText(u"process.memory.total", s.Format(u"%I64u KB", memory.m_nTotalVirtual >> 10));
    SetText(u"process.memory.avail", s.Format(u"%I64u KB", memory.m_nAvailVirtual >> 10));
    // Window-system object counts do not exist here.
    SetText(u"process.objects.gdi", u"n/a");
    SetText(u"process.objects.user", u"n/a");
    // The screen size is the view's laid-out size, not the display's.
    SetText(u"system.screen.size", s.Format(u"%ld x %ld px", GetComputedWidth(), GetComputedHeight()));
    // The depth comes from the measuring surface's format: 32 for ARGB32, otherwise 24.
    const int32_t nDepth = cairo_image_surface_get_format(m_pMeasureSurface) == CAIRO_FORMAT_ARGB32 ? 32 : 24;
    SetText(u"system.screen.colordepth", s.Format(u"%ld bpp", nDepth));
}

} // namespace GUI2
