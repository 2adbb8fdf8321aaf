// What the controller asks of the application view, in one place: tests replace these calls to
// run the controller without a theme, and the view's interface is met here only.

#include "gui/Application.h"

#include "gui/Main.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/TextDraw.h"

namespace GUI
{
namespace
{
// The view grows its navigation beside the controller; a call binds once the view offers it,
// and until then the controller runs as if the view had no such display.
template <class V> void CallNavigate(V& view, int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    // The requires-expression is checked against V at compile time. When the view lacks the
    // member, the call compiles to nothing, and the same holds for every Call helper below.
    if constexpr (requires { view.Navigate(nType, sName, sParameter, bAdd); })
        view.Navigate(nType, sName, sParameter, bAdd);
}
template <class V> void CallShowStartPage(V& view)
{
    if constexpr (requires { view.ShowStartPage(); })
        view.ShowStartPage();
}
template <class V> void CallShowLogin(V& view, bool bAdd, const tstring& sTarget)
{
    if constexpr (requires { view.ShowLogin(bAdd, sTarget); })
        view.ShowLogin(bAdd, sTarget);
}
template <class V> void CallShowKioskPin(V& view)
{
    if constexpr (requires { view.ShowKioskPin(); })
        view.ShowKioskPin();
}
// A view without GoHome reports false, the same as a view that could not go home.
template <class V> bool CallGoHome(V& view)
{
    if constexpr (requires { view.GoHome(); })
        return view.GoHome();
    else
        return false;
}
template <class V> bool CallGoToRootPage(V& view)
{
    if constexpr (requires { view.GoToRootPage(); })
        return view.GoToRootPage();
    else
        return false;
}
template <class V> void CallClearHistory(V& view)
{
    if constexpr (requires { view.ClearHistory(); })
        view.ClearHistory();
}
// 0 stands for a view without GetLocationType, the same value ViewGetLocationType gives when there
// is no view at all.
template <class V> int32_t CallGetLocationType(const V& view)
{
    if constexpr (requires { view.GetLocationType(); })
        return view.GetLocationType();
    else
        return 0;
}
template <class V> bool CallIsAwayFromHome(const V& view)
{
    // True only when a home page exists and is not the current page. Without a home page the
    // answer is false.
    if constexpr (requires { view.GetHomePage(); view.GetCurrentPage(); })
    {
        const auto* pHome = view.GetHomePage();
        return pHome && pHome != view.GetCurrentPage();
    }
    else
        return false;
}
template <class V> void CallRefresh(V& view, int32_t nPart)
{
    // Each part maps to one update method. A part value not listed here is ignored, and a missing
    // method skips only its own part.
    switch (nPart)
    {
    case APP_VIEW_BUTTONTEXTS:
        if constexpr (requires { view.UpdateButtonTexts(); })
            view.UpdateButtonTexts();
        break;
    case APP_VIEW_USERSTATE:
        if constexpr (requires { view.UpdateUserState(); })
            view.UpdateUserState();
        break;
    case APP_VIEW_DEVICESTATE:
        if constexpr (requires { view.UpdateDeviceState(); })
            view.UpdateDeviceState();
        break;
    case APP_VIEW_ALARMBUTTON:
        if constexpr (requires { view.UpdateAlarmButton(); })
            view.UpdateAlarmButton();
        break;
    case APP_VIEW_LANGUAGE:
        if constexpr (requires { view.UpdateLanguage(); })
            view.UpdateLanguage();
        break;
    case APP_VIEW_DISPLAY:
        if constexpr (requires { view.UpdateDisplay(); })
            view.UpdateDisplay();
        break;
    case APP_VIEW_CLOSEFULLSCREEN:
        if constexpr (requires { view.CloseFullscreen(); })
            view.CloseFullscreen();
        break;
    default:
        break;
    }
}
template <class V>
void CallShowNotification(V& view, int32_t nType, const tstring& sTitle, const tstring& sText, int32_t nAutoCloseMs,
                          int32_t nAutoCloseResult)
{
    // Only the type, title, text and auto-close values pass through. The three other texts go as
    // empty strings and the two other numbers as 0.
    if constexpr (requires {
                      view.ShowNotification(nType, sTitle, sText, tstring(), tstring(), tstring(), 0, 0, nAutoCloseMs,
                                            nAutoCloseResult);
                  })
        view.ShowNotification(nType, sTitle, sText, tstring(), tstring(), tstring(), 0, 0, nAutoCloseMs,
                              nAutoCloseResult);
}
template <class V> void CallSetHost(V& view, CApplication* pApp)
{
    if constexpr (requires { view.SetHost(pApp); })
        view.SetHost(pApp);
}
// What the view marks dirty becomes the window's update region, so a change paints at the
// next WM_PAINT and the loop sleeps otherwise.
class CWindowInvalidator : public GUI2::CInvalidateTarget
{
public:
    // The window is not owned and must outlive this invalidator.
    explicit CWindowInvalidator(Platform_CWindow* pWindow) : m_pWindow(pWindow) {}
    // The four edges are copied one by one, as given.
    void InvalidateRect(const GUI2::RECT& rc) override
    {
        Platform_Rect rect;
        rect.nLeft = rc.left;
        rect.nTop = rc.top;
        rect.nRight = rc.right;
        rect.nBottom = rc.bottom;
        m_pWindow->Invalidate(&rect);
    }

private:
    Platform_CWindow* m_pWindow;
};
} // namespace

// With no view this does nothing. The host is set first. An invalidator is made only when there is
// a window; the controller owns it, and each call makes a fresh one and hands its pointer to the
// view.
void CApplication::AttachView()
{
    if (!m_pView)
        return;
    CallSetHost(*m_pView, this);
    if (m_pWindow)
    {
        m_pInvalidator = std::make_unique<CWindowInvalidator>(m_pWindow);
        m_pView->SetWindow(m_pInvalidator.get());
    }
}

void CApplication::ViewNavigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAddToHistory)
{
    if (m_pView)
        CallNavigate(*m_pView, nType, sName, sParameter, bAddToHistory);
}

void CApplication::ViewShowStartPage()
{
    if (m_pView)
        CallShowStartPage(*m_pView);
}

void CApplication::ViewShowLogin(bool bAddToHistory, const tstring& sTarget)
{
    if (m_pView)
        CallShowLogin(*m_pView, bAddToHistory, sTarget);
}

void CApplication::ViewShowKioskPin()
{
    if (m_pView)
        CallShowKioskPin(*m_pView);
}

// False when there is no view.
bool CApplication::ViewGoHome()
{
    return m_pView && CallGoHome(*m_pView);
}

bool CApplication::ViewGoToRootPage()
{
    return m_pView && CallGoToRootPage(*m_pView);
}

void CApplication::ViewClearHistory()
{
    if (m_pView)
        CallClearHistory(*m_pView);
}

int32_t CApplication::ViewGetLocationType() const
{
    return m_pView ? CallGetLocationType(*m_pView) : 0;
}

bool CApplication::ViewIsAwayFromHome() const
{
    return m_pView && CallIsAwayFromHome(*m_pView);
}

void CApplication::ViewRefresh(int32_t nPart)
{
    if (m_pView)
        CallRefresh(*m_pView, nPart);
}

void CApplication::ViewShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText,
                                        int32_t nAutoCloseMs, int32_t nAutoCloseResult)
{
    if (m_pView)
        CallShowNotification(*m_pView, nType, sTitle, sText, nAutoCloseMs, nAutoCloseResult);
}

// Unlike the calls above, this one and the two below call the view directly, so the view type must
// offer these members.
void CApplication::ViewDispatch(GUI2::SEvent& event)
{
    if (m_pView)
        m_pView->DispatchEvent(event);
}

void CApplication::ViewSetText(const tstring& sName, const tstring& sText)
{
    if (m_pView)
        m_pView->SetTextByName(sName, sText, 1);
}

void CApplication::ViewSetVisible(const tstring& sName, bool bVisible)
{
    if (m_pView)
        m_pView->SetVisibleByName(sName, bVisible, true);
}

// The quit goes through the main window system rather than m_pWindow, so it is posted even without
// a window.
void CApplication::QuitMessageLoop(int32_t nExitCode)
{
    GetMainWindowSystem().PostQuitMessage(nExitCode);
}
} // namespace GUI
