// What the controller asks of the application view, in one place: tests replace these calls to
// run the controller without a theme, and the view's interface is met here only.

#include "gui/app/Application.h"

#include "gui/app/Main.h"
#include "gui/app/Settings.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/TextDraw.h"

namespace GUI
{

// The pacer is created only when a window exists. The view then gets the pacer, not the window, as
// its window. The lambda captures this, so m_pPacer, owned here, must not outlive the application.
void CApplication::AttachView()
{
    if (!m_pView)
        return;
    m_pView->SetHost(this);
    if (m_pWindow)
    {
        m_pPacer = std::make_unique<CFramePacer>(m_pWindow, [this] { return GetNow(); });
        m_pView->SetWindow(m_pPacer.get());
    }
}

// Calls SetLive only when something changed. Example: while running, with the same page pointer
// and the same location type as last time, it returns at once; when not running, every call
// reaches SetLive.
void CApplication::NoteShownPage()
{
    if (!m_pPacer)
        return;
    // Without a view, the page is null and the type is 0, so losing the view still counts as a
    // change from the last page that was noted.
    const void* pPage = m_pView ? m_pView->GetCurrentPage() : nullptr;
    const int32_t nType = ViewGetLocationType();
    if (IsRunning() && pPage == m_pPacedPage && nType == m_nPacedLocationType)
        return;
    m_pPacedPage = pPage;
    m_nPacedLocationType = nType;
    m_pPacer->SetLive();
}

void CApplication::ViewNavigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAddToHistory)
{
    if (m_pView)
        m_pView->Navigate(nType, sName, sParameter, bAddToHistory);
}

void CApplication::ViewShowStartPage()
{
    if (m_pView)
        m_pView->ShowStartPage();
}

void CApplication::ViewShowLogin(bool bAddToHistory, const tstring& sTarget)
{
    if (m_pView)
        m_pView->ShowLogin(bAddToHistory, sTarget);
}

void CApplication::ViewShowKioskPin()
{
    if (m_pView)
        m_pView->ShowKioskPin();
}

// Answers false when there is no view; otherwise it answers whatever the view's GoHome answers.
bool CApplication::ViewGoHome()
{
    return m_pView && m_pView->GoHome();
}

bool CApplication::ViewGoToRootPage()
{
    return m_pView && m_pView->GoToRootPage();
}

void CApplication::ViewClearHistory()
{
    if (m_pView)
        m_pView->ClearHistory();
}

int32_t CApplication::ViewGetLocationType() const
{
    // Answers 0 without a view, which is the same value NoteShownPage compares when it has no
    // view.
    return m_pView ? m_pView->GetLocationType() : 0;
}

tstring CApplication::ViewGetLocationName() const
{
    return m_pView ? m_pView->GetLocationName() : tstring();
}

bool CApplication::ViewIsAwayFromHome() const
{
    if (!m_pView)
        return false;
    // Away from home needs a home page that differs from the current one. A view without a home
    // page is never away.
    const GUI::CXmlPage* pHome = m_pView->GetHomePage();
    return pHome && pHome != m_pView->GetCurrentPage();
}

void CApplication::ViewRefresh(int32_t nPart)
{
    if (!m_pView)
        return;
    // A part that matches no case is ignored, as is every part when there is no view.
    switch (nPart)
    {
    case APP_VIEW_BUTTONTEXTS:
        m_pView->UpdateButtonTexts();
        break;
    case APP_VIEW_USERSTATE:
        m_pView->UpdateUserState();
        break;
    case APP_VIEW_DEVICESTATE:
        m_pView->UpdateDeviceState();
        break;
    case APP_VIEW_ALARMBUTTON:
        m_pView->UpdateAlarmButton();
        break;
    case APP_VIEW_LANGUAGE:
        m_pView->UpdateLanguage();
        break;
    case APP_VIEW_DISPLAY:
        m_pView->UpdateDisplay();
        break;
    case APP_VIEW_CLOSEFULLSCREEN:
        m_pView->CloseFullscreen();
        break;
    default:
        break;
    }
}

void CApplication::ViewShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText,
                                        int32_t nAutoCloseMs, int32_t nAutoCloseResult)
{
    // The three empty texts and the two NONE buttons leave only the title and the text. The
    // auto-close time and its result are passed through unchanged.
    if (m_pView)
        m_pView->ShowNotification(nType, sTitle, sText, tstring(), tstring(), tstring(),
                                  GUI2::GUI2_NOTIFICATION_BUTTON_NONE, GUI2::GUI2_NOTIFICATION_BUTTON_NONE,
                                  nAutoCloseMs, nAutoCloseResult);
}

void CApplication::ShowStartupNotices()
{
    tstring sText;
    // Nothing is logged or shown without settings, or when GetUnreadableSecretsText answers false.
    if (!m_pSettings || !m_pSettings->GetUnreadableSecretsText(sText))
        return;
    m_Logger.LogError(GetLogSource(), u"%s", sText);
    // The same text goes to the log first and then to the view's notification.
    ViewShowNotification(GUI2::GUI2_NOTIFICATION_ERROR, u"Settings", sText, 0, GUI2::GUI2_NOTIFICATION_RESULT_CLOSED);
}

void CApplication::ViewUserChanged()
{
    if (m_pView)
        m_pView->OnUserChanged();
}

void CApplication::ViewUserKept()
{
    if (m_pView)
        m_pView->OnUserKept();
}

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

void CApplication::QuitMessageLoop(int32_t nExitCode)
{
    // Posts the quit even when no view is attached.
    GetMainWindowSystem().PostQuitMessage(nExitCode);
}
} // namespace GUI
