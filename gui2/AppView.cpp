#include "gui2/AppView.h"

#include <algorithm>
#include <climits>

#include "core/NumberFormat.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestBase.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/Builder.h"
#include "gui2/Display.h"
#include "gui2/Event.h"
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
} // namespace

CAppView::CAppView(CAppViewHost* pHost, Core_CLogStream* pLog, int nWidth, int nHeight)
    : CElement(pHost), m_pLog(pLog), m_resources(pLog),
      m_pMeasureSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_pMeasure(cairo_create(m_pMeasureSurface)),
      m_renderer(nWidth, nHeight)
{
    SetWidth(nWidth, GUI2_SIZE_PIXELS);
    SetHeight(nHeight, GUI2_SIZE_PIXELS);
    SetComputedSize(nWidth, nHeight);
    SetTakesTicks();
}

CAppView::~CAppView()
{
    // Nobody is left to tell: the log keeps what the operator answered and never went out.
    for (const SHeldOrder& held : m_heldOrders)
        m_heldOrdersGone.push_back(held.m_spec.m_sTitle);
    for (const tstring& sTitle : m_heldOrdersGone)
        if (m_pLog)
            m_pLog->LogWarning(u"GUI", u"Not sent, the program closed while the user was not known: %s", sTitle);
    // Nothing may reach the host or the tree through the view while it goes.
    SetHost(nullptr);
    ForgetFocusAndCaptureIn(this);
    m_pNotification = m_pFullscreen = m_pFullscreenContent = nullptr;
    // The tree borrows pictures from the store: it goes first.
    RemoveAllChildren(true);
    cairo_destroy(m_pMeasure);
    cairo_surface_destroy(m_pMeasureSurface);
}

bool CAppView::BuildFromTheme(const CThemeLayout* pLayout, const CThemeLayout* pTemplateLayout,
                              const tstring& sThemeFolder)
{
    // Every pointer into the old tree dies with it, the displays that gave held orders too: they
    // are told once the new tree has a notification area (the init event).
    for (const SHeldOrder& held : m_heldOrders)
        m_heldOrdersGone.push_back(held.m_spec.m_sTitle);
    m_heldOrders.clear();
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
    m_renderer.SetSize(nWidth, nHeight);
    Layout(m_pMeasure);
    InvalidateRect(GetRect());
}

void CAppView::InvalidateRect(const RECT& rc)
{
    RECT r;
    if (!IntersectRect(r, rc, GetRect()))
        return;
    m_renderer.Invalidate(r);
}

void CAppView::PaintView(cairo_t* pCr, const CUpdateRegion& region) { PaintTree(pCr, region); }

bool CAppView::Render(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region,
                      const Platform_FrameBuffer* pTarget)
{
    return m_renderer.Render(*this, rcPaint, region, pTarget);
}

// ---------------------------------------------------------------------------------------------
// Helpers

tstring CAppView::Translate(const char16_t* pszKey) const
{
    return Host().GetText(pszKey);
}

void CAppView::PostUpdateDisplay()
{
    NoteScreenChange();
    m_bUpdatePending = true;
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
    {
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
        std::vector<tstring> gone;
        gone.swap(m_heldOrdersGone);
        TellHeldNotSent(u"notsentgone", gone);
        return CElement::HandleEvent(event);
    }
    case GUI2_EVENT_POINTER_DOWN:
    case GUI2_EVENT_POINTER_UP:
    case GUI2_EVENT_POINTER_MOVE:
        // The element that took a press keeps the pointer until its release, wherever the
        // pointer goes; a press while one is held first releases the holder, then goes on
        // with nobody holding it.
    {
        SPointerEvent& pointer = static_cast<SPointerEvent&>(event);
        // Read once, as the press arrives: whatever it sets off, its release included, is timed
        // by when it happened.
        if (event.m_nType == GUI2_EVENT_POINTER_DOWN)
            m_nDownTime = Host().GetInputTime();
        const uint32_t nTime = event.m_nType == GUI2_EVENT_POINTER_MOVE ? Host().GetInputTime() : m_nDownTime;
        const CPressScope press(*this, nTime);
        if (RouteToCapture(pointer))
            return true;
        if (IgnoresPress(pointer, nTime))
            return true;
        if (event.m_nType != GUI2_EVENT_POINTER_DOWN)
            return RouteInput(event);
        const uint32_t nScreenBefore = m_nScreenChanges;
        const int32_t x = pointer.m_nX, y = pointer.m_nY;
        const bool bTaken = RouteInput(event);
        NotePress(x, y, nScreenBefore, nTime);
        return bTaken;
    }
    case GUI2_EVENT_KEY:
    {
        const CPressScope press(*this, Host().GetInputTime());
        return RouteInput(event);
    }
    case GUI2_EVENT_RESET:
        // The device or the connection is going: an order held for the user would reach another
        // device, or a connection that knows nothing of him.
        EndHeldOrders(u"notsentreset", [](const SHeldOrder&) { return true; });
        return CElement::HandleEvent(event);
    case GUI2_EVENT_RESPONSE:
        if (CElement::HandleEvent(event))
            return true;
        // An order given on a display the operator has left since (a print, an
        // acknowledgement) is still answered: its failure must be seen wherever he is now.
        return OfferOrderAnswer(this, static_cast<SResponseEvent&>(event).m_pRequest);
    default:
        return CElement::HandleEvent(event);
    }
}

bool CAppView::RouteInput(SEvent& event)
{
    // The overlays are modal: nothing beneath them sees input.
    if (m_pNotification && m_pNotification->IsVisible())
        return m_pNotification->DispatchEvent(event);
    if (m_pFullscreen && m_pFullscreen->IsVisible())
        return m_pFullscreen->DispatchEvent(event);
    return CElement::HandleEvent(event);
}

bool CAppView::IgnoresPress(const SPointerEvent& event, uint32_t nTime)
{
    if (event.m_nType == GUI2_EVENT_POINTER_DOWN)
    {
        // Signed difference (right across the wrap of the tick count): a press made before the
        // notification showed, and handled after, cannot answer it either.
        m_bIgnoringPress =
            (IsNotificationVisible() && static_cast<int32_t>(nTime - m_nNotificationStart) <
                                            static_cast<int32_t>(GUI2_NOTIFICATION_TAP_GUARD_MS)) ||
            IsUncoveredPress(event.m_nX, event.m_nY, nTime);
        return m_bIgnoringPress;
    }
    if (!m_bIgnoringPress)
        return false;
    if (event.m_nType == GUI2_EVENT_POINTER_UP)
        m_bIgnoringPress = false;
    return true;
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
    // An answer held for the user past its order's bound can no longer go: told at once, not when
    // the user is known.
    const uint32_t nNow = Host().GetTickCount();
    EndHeldOrders(u"notsentlate", [nNow](const SHeldOrder& held) {
        // Unsigned difference: right across the wrap of the tick count.
        return nNow - held.m_nPressTime >= GUI2_ORDER_SEND_BOUND_MS;
    });
    // A display left with orders waiting still drops what passed its bound and tells of it (a
    // shown one does on its own tick).
    ForEachDisplay(this, [](CDisplay& display) {
        if (display.HasOrders() && !display.IsShown())
            display.DropLateOrders();
    });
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
// Focus, notifications, full-screen area

// The focus and the pointer capture are this view's alone: widgets reach them through the view
// at the root of their tree (gui2/Widget.h), and whatever leaves the tree lets go of them.
void CAppView::SetFocusElement(CElement* pElement)
{
    if (pElement == m_pFocus || (pElement && !pElement->IsInside(this)))
        return;
    CElement* pOld = m_pFocus;
    m_pFocus = pElement;
    CElement* pNewRoot = pElement ? pElement->GetRoot() : nullptr;
    CElement* pOldRoot = pOld ? pOld->GetRoot() : nullptr;
    if (pNewRoot)
        pNewRoot->SendEvent(GUI2_EVENT_FOCUS_CHANGED, nullptr);
    if (pOldRoot && pOldRoot != pNewRoot)
        pOldRoot->SendEvent(GUI2_EVENT_FOCUS_CHANGED, nullptr);
}

void CAppView::SetPointerCapture(CElement* pElement)
{
    if (!pElement || pElement->IsInside(this))
        m_pCapture = pElement;
}

void CAppView::ReleasePointerCapture(CElement* pElement)
{
    if (!pElement || m_pCapture == pElement)
        m_pCapture = nullptr;
}

void CAppView::ForgetInputHolder(const CElement* pElement)
{
    if (!pElement)
        return;
    if (m_pFocus == pElement)
        m_pFocus = nullptr;
    if (m_pCapture == pElement)
        m_pCapture = nullptr;
    if (m_lastPress.m_pControl == pElement)
        m_lastPress.m_pControl = nullptr;
}

void CAppView::ForgetFocusAndCaptureIn(const CElement* pSubtree)
{
    if (m_pFocus && m_pFocus->IsInside(pSubtree))
        m_pFocus = nullptr;
    if (m_pCapture && m_pCapture->IsInside(pSubtree))
        m_pCapture = nullptr;
    // A control made anew in its place (a list's rows) is another one.
    if (m_lastPress.m_pControl && m_lastPress.m_pControl->IsInside(pSubtree))
        m_lastPress.m_pControl = nullptr;
}

bool CAppView::RouteToCapture(SPointerEvent& event)
{
    CElement* pCapture = m_pCapture;
    if (pCapture && (event.m_nType == GUI2_EVENT_POINTER_MOVE || event.m_nType == GUI2_EVENT_POINTER_UP))
    {
        if (event.m_nType == GUI2_EVENT_POINTER_UP)
            m_pCapture = nullptr; // before the handler: its command may delete it
        if (pCapture->IsShown())
            pCapture->DispatchEvent(event);
        else
        {
            // Hidden while pressed (its display went away): released far outside, no command.
            SPointerEvent away(event.m_nType, INT32_MIN, INT32_MIN);
            pCapture->DispatchEvent(away);
        }
        return true;
    }
    if (pCapture && event.m_nType == GUI2_EVENT_POINTER_DOWN)
    {
        // A down without the release before it (a lost touch): the holder is released far
        // outside itself, so it disarms without a command; the down then takes the tree's way.
        m_pCapture = nullptr;
        SPointerEvent lost(GUI2_EVENT_POINTER_UP, INT32_MIN, INT32_MIN);
        pCapture->DispatchEvent(lost);
    }
    return false;
}

bool CAppView::IsNotificationVisible() const { return m_pNotification && m_pNotification->IsVisible(); }

void CAppView::ShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText, const tstring& sKey,
                                const tstring& sYesText, const tstring& sNoText, int32_t nPressedButton,
                                int32_t nDisabledButton, int32_t nAutoCloseMs, int32_t nAutoCloseResult,
                                const tstring& sOrder)
{
    SNotification notification;
    notification.m_nType = nType;
    notification.m_sTitle = sTitle;
    notification.m_sText = sText;
    notification.m_sKey = sKey;
    notification.m_sYesText = sYesText;
    notification.m_sNoText = sNoText;
    notification.m_nPressedButton = nPressedButton;
    notification.m_nDisabledButton = nDisabledButton;
    notification.m_nAutoCloseMs = nAutoCloseMs;
    notification.m_nAutoCloseResult = nAutoCloseResult;
    notification.m_sOrder = sOrder;
    QueueNotification(std::move(notification));
}

bool CAppView::SNotification::IsAlike(const SNotification& other) const
{
    return m_nType == other.m_nType && m_sTitle == other.m_sTitle && m_sText == other.m_sText &&
           m_sKey == other.m_sKey && m_sYesText == other.m_sYesText && m_sNoText == other.m_sNoText &&
           m_nPressedButton == other.m_nPressedButton && m_nDisabledButton == other.m_nDisabledButton &&
           m_nAutoCloseMs == other.m_nAutoCloseMs && m_nAutoCloseResult == other.m_nAutoCloseResult &&
           m_sOrder == other.m_sOrder;
}

void CAppView::QueueNotification(SNotification notification)
{
    // The same words again while they still wait tell nothing new, but for an error: that is the
    // outcome of another press, which the operator must know failed too.
    for (SNotification& waiting : m_queuedNotifications)
    {
        if (!waiting.IsAlike(notification))
            continue;
        if (notification.m_nType == GUI2_NOTIFICATION_ERROR)
            waiting.m_nCount += notification.m_nCount;
        return;
    }
    const tstring& sTitle = notification.m_sTitle;
    if (m_queuedNotifications.size() >= GUI2_NOTIFICATION_QUEUE_MAX)
    {
        if (m_pLog)
            m_pLog->LogWarning(u"GUI", u"Notification not shown, %u wait already: %s",
                               static_cast<uint32_t>(m_queuedNotifications.size()), sTitle);
        return;
    }
    m_queuedNotifications.push_back(std::move(notification));
    // A passing status word (kiosk mode on, off) gives way at once: nothing waits on it.
    if (IsNotificationVisible() && m_nNotificationType == GUI2_NOTIFICATION_MESSAGE && !m_bReportingClose)
    {
        CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED);
        return;
    }
    ShowNextNotification();
}

void CAppView::ShowNextNotification()
{
    if (m_bReportingClose || IsNotificationVisible() || m_queuedNotifications.empty())
        return;
    // Without the area nothing would ever close them: each is stored and gone, as before.
    const SNotification next = m_queuedNotifications.front();
    m_queuedNotifications.pop_front();
    PresentNotification(next);
}

void CAppView::PresentNotification(const SNotification& n)
{
    if (m_pNotification)
    {
        m_pNotification->SetStateByName(
            u"notificationdisplay",
            n.m_nType == GUI2_NOTIFICATION_MESSAGE ? u"style-transparent" : u"style-normal", true);
        SetStateAndRedraw(u"notification.type", NotificationTypeWord(n.m_nType));
        tstring sTitle = n.m_sTitle;
        if (n.m_nCount > 1)
            sTitle.AppendFormat(u" (%u)", n.m_nCount);
        SetText(u"notification.title", sTitle);
        SetText(u"notification.text", n.m_sText);
        m_pNotification->SetTextByName(u"notification.yes",
                                       n.m_sYesText.IsEmpty() ? Translate(u"yes") : n.m_sYesText, 1);
        m_pNotification->SetTextByName(u"notification.no",
                                       n.m_sNoText.IsEmpty() ? Translate(u"no") : n.m_sNoText, 1);
        m_pNotification->SetStateByName(
            u"notification.yes", n.m_nPressedButton == GUI2_NOTIFICATION_BUTTON_YES ? u"pressed" : u"normal",
            true);
        m_pNotification->SetStateByName(
            u"notification.no", n.m_nPressedButton == GUI2_NOTIFICATION_BUTTON_NO ? u"pressed" : u"normal",
            true);
        if (n.m_nDisabledButton == GUI2_NOTIFICATION_BUTTON_YES)
            m_pNotification->SetStateByName(u"notification.yes", u"disabled", true);
        else if (n.m_nDisabledButton == GUI2_NOTIFICATION_BUTTON_NO)
            m_pNotification->SetStateByName(u"notification.no", u"disabled", true);
    }
    m_nNotificationType = n.m_nType;
    m_sNotificationKey = n.m_sKey;
    m_sNotificationOrder = n.m_sOrder;
    m_notificationNotSent = n.m_notSent;
    m_nAutoCloseMs = n.m_nAutoCloseMs;
    m_nAutoCloseResult = n.m_nAutoCloseResult;
    // Shown by a press (its order, or the answer that closed the one before): from when that press
    // happened, so the guard is its repeat time whatever the work in between, and the second tap
    // of a double tap on the box before does not answer this one unseen.
    m_nNotificationStart = GetPressTime();
    NoteScreenChange();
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
    NoteScreenChange();
    m_nAutoCloseMs = 0;
    // An answer given while it is not decided who the user is gives its order now, as the display
    // sees it now, but that order waits for the decision (HoldOrder). Closing the question orders
    // nothing and needs no user.
    const bool bHold = !m_sNotificationOrder.IsEmpty() && nResult != GUI2_NOTIFICATION_RESULT_CLOSED &&
                       Host().IsUserUndecided();
    const size_t nHeldBefore = m_heldOrders.size();
    SNotificationEvent event(nResult, m_nNotificationType, m_sNotificationKey);
    event.m_pSource = this;
    {
        // What the answer shows comes after those that waited before it.
        const bool bOuter = !m_bReportingClose;
        m_bReportingClose = true;
        m_bHoldingOrders = bHold;
        DispatchEvent(event);
        m_bHoldingOrders = false;
        if (bOuter)
            m_bReportingClose = false;
    }
    if (m_heldOrders.size() > nHeldBefore && m_pLog)
        m_pLog->LogInfo(u"GUI", u"The answer to the question before \"%s\" waits until the user is known",
                        m_sNotificationOrder);
    ShowNextNotification();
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
    NoteScreenChange();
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
    NoteScreenChange();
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
