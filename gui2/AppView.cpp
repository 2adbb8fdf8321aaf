#include "gui2/AppView.h"

#include "gui2/Widget.h"
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "core/NumText.h"
#include "core/NumberFormat.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestBase.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/Builder.h"
#include "platform/WindowMessages.h"

namespace GUI2
{

namespace
{
// Bar commands the view answers wherever the button sits in the tree.
enum : int32_t
{
    VIEW_COMMAND_NONE,
    VIEW_COMMAND_HOME,
    VIEW_COMMAND_UP,
    VIEW_COMMAND_BACK,
    VIEW_COMMAND_FORWARD,
    VIEW_COMMAND_ALARM,
    VIEW_COMMAND_CLOSEFULLSCREEN,
    VIEW_COMMAND_CLOSE,
    VIEW_COMMAND_DEVICES,
    VIEW_COMMAND_LOGIN,
};

int32_t CommandOf(const tstring& sName)
{
    static const struct
    {
        const char16_t* m_pszName;
        int32_t m_nCommand;
    } s_commands[] = {
        {u"home", VIEW_COMMAND_HOME},
        {u"up", VIEW_COMMAND_UP},
        {u"back", VIEW_COMMAND_BACK},
        {u"forward", VIEW_COMMAND_FORWARD},
        {u"alarmbutton", VIEW_COMMAND_ALARM},
        {u"fullscreen.close", VIEW_COMMAND_CLOSEFULLSCREEN},
        {u"close", VIEW_COMMAND_CLOSE},
        {u"button.devices", VIEW_COMMAND_DEVICES},
        {u"login", VIEW_COMMAND_LOGIN},
    };
    for (const auto& command : s_commands)
    {
        if (sName.Equals(command.m_pszName, true))
            return command.m_nCommand;
    }
    return VIEW_COMMAND_NONE;
}

const char16_t* NotificationTypeWord(int32_t nType)
{
    static const char16_t* const s_words[] = {u"info", u"error", u"question", u"enable", u"disable", u"message"};
    if (nType >= GUI2_NOTIFICATION_INFO && nType <= GUI2_NOTIFICATION_MESSAGE)
        return s_words[nType];
    return u"";
}

// What the operator reads: the page's text in the current language; the internal name only for a
// page that has no text.
tstring PageTitle(const GUI::CXmlPage* pPage)
{
    tstring sText = pPage->GetEffectiveText();
    return sText.IsEmpty() ? pPage->m_sName : sText;
}

// Whether the framework names an alarm location that can be a page.
bool HasAlarmLocation(const GUI::CFramework* pFramework)
{
    return pFramework && !pFramework->m_sAlarmLocation.IsEmpty() && pFramework->m_sAlarmLocation != u"/";
}

constexpr const char16_t* DEVICES_NAME = u"Devices";
} // namespace

CAppView::CAppView(CAppViewHost* pHost, Core_CLogStream* pLog, int nWidth, int nHeight)
    : CElement(pHost), m_pLog(pLog), m_resources(pLog),
      m_pMeasureSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_pMeasure(cairo_create(m_pMeasureSurface)),
      m_pDirty(cairo_region_create())
{
    SetWidth(nWidth, GUI2_SIZE_PIXELS);
    SetHeight(nHeight, GUI2_SIZE_PIXELS);
    SetComputedSize(nWidth, nHeight);
}

CAppView::~CAppView()
{
    // Nothing may reach the host or the tree through the view while it goes.
    SetHost(nullptr);
    ForgetFocusAndCaptureIn(this);
    m_pNotification = m_pFullscreen = m_pFullscreenContent = nullptr;
    // The tree borrows pictures from the store: it goes first.
    RemoveAllChildren(true);
    cairo_region_destroy(m_pDirty);
    cairo_destroy(m_pMeasure);
    cairo_surface_destroy(m_pMeasureSurface);
}

bool CAppView::BuildFromTheme(const CThemeLayout* pLayout, const CThemeLayout* pTemplateLayout,
                              const tstring& sThemeFolder)
{
    // Every pointer into the old tree dies with it.
    ForgetFocusAndCaptureIn(this);
    m_pNotification = m_pFullscreen = m_pFullscreenContent = nullptr;
    m_nAutoCloseMs = 0;
    RemoveAllChildren(true);
    m_resources.ClearThemeImages();
    if (!pLayout || !pLayout->GetRootArea())
        return false;
    tagSBuildContext context;
    context.m_layouts = {pLayout, pTemplateLayout};
    context.m_sThemeFolder = sThemeFolder;
    context.m_pResources = &m_resources;
    context.m_pLog = m_pLog;
    CElement* pRoot = BuildElement(GetHost(), pLayout->GetRootArea(), context, this);
    Layout(m_pMeasure);
    InvalidateRect(GetRect());
    return pRoot != nullptr;
}

void CAppView::SetViewSize(int nWidth, int nHeight)
{
    SetWidth(nWidth, GUI2_SIZE_PIXELS);
    SetHeight(nHeight, GUI2_SIZE_PIXELS);
    Layout(m_pMeasure);
    InvalidateRect(GetRect());
}

void CAppView::InvalidateRect(const RECT& rc)
{
    RECT r;
    if (!IntersectRect(r, rc, GetRect()))
        return;
    cairo_rectangle_int_t cr{r.left, r.top, r.right - r.left, r.bottom - r.top};
    cairo_region_union_rectangle(m_pDirty, &cr);
    if (m_pWindow)
        m_pWindow->InvalidateRect(r);
}

bool CAppView::IsDirty() const { return !cairo_region_is_empty(m_pDirty); }

bool CAppView::TakeDirtyRegion(CUpdateRegion& region)
{
    if (!IsDirty())
        return false;
    if (!region.SetFromRegion(m_pDirty))
    {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(m_pDirty, &extents);
        region.SetFromRect(MakeRect(extents.x, extents.y, extents.x + extents.width, extents.y + extents.height));
    }
    cairo_region_destroy(m_pDirty);
    m_pDirty = cairo_region_create();
    return true;
}

void CAppView::PaintView(cairo_t* pCr, const CUpdateRegion& region) { PaintTree(pCr, region); }

// ---------------------------------------------------------------------------------------------
// Helpers

tstring CAppView::Translate(const char16_t* pszKey) const
{
    return Host().GetText(pszKey);
}

void CAppView::PostUpdateDisplay()
{
    Host().PostNotify(GUI_NOTIFY_UPDATEDISPLAY, 0);
}

bool CAppView::IsHomeDevices() const
{
    return Host().IsDeviceListHome();
}

void CAppView::SetStateAndRedraw(const char16_t* pszName, const tstring& sState) { SetStateByName(pszName, sState, true); }

void CAppView::SetVisibleAndRedraw(const char16_t* pszName, bool bVisible) { SetVisibleByName(pszName, bVisible, true); }

void CAppView::SetText(const char16_t* pszName, const tstring& sText) { SetTextByName(pszName, sText, 1); }

// ---------------------------------------------------------------------------------------------
// Events

bool CAppView::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_COMMAND:
        if (event.m_pSource)
        {
            switch (CommandOf(event.m_pSource->GetName()))
            {
            case VIEW_COMMAND_HOME:
                GoHome();
                return true;
            case VIEW_COMMAND_UP:
                GoUp();
                return true;
            case VIEW_COMMAND_BACK:
                GoBack();
                return true;
            case VIEW_COMMAND_FORWARD:
                GoForward();
                return true;
            case VIEW_COMMAND_ALARM:
                // A hidden button can still be pressed by a theme that duplicates the name.
                if (Host().IsAlarmButtonVisible())
                    OnAlarmButton();
                return true;
            case VIEW_COMMAND_CLOSEFULLSCREEN:
                RequestCloseFullscreen();
                return true;
            case VIEW_COMMAND_CLOSE:
                if (Host().MayClose(false))
                    Host().QuitMessageLoop(0);
                return true;
            case VIEW_COMMAND_DEVICES:
                if (Host().MaySelectDevice())
                    Host().SelectDevice(tstring());
                return true;
            case VIEW_COMMAND_LOGIN:
                OnLoginCommand();
                return true;
            default:
                break;
            }
        }
        return CElement::HandleEvent(event);
    case GUI2_EVENT_TICK:
        OnTick();
        return CElement::HandleEvent(event);
    case GUI2_EVENT_INIT:
        m_pNotification = FindByName(u"notificationdisplay");
        if (m_pNotification)
            m_pNotification->SetVisible(false);
        m_pFullscreen = FindByName(u"fullscreendisplay");
        m_pFullscreenContent = nullptr;
        if (m_pFullscreen)
        {
            m_pFullscreenContent = m_pFullscreen->FindByName(u"content");
            if (m_pFullscreenContent == m_pFullscreen)
                m_pFullscreenContent = nullptr;
            m_pFullscreen->SetVisible(false);
        }
        return CElement::HandleEvent(event);
    case GUI2_EVENT_POINTER_DOWN:
    case GUI2_EVENT_POINTER_UP:
    case GUI2_EVENT_POINTER_MOVE:
        // The element that took a press keeps the pointer until its release, wherever the
        // pointer goes; a press while one is held first releases the holder, then comes back
        // here with nobody holding it.
        if (GUI2::GetPointerCapture())
            return GUI2::RoutePointerEvent(this, static_cast<SPointerEvent&>(event));
        [[fallthrough]];
    case GUI2_EVENT_KEY:
        // The overlays are modal: nothing beneath them sees input.
        if (m_pNotification && m_pNotification->IsVisible())
            return m_pNotification->DispatchEvent(event);
        if (m_pFullscreen && m_pFullscreen->IsVisible())
            return m_pFullscreen->DispatchEvent(event);
        return CElement::HandleEvent(event);
    default:
        return CElement::HandleEvent(event);
    }
}

void CAppView::OnTick()
{
    if (!Host().IsRunning())
    {
        tstring sTime;
        Core_CDateTimeFormat format(u"hh:mm");
        if (format.Format(Core_GetSystemTimeAsFileTime().ToLocal(), sTime, 1) == CORE_RESULT_OK)
            SetText(u"clock.text", sTime);
    }
    if (m_nAutoCloseMs > 0 && IsNotificationVisible())
    {
        const uint32_t nNow = Host().GetTickCount();
        // Unsigned difference: right across the wrap of the tick count.
        if (nNow - m_nNotificationStart > static_cast<uint32_t>(m_nAutoCloseMs))
            CloseNotification(m_nAutoCloseResult);
    }
    if (Host().IsSystemInfoShown())
        UpdateSystemInfo();
}

void CAppView::OnLoginCommand()
{
    if (!Host().IsLoginVisible())
        return;
    const GUI::CUser* pUser = Host().GetUser();
    if (pUser)
    {
        if (GUI::CWebRequestQueue* pQueue = Host().GetRequestQueue())
            pQueue->SendWebRequest(GUI::WEBREQUEST_ID_LOGOUT, 0, 0, u"/security?action=logout&userkey=%s",
                                   pUser->m_sUserKey);
        Host().SetUser(nullptr, -1);
        return;
    }
    ShowLogin(GetLocationType() != GUI2_DISPLAY_LOGIN, tstring());
}

// ---------------------------------------------------------------------------------------------
// Titles, paths and pages

const GUI::CXmlPage* CAppView::FindPage(int32_t nType, const tstring& sName) const
{
    const GUI::CNavigation* pNavigation = Host().GetNavigation();
    if (!pNavigation || !IsPageType(nType))
        return nullptr;
    int32_t nId = 0;
    if (sName.IsEmpty() || Core_TextToLong(sName.c_str(), &nId, true) != CORE_RESULT_OK)
        return nullptr;
    return pNavigation->FindPage(nId);
}

const GUI::CXmlPage* CAppView::FindPageByPath(const tstring& sPath) const
{
    if (sPath.GetLength() > 255)
        return nullptr;
    tstring s = sPath;
    if (!s.IsEmpty() && s[s.size() - 1] == u'/')
        s.erase(s.size() - 1);
    if (s.IsEmpty())
        return GetRootPage();
    const size_t nSlash = s.rfind(u'/');
    if (nSlash == std::u16string::npos)
        return nullptr;
    const GUI::CNavigation* pNavigation = Host().GetNavigation();
    int32_t nId = 0;
    const tstring sId(s.c_str() + nSlash + 1);
    if (!pNavigation || sId.IsEmpty() || Core_TextToLong(sId.c_str(), &nId, true) != CORE_RESULT_OK)
        return nullptr;
    return pNavigation->FindPage(nId);
}

const GUI::CXmlPage* CAppView::GetRootPage() const
{
    if (!Host().GetFramework() || !Host().GetNavigation())
        return nullptr;
    return Host().GetNavigation()->GetRootFolder();
}

const GUI::CXmlPage* CAppView::GetHomePage() const
{
    if (!Host().GetFramework() || !Host().GetNavigation())
        return nullptr;
    const GUI::CXmlPage* pPage = FindPageByPath(Host().GetFramework()->m_sHomeLocation);
    return pPage ? pPage : GetRootPage();
}

const GUI::CXmlPage* CAppView::GetAlarmPage() const
{
    const GUI::CFramework* pFramework = Host().GetFramework();
    if (!HasAlarmLocation(pFramework))
        return nullptr;
    return FindPageByPath(pFramework->m_sAlarmLocation);
}

const GUI::CXmlPage* CAppView::GetCurrentPage() const { return FindPage(GetLocationType(), GetLocationName()); }

tstring CAppView::GetTitle(int32_t nType, const tstring& sName) const
{
    if (const GUI::CXmlPage* pPage = FindPage(nType, sName))
        return PageTitle(pPage);
    if (nType == GetLocationType() && sName == GetLocationName())
        return m_sTitle;
    return sName;
}

tstring CAppView::GetLocationTitle() const { return GetTitle(GetLocationType(), GetLocationName()); }

tstring CAppView::GetLocationPath(bool bWithTitle) const
{
    std::vector<const CLocation*> ancestors;
    for (const CLocation* p = m_history.GetCurrentParent(); p; p = p->GetParent())
        ancestors.push_back(p);
    tstring sPath;
    for (size_t i = ancestors.size(); i-- > 0;)
    {
        const CLocation* p = ancestors[i];
        if (i + 1 == ancestors.size())
        {
            // The top of the chain stands for the menu's root, whatever its own name.
            const GUI::CXmlPage* pRoot = Host().GetNavigation() ? Host().GetNavigation()->GetRootFolder()
                                                                            : nullptr;
            sPath += pRoot ? PageTitle(pRoot) : p->GetName();
        }
        else
            sPath += GetTitle(p->GetType(), p->GetName());
        sPath += u" / ";
    }
    if (bWithTitle)
        sPath += GetLocationTitle();
    return sPath;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void CAppView::Navigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    m_history.Navigate(nType, sName, sParameter, bAdd);
    PostUpdateDisplay();
}

void CAppView::NavigateChild(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    m_history.NavigateChild(nType, sName, sParameter, bAdd);
    PostUpdateDisplay();
}

void CAppView::NavigateSibling(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    m_history.NavigateSibling(nType, sName, sParameter, bAdd);
    PostUpdateDisplay();
}

bool CAppView::NavigateToPage(const GUI::CXmlPage* pPage, bool bAdd)
{
    if (!pPage)
        return false;
    EnterPage(pPage, bAdd);
    PostUpdateDisplay();
    return true;
}

void CAppView::EnterPage(const GUI::CXmlPage* pPage, bool bAdd)
{
    tstring sName;
    sName.FromLong(pPage->m_nId);
    if (pPage->GetParent())
    {
        EnterPage(pPage->GetParent(), false);
        m_history.NavigateChild(pPage->GetPageType(), sName, tstring(), bAdd);
    }
    else
        m_history.Navigate(pPage->GetPageType(), sName, tstring(), bAdd);
}

bool CAppView::GoToPath(const tstring& sPath, bool bAdd) { return NavigateToPage(FindPageByPath(sPath), bAdd); }

bool CAppView::GoToRootPage() { return NavigateToPage(GetRootPage(), true); }

bool CAppView::CanGoHome() const
{
    if (IsHomeDevices())
        return GetLocationType() != GUI2_DISPLAY_DEVICES;
    if (!Host().IsRunning() || Host().IsLoginRequired())
        return false;
    return GetCurrentPage() != GetHomePage();
}

bool CAppView::GoHome()
{
    if (IsHomeDevices())
    {
        // Once on the device list there is nowhere further home to go: an idle time-out that
        // calls this again must not push the list again and again.
        if (GetLocationType() == GUI2_DISPLAY_DEVICES)
            return false;
        if (GetLocationType() != GUI2_DISPLAY_STARTING && Host().MaySelectDevice())
        {
            Navigate(GUI2_DISPLAY_DEVICES, DEVICES_NAME, tstring(), true);
            return true;
        }
    }
    return NavigateToPage(GetHomePage(), true);
}

bool CAppView::UpOrLoginLeadsToDevices() const
{
    if (!Host().MaySelectDevice())
        return false;
    if (GetCurrentPage() == GetRootPage())
        return true;
    return GetLocationType() == GUI2_DISPLAY_LOGIN && Host().IsLoginRequired();
}

bool CAppView::CanGoUp() const
{
    if (GetLocationType() == GUI2_DISPLAY_DEVICES && GetLocationName() == DEVICES_NAME)
        return false;
    if (UpOrLoginLeadsToDevices())
        return true;
    return m_history.CanGoUp();
}

bool CAppView::GoUp()
{
    if (GetLocationType() == GUI2_DISPLAY_DEVICES && GetLocationName() == DEVICES_NAME)
        return false;
    if (UpOrLoginLeadsToDevices())
    {
        Navigate(GUI2_DISPLAY_DEVICES, DEVICES_NAME, tstring(), true);
        return true;
    }
    if (!m_history.CanGoUp())
        return false;
    m_history.GoUp(true);
    PostUpdateDisplay();
    return true;
}

bool CAppView::CanGoBack() const
{
    if (Host().IsLoginRequired())
        return false;
    return m_history.CanGoBack();
}

bool CAppView::CanGoForward() const
{
    if (Host().IsLoginRequired())
        return false;
    return m_history.CanGoForward();
}

bool CAppView::GoBack()
{
    // The button's state is only a hint: the rule holds for the command too.
    if (!CanGoBack() || !m_history.GoBack())
        return false;
    PostUpdateDisplay();
    return true;
}

bool CAppView::GoForward()
{
    if (!CanGoForward() || !m_history.GoForward())
        return false;
    PostUpdateDisplay();
    return true;
}

bool CAppView::GoBackSkipping(const CLocationHistory::SkipPredicate& skip, bool bAdd)
{
    if (!m_history.GoBackSkipping(bAdd, skip))
        return false;
    PostUpdateDisplay();
    return true;
}

void CAppView::ShowStartPage()
{
    if (Host().IsLoginRequired())
    {
        ShowLogin(false, tstring());
        return;
    }
    if (m_history.Reenter())
    {
        PostUpdateDisplay();
        return;
    }
    if (GoHome())
        return;
    m_history.Reset();
    GoToRootPage();
}

void CAppView::ShowLogin(bool bAdd, const tstring& sTargetPath) { Navigate(GUI2_DISPLAY_LOGIN, tstring(), sTargetPath, bAdd); }

void CAppView::ShowKioskPin() { Navigate(GUI2_DISPLAY_KIOSKPIN, tstring(), tstring(), false); }

void CAppView::ValidateLocation()
{
    bool bRepair = false;
    if (IsPageType(GetLocationType()))
    {
        if (GetCurrentPage())
            return;
        bRepair = true;
    }
    for (const CLocation* p = m_history.GetCurrentParent(); p; p = p->GetParent())
    {
        if (!IsPageType(p->GetType()))
            continue;
        if (FindPage(p->GetType(), p->GetName()))
        {
            // Climb to the valid page itself: a location without a page between it and a
            // vanished page (an edit of a vanished list) is as stale as that page.
            if (bRepair)
            {
                while (m_history.GetCurrent() != p)
                {
                    m_history.ClearList();
                    if (!m_history.GoUp(true))
                        break;
                }
            }
            return;
        }
        bRepair = true;
    }
    if (bRepair)
    {
        m_history.ClearList();
        GoHome();
    }
}

// ---------------------------------------------------------------------------------------------
// Bars

void CAppView::UpdateDisplay()
{
    ValidateLocation();
    m_sTitle.clear();
    m_sRange.clear();
    CloseFullscreen();

    const int32_t nType = GetLocationType();
    const bool bBars = nType != GUI2_DISPLAY_STARTING && nType != GUI2_DISPLAY_DISCONNECTED &&
                       nType != GUI2_DISPLAY_KIOSKPIN;
    SetVisibleAndRedraw(u"toolbar", bBars);
    SetVisibleAndRedraw(u"titlebar", bBars);
    SetVisibleAndRedraw(u"locationbar", bBars);

    SetStateAndRedraw(u"home", CanGoHome() ? u"normal" : u"disabled");
    SetStateAndRedraw(u"up", CanGoUp() ? u"normal" : u"disabled");
    SetStateAndRedraw(u"back", CanGoBack() ? u"normal" : u"disabled");
    SetStateAndRedraw(u"forward", CanGoForward() ? u"normal" : u"disabled");

    UpdateUserState();
    UpdateLocationTexts();
    UpdateDeviceState();
    UpdateAlarmButton();
    UpdateLanguage();
    SetVisibleAndRedraw(u"button.devices", Host().MaySelectDevice());

    Core_POSITION pos = FindAllByName(u"display.current");
    while (pos)
    {
        CElement* p = NextFound(pos);
        p->SetStateSelection(GetDisplayStateWord(nType));
        p->Invalidate();
    }

    SEvent show(GUI2_EVENT_SHOW, this);
    DispatchEvent(show);
}

void CAppView::UpdateUserState()
{
    SetStateAndRedraw(u"login", Host().IsRunning() ? u"normal" : u"disabled");
    SetVisibleAndRedraw(u"login", Host().IsLoginVisible());
    const GUI::CUser* pUser = Host().GetUser();
    if (pUser)
    {
        SetVisibleAndRedraw(u"user", true);
        SetStateAndRedraw(u"user.state", u"loggedin");
        tstring s;
        SetText(u"user.name", pUser->m_sUserName);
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
    const bool bClose = !Host().HasWindowBorder() && Host().MayClose(false);
    SetVisibleAndRedraw(u"close", bClose);

    const GUI::CDashboard* pDashboard = Host().GetDashboard();
    const GUI::CFramework* pFramework = Host().GetFramework();
    if (pDashboard && pDashboard->GetTime())
        SetText(u"clock.text", pDashboard->GetTime()->m_sVal);
    if (pDashboard && pFramework && pFramework->m_bDisplayDeviceName)
    {
        SetVisibleAndRedraw(u"device", true);
        SetText(u"device.text", pDashboard->GetDevice() ? pDashboard->GetDevice()->m_sName : tstring());
    }
    else
        SetVisibleAndRedraw(u"device", false);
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
    SetVisibleAndRedraw(u"alarmbutton", Host().IsAlarmButtonVisible());
    const GUI::CDashboard* pDashboard = Host().GetDashboard();
    const GUI::CAlarmIndicator* pIndicator = pDashboard ? pDashboard->GetAlarmIndicator() : nullptr;
    if (!pIndicator)
        return;
    const tstring& sColor = pIndicator->m_sColor;
    const char16_t* pszState = u"off";
    if (sColor.Equals(u"red", true))
        pszState = pIndicator->m_bBlink ? u"red_blink" : u"red_normal";
    else if (sColor.Equals(u"green", true))
        pszState = pIndicator->m_bBlink ? u"green_blink" : u"green_normal";
    SetStateAndRedraw(u"alarmbuttonstate", pszState);

    const tstring& sActive = pIndicator->m_sActiveCount;
    const tstring& sUnacked = pIndicator->m_sUnackedCount;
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
    SetText(u"location.range", m_sRange);
}

void CAppView::SetTitle(const tstring& sTitle)
{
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
    for (const char16_t* pszKey : s_keys)
        SetText((tstring(pszKey) + u".text").c_str(), Translate(pszKey));
    SetText(u"username.text", Translate(u"user"));
}

void CAppView::OnAlarmButton()
{
    if (GetLocationType() == GUI2_DISPLAY_ALARMS)
    {
        const bool bBack = GoBackSkipping(
            [](int32_t nType, const tstring&, const tstring&)
            { return nType == GUI2_DISPLAY_ALARMS || nType == GUI2_DISPLAY_ALARMEDIT; },
            true);
        if (!bBack)
            GoHome();
        return;
    }
    if (NavigateToPage(GetAlarmPage(), true))
        return;
    const GUI::CFramework* pFramework = Host().GetFramework();
    // The page may only be hidden from the present user: logging in may reveal it, but only
    // where the operator may log in at all.
    if (HasAlarmLocation(pFramework) && Host().IsLoginVisible())
        ShowLogin(true, pFramework->m_sAlarmLocation);
}

// ---------------------------------------------------------------------------------------------
// System information

bool CAppView::ParseMemInfo(const std::string& sText, SSystemMemory& memory)
{
    uint64_t nTotal = 0, nAvail = 0, nFree = 0;
    bool bTotal = false, bAvail = false;
    std::istringstream in(sText);
    std::string sLine;
    while (std::getline(in, sLine))
    {
        const size_t nColon = sLine.find(':');
        if (nColon == std::string::npos)
            continue;
        const std::string sKey = sLine.substr(0, nColon);
        const unsigned long long nKb = std::strtoull(sLine.c_str() + nColon + 1, nullptr, 10);
        if (sKey == "MemTotal")
        {
            nTotal = nKb << 10;
            bTotal = true;
        }
        else if (sKey == "MemAvailable")
        {
            nAvail = nKb << 10;
            bAvail = true;
        }
        else if (sKey == "MemFree")
            nFree = nKb << 10;
    }
    if (!bTotal || nTotal == 0)
        return false;
    // Kernels before 3.14 have no MemAvailable: free memory is the nearest figure.
    memory.m_nTotalPhys = nTotal;
    memory.m_nAvailPhys = std::min(bAvail ? nAvail : nFree, nTotal);
    memory.m_nLoadPercent = static_cast<uint32_t>((nTotal - memory.m_nAvailPhys) * 100 / nTotal);
    return true;
}

bool CAppView::ReadSystemMemory(SSystemMemory& memory)
{
    std::ifstream meminfo("/proc/meminfo");
    std::stringstream text;
    text << meminfo.rdbuf();
    if (!ParseMemInfo(text.str(), memory))
        return false;
    // The process's address space: its limit, or the user half of a 48-bit space.
    uint64_t nSpace = uint64_t(1) << 47;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        nSpace = limit.rlim_cur;
    uint64_t nUsed = 0;
    std::ifstream status("/proc/self/status");
    std::string sLine;
    while (std::getline(status, sLine))
    {
        if (sLine.rfind("VmSize:", 0) == 0)
        {
            nUsed = std::strtoull(sLine.c_str() + 7, nullptr, 10) << 10;
            break;
        }
    }
    memory.m_nTotalVirtual = nSpace;
    memory.m_nAvailVirtual = nUsed < nSpace ? nSpace - nUsed : 0;
    return true;
}

void CAppView::UpdateSystemInfo()
{
    SSystemMemory memory;
    ReadSystemMemory(memory);
    tstring s;
    SetText(u"system.memory.load", s.Format(u"%ld %%", static_cast<int32_t>(memory.m_nLoadPercent)));
    SetText(u"system.memory.total", s.Format(u"%I64u KB", memory.m_nTotalPhys >> 10));
    SetText(u"system.memory.avail", s.Format(u"%I64u KB", memory.m_nAvailPhys >> 10));
    SetText(u"process.memory.total", s.Format(u"%I64u KB", memory.m_nTotalVirtual >> 10));
    SetText(u"process.memory.avail", s.Format(u"%I64u KB", memory.m_nAvailVirtual >> 10));
    // Window-system object counts do not exist here.
    SetText(u"process.objects.gdi", u"n/a");
    SetText(u"process.objects.user", u"n/a");
    SetText(u"system.screen.size", s.Format(u"%ld x %ld px", GetComputedWidth(), GetComputedHeight()));
    const int32_t nDepth = cairo_image_surface_get_format(m_pMeasureSurface) == CAIRO_FORMAT_ARGB32 ? 32 : 24;
    SetText(u"system.screen.colordepth", s.Format(u"%ld bpp", nDepth));
}

// ---------------------------------------------------------------------------------------------
// Focus, notifications, full-screen area

// The focus and the pointer capture belong to the widgets (gui2/Widget.h): the view forwards to
// them, so an edit that takes the focus on a press and the view's own calls agree.
CElement* CAppView::GetFocusElement() const { return GUI2::GetFocusElement(); }

void CAppView::SetFocusElement(CElement* pElement) { GUI2::SetFocusElement(pElement); }

void CAppView::ForgetFocusAndCaptureIn(const CElement* pSubtree)
{
    for (CElement* pHolder : {GUI2::GetFocusElement(), GUI2::GetPointerCapture()})
    {
        if (pHolder && pHolder->IsInside(pSubtree))
            GUI2::ForgetWidget(pHolder);
    }
}

bool CAppView::IsNotificationVisible() const { return m_pNotification && m_pNotification->IsVisible(); }

void CAppView::ShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText, const tstring& sKey,
                                const tstring& sYesText, const tstring& sNoText, int32_t nPressedButton,
                                int32_t nDisabledButton, int32_t nAutoCloseMs, int32_t nAutoCloseResult)
{
    CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED);
    if (m_pNotification)
    {
        m_pNotification->SetStateByName(u"notificationdisplay",
                                        nType == GUI2_NOTIFICATION_MESSAGE ? u"style-transparent" : u"style-normal",
                                        true);
        SetStateAndRedraw(u"notification.type", NotificationTypeWord(nType));
        SetText(u"notification.title", sTitle);
        SetText(u"notification.text", sText);
        m_pNotification->SetTextByName(u"notification.yes", sYesText.IsEmpty() ? Translate(u"yes") : sYesText, 1);
        m_pNotification->SetTextByName(u"notification.no", sNoText.IsEmpty() ? Translate(u"no") : sNoText, 1);
        m_pNotification->SetStateByName(u"notification.yes",
                                        nPressedButton == GUI2_NOTIFICATION_BUTTON_YES ? u"pressed" : u"normal", true);
        m_pNotification->SetStateByName(u"notification.no",
                                        nPressedButton == GUI2_NOTIFICATION_BUTTON_NO ? u"pressed" : u"normal", true);
        if (nDisabledButton == GUI2_NOTIFICATION_BUTTON_YES)
            m_pNotification->SetStateByName(u"notification.yes", u"disabled", true);
        else if (nDisabledButton == GUI2_NOTIFICATION_BUTTON_NO)
            m_pNotification->SetStateByName(u"notification.no", u"disabled", true);
    }
    m_nNotificationType = nType;
    m_sNotificationKey = sKey;
    m_nAutoCloseMs = nAutoCloseMs;
    m_nAutoCloseResult = nAutoCloseResult;
    m_nNotificationStart = Host().GetTickCount();
    if (m_pNotification)
    {
        m_pNotification->SetVisible(true);
        m_pNotification->Invalidate();
    }
}

void CAppView::ShowRestartRequired()
{
    ShowNotification(GUI2_NOTIFICATION_INFO, tstring(), Translate(u"restartrequired"), tstring());
}

bool CAppView::CloseNotification(int32_t nResult)
{
    if (!IsNotificationVisible())
        return false;
    m_pNotification->SetVisible(false);
    m_pNotification->Invalidate();
    m_nAutoCloseMs = 0;
    SNotificationEvent event(nResult, m_nNotificationType, m_sNotificationKey);
    event.m_pSource = this;
    DispatchEvent(event);
    return true;
}

bool CAppView::IsFullscreenVisible() const { return m_pFullscreen && m_pFullscreen->IsVisible(); }

bool CAppView::ShowFullscreen(CElement* pElement)
{
    if (!m_pFullscreen || !m_pFullscreenContent || !pElement || pElement->GetParent() || IsFullscreenVisible())
        return false;
    if (!m_pFullscreenContent->AddChild(pElement))
        return false;
    pElement->SetDock(GUI2_DOCK_FILL);
    m_pFullscreen->SetVisible(true);
    m_pFullscreen->Layout(m_pMeasure);
    m_pFullscreen->Invalidate();
    return true;
}

bool CAppView::RequestCloseFullscreen()
{
    if (!IsFullscreenVisible())
        return false;
    Host().PostNotify(GUI_NOTIFY_CLOSEFULLSCREEN, 0);
    return true;
}

void CAppView::CloseFullscreen()
{
    if (!IsFullscreenVisible())
        return;
    m_pFullscreen->SetVisible(false);
    // An edit inside the area may hold the focus: it must not outlive the area's content.
    if (m_pFullscreenContent)
        ForgetFocusAndCaptureIn(m_pFullscreenContent);
    if (m_pFullscreenContent)
        m_pFullscreenContent->RemoveAllChildren(true);
    m_pFullscreen->Layout(m_pMeasure);
    m_pFullscreen->Invalidate();
}

} // namespace GUI2
