// The connection state machine of the controller and the dispatch of completed requests.

#include "gui/app/Application.h"

#include "core/FileTime.h"
#include "gui/app/Settings.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"
#include "gui/model/Units.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"

namespace GUI
{
namespace
{
// The parse the request queue's reader runs over the answer of a controller document: a device
// that answers megabytes holds neither the interface thread nor the requests behind it.
template <class P> WebRequestParse WorkerParse(Core_CLogStream* pLog)
{
    return MakeWebRequestParse(std::make_unique<P>(pLog));
}

// The document the queue's reader parsed from the answer; for an answer that came without a
// parse (one delivered by hand), the body parsed here. Null for a body that is no such document.
template <class P, class T> std::unique_ptr<T> ParseBody(CWebRequestBase* pRequest, Core_CLogStream* pLog)
{
    if (pRequest->HasParse())
        return pRequest->TakeDocument<T>();
    P parser(pLog);
    return std::unique_ptr<T>(parser.ParseStream(pRequest->GetResponseStream()));
}

bool SameNavigationCache(const CDashboard& oldOne, const CDashboard& newOne)
{
    const CNavigationCache* pOld = oldOne.GetNavigationCache();
    const CNavigationCache* pNew = newOne.GetNavigationCache();
    return !pOld || !pNew || pOld->m_nCacheId == pNew->m_nCacheId;
}
} // namespace

int32_t CApplication::NextSequence(CRequestSlot& slot)
{
    slot.MarkSent(GetNow());
    return slot.NextSequence(false);
}

void CApplication::DeleteDocuments()
{
    m_pNavigation.reset();
    m_pDashboard.reset();
    m_pFramework.reset();
    if (!m_bKeepUserOnConnect)
    {
        // With a user in the settings the connection logs him in again, and its answer decides
        // whether the user changed.
        PutUser(nullptr, !m_pSettings->m_user.IsEmpty());
        m_bAutoLogin = false;
    }
    m_pUnits.reset();
}

void CApplication::SetConnectionState(int32_t nState)
{
    m_nConnectionState = nState;
    EnterState(nState);
}

void CApplication::EnterState(int32_t nState)
{
    switch (nState)
    {
    case GUI_STATE_NO_DEVICE:
        ViewNavigate(GUI2::GUI2_DISPLAY_DEVICES, u"Devices", tstring(), true);
        break;
    case GUI_STATE_CONNECTING:
    {
        const bool bKeepUser = m_bKeepUserOnConnect && m_pUser;
        m_bConnectionLost = false;
        DeleteDocuments();
        m_bKeepUserOnConnect = false;
        m_nDashboardFailures = 0;
        // Answers still on their way belong to the previous connection: a new sequence in every
        // slot refuses them when they arrive.
        const uint32_t nNow = GetNow();
        for (CRequestSlot* pSlot : {&m_AutoLoginSlot, &m_DashboardSlot, &m_FrameworkSlot, &m_NavigationSlot,
                                    &m_UnitsSlot})
        {
            // Nobody waits for what is out: a read still pending or in progress goes at once,
            // so it does not hold the new connection's first request (a login runs to its end).
            if (pSlot->IsPending())
                m_pRequestQueue->DropRequest(pSlot->GetId(), pSlot->GetSequence());
            pSlot->NextSequence(false);
            if (pSlot->IsPending())
                pSlot->MarkReceived(nNow);
        }
        m_pRequestQueue->SetHost(m_sDeviceAddress.c_str());
        m_bKeepUserOnStart = bKeepUser;
        m_bConnectionDeferred =
            m_bPaceConnection && m_bConnectionStarted && nNow - m_nConnectionStart < GUI_RECONNECT_PAUSE;
        m_bPaceConnection = false;
        if (!m_bConnectionDeferred)
            StartConnection();
        break;
    }
    case GUI_STATE_LOADING_UNITS:
        m_bLocalStatusStopped = true;
        ViewRefresh(APP_VIEW_LANGUAGE);
        RequestUnits();
        break;
    case GUI_STATE_LOADING_NAVIGATION:
        RequestNavigation();
        break;
    case GUI_STATE_RUNNING:
        if (m_bConnectionLost)
            m_Logger.LogInfo(GetLogSource(), u"Connection to %s restored.", m_sDeviceAddress);
        m_bConnectionLost = false;
        m_nLastInput = GetNow();
        ViewShowStartPage();
        if (m_pWindow)
            m_pWindow->Update();
        break;
    case GUI_STATE_CONNECTION_LOST:
        if (!m_bConnectionLost)
            m_Logger.LogWarning(GetLogSource(), u"Connection to %s lost.", m_sDeviceAddress);
        m_bConnectionLost = true;
        if (IsLocalMode())
            SetStatusText(GetText(u"reconnecting"));
        else
            SetStatusText(GetText(u"reconnecting"), m_sDeviceAddress);
        if (ViewGetLocationType() != GUI2::GUI2_DISPLAY_DISCONNECTED)
        {
            GUI2::SEvent reset(GUI2::GUI2_EVENT_RESET);
            ViewDispatch(reset);
            ViewNavigate(GUI2::GUI2_DISPLAY_DISCONNECTED, tstring(), tstring(), false);
        }
        break;
    default:
        break;
    }
}

void CApplication::StartConnection()
{
    m_bConnectionDeferred = false;
    m_bConnectionStarted = true;
    m_nConnectionStart = GetNow();
    if (m_pSettings->m_user.IsEmpty() || m_bKeepUserOnStart)
        RequestFramework();
    else
        RequestLogin(m_pSettings->m_user.GetString(), m_pSettings->m_password.GetString());
}

void CApplication::ReconnectAfterFailure()
{
    m_bPaceConnection = true;
    Reconnect();
    m_bPaceConnection = false;
}

void CApplication::Reconnect()
{
    SetConnectionState(m_sDeviceAddress.empty() ? GUI_STATE_NO_DEVICE : GUI_STATE_CONNECTING);
}

bool CApplication::RequestLogin(const tstring& sUser, const tstring& sPassword)
{
    const int32_t nSequence = NextSequence(m_AutoLoginSlot);
    return m_pRequestQueue->SendWebRequestParsed(WorkerParse<CUserParser>(&m_Logger), m_AutoLoginSlot.GetId(),
                                                 m_AutoLoginSlot.GetTimeout(), nSequence,
                                                 u"/security?action=login&username=%s&password=%s", sUser, sPassword);
}

uint32_t CApplication::ReadDashboardAgain()
{
    if (m_nConnectionState != GUI_STATE_RUNNING || !m_pRequestQueue)
        return 0;
    // The read out may bring what the device had before the order: nobody waits for it now.
    if (m_DashboardSlot.IsPending())
        m_pRequestQueue->DropRequest(m_DashboardSlot.GetId(), m_DashboardSlot.GetSequence());
    return RequestDashboard() ? m_nDashboardSent : 0;
}

bool CApplication::RequestDashboard()
{
    const int32_t nSequence = NextSequence(m_DashboardSlot);
    if (++m_nDashboardSent == 0)
        ++m_nDashboardSent;
    const tstring sKey = GetUserKey();
    m_sDashboardKey = sKey;
    if (!m_pFramework || m_pFramework->m_sDateTimeFormat.empty())
        return m_pRequestQueue->SendWebRequestParsed(WorkerParse<CDashboardParser>(&m_Logger),
                                                     m_DashboardSlot.GetId(), m_DashboardSlot.GetTimeout(),
                                                     nSequence, u"/dashboard?userkey=%s", sKey);
    return m_pRequestQueue->SendWebRequestParsed(WorkerParse<CDashboardParser>(&m_Logger), m_DashboardSlot.GetId(),
                                                 m_DashboardSlot.GetTimeout(), nSequence,
                                                 u"/dashboard?userkey=%s&timeformat=%s", sKey,
                                                 m_pFramework->m_sDateTimeFormat);
}

bool CApplication::RequestFramework()
{
    const int32_t nSequence = NextSequence(m_FrameworkSlot);
    // The parser stays here as well: when its document gives nothing, it tells why.
    m_pFrameworkParser = std::make_shared<CFrameworkParser>(&m_Logger);
    return m_pRequestQueue->SendWebRequestParsed(MakeWebRequestParse(m_pFrameworkParser), m_FrameworkSlot.GetId(),
                                                 m_FrameworkSlot.GetTimeout(), nSequence, u"/framework/%d.xml",
                                                 m_nLanguage);
}

bool CApplication::RequestNavigation()
{
    const int32_t nSequence = NextSequence(m_NavigationSlot);
    return m_pRequestQueue->SendWebRequestParsed(WorkerParse<CNavigationParser>(&m_Logger),
                                                 m_NavigationSlot.GetId(), m_NavigationSlot.GetTimeout(), nSequence,
                                                 u"/navigation?userkey=%s&language=%d", GetUserKey(), m_nLanguage);
}

bool CApplication::RequestUnits()
{
    const int32_t nSequence = NextSequence(m_UnitsSlot);
    return m_pRequestQueue->SendWebRequestParsed(WorkerParse<CUnitsParser>(&m_Logger), m_UnitsSlot.GetId(),
                                                 m_UnitsSlot.GetTimeout(), nSequence,
                                                 u"/units?userkey=%s&language=%d&type=6", GetUserKey(), m_nLanguage);
}

bool CApplication::RequestLogout()
{
    const int32_t nSequence = NextSequence(m_LogoutSlot);
    return m_pRequestQueue->SendWebRequest(m_LogoutSlot.GetId(), m_LogoutSlot.GetTimeout(), nSequence,
                                           u"/security?action=logout&userkey=%s&auto=1", GetUserKey());
}

void CApplication::OnWebResponse()
{
    CWebRequestBase* pRequest = m_pRequestQueue->TakeCompleted();
    if (!pRequest)
    {
        m_Logger.LogError(u"WebResponse", u"Unknown Response");
        return;
    }
    HandleWebResponse(pRequest);
}

void CApplication::HandleWebResponse(CWebRequestBase* pRequest)
{
    // The controller's own documents count only when the device answered them: an error page
    // is a failed request, so a device that answers 500 forever is lost like a silent one.
    const bool bDone = pRequest->IsSucceeded();
    const int32_t nId = pRequest->GetId();
    CRequestSlot* pSlot = nullptr;
    switch (nId)
    {
    case WEBREQUEST_ID_UNITS:
        pSlot = &m_UnitsSlot;
        break;
    case WEBREQUEST_ID_DASHBOARD:
        pSlot = &m_DashboardSlot;
        break;
    case WEBREQUEST_ID_FRAMEWORK:
        pSlot = &m_FrameworkSlot;
        break;
    case WEBREQUEST_ID_NAVIGATION:
        pSlot = &m_NavigationSlot;
        break;
    case WEBREQUEST_ID_AUTOLOGIN:
        pSlot = &m_AutoLoginSlot;
        break;
    case WEBREQUEST_ID_LOGOUT:
        // The automatic logout's answer changes nothing; the view's logout is a display's.
        if (pRequest->GetUserData() != 0)
            pSlot = &m_LogoutSlot;
        break;
    default:
        break;
    }

    if (pSlot && pRequest->GetUserData() == pSlot->GetSequence())
        pSlot->MarkReceived(GetNow());
    else if (pSlot)
    {
        // A late answer of an earlier request or connection: what it says is no longer true.
        m_Logger.LogInfo(u"WebResponse", u"%d dropped: late answer (UserData: %ld)", nId, pRequest->GetUserData());
        m_pRequestQueue->ReleaseRequest(pRequest);
        return;
    }

    switch (nId)
    {
    case WEBREQUEST_ID_UNITS:
        if (m_nConnectionState == GUI_STATE_LOADING_UNITS)
        {
            std::unique_ptr<CUnits> pUnits;
            if (bDone)
                pUnits = ParseBody<CUnitsParser, CUnits>(pRequest, &m_Logger);
            if (pUnits)
            {
                m_pUnits = std::move(pUnits);
                SetConnectionState(GUI_STATE_LOADING_NAVIGATION);
            }
            if (m_nConnectionState == GUI_STATE_LOADING_UNITS)
                ReconnectAfterFailure();
        }
        break;
    case WEBREQUEST_ID_DASHBOARD:
        HandleDashboardResponse(pRequest, bDone);
        break;
    case WEBREQUEST_ID_FRAMEWORK:
        HandleFrameworkResponse(pRequest);
        break;
    case WEBREQUEST_ID_NAVIGATION:
        if (m_nConnectionState == GUI_STATE_LOADING_NAVIGATION)
        {
            std::unique_ptr<CNavigation> pNavigation;
            if (bDone)
                pNavigation = ParseBody<CNavigationParser, CNavigation>(pRequest, &m_Logger);
            if (pNavigation)
            {
                m_pNavigation = std::move(pNavigation);
                SetConnectionState(GUI_STATE_RUNNING);
            }
            if (m_nConnectionState == GUI_STATE_LOADING_NAVIGATION)
                ReconnectAfterFailure();
        }
        break;
    case WEBREQUEST_ID_AUTOLOGIN:
        HandleAutoLoginResponse(pRequest, bDone);
        break;
    case WEBREQUEST_ID_LOGOUT:
        break;
    default:
        if (m_pView)
        {
            GUI2::SResponseEvent event(pRequest);
            ViewDispatch(event);
        }
        break;
    }

    // Only a 200 is an answer; a device that refuses the request (404, 414, 500) failed it.
    if (pRequest->IsSucceeded())
        m_Logger.LogInfo(u"WebResponse", u"%d Response received (UserData: %ld, Time: %g s)", nId,
                         pRequest->GetUserData(), pRequest->GetElapsedTime());
    else if (pRequest->GetState() == WEBREQUEST_DONE)
        m_Logger.LogError(u"WebResponse", u"%d FAILED: %u %s (UserData: %ld, Time: %g s)", nId,
                          pRequest->GetHttpStatus(), pRequest->GetStateText(), pRequest->GetUserData(),
                          pRequest->GetElapsedTime());
    else
        m_Logger.LogError(u"WebResponse", u"%d FAILED (UserData: %ld, Time: %g s)", nId, pRequest->GetUserData(),
                          pRequest->GetElapsedTime());
    // The display the answer leads to is shown by a posted update: it sends the read of what the
    // order changed, and only then are the reads waiting let go.
    if (WebRequestIsOrder(nId) && m_pView && m_pView->IsUpdatePending())
    {
        m_answersAwaitingDisplay.push_back(pRequest);
        return;
    }
    m_pRequestQueue->ReleaseRequest(pRequest);
}

void CApplication::ReleaseAnswersAwaitingDisplay()
{
    std::vector<CWebRequestBase*> answers;
    answers.swap(m_answersAwaitingDisplay);
    for (CWebRequestBase* pRequest : answers)
        m_pRequestQueue->ReleaseRequest(pRequest);
}

void CApplication::HandleFrameworkResponse(CWebRequestBase* pRequest)
{
    std::unique_ptr<CFramework> pFramework;
    tstring sReason;
    if (pRequest->IsSucceeded() && pRequest->HasParse())
    {
        pFramework = pRequest->TakeDocument<CFramework>();
        if (!pFramework)
            sReason = DescribeFrameworkFailure(pRequest, m_pFrameworkParser.get());
    }
    else if (pRequest->IsSucceeded())
    {
        CFrameworkParser parser(&m_Logger);
        pFramework.reset(parser.ParseStream(pRequest->GetResponseStream()));
        if (!pFramework)
            sReason = DescribeFrameworkFailure(pRequest, &parser);
    }
    else
        sReason = DescribeFrameworkFailure(pRequest, nullptr);
    m_pFrameworkParser.reset();

    if (pFramework)
    {
        if (!m_sFrameworkFailure.empty())
        {
            m_Logger.LogInfo(GetLogSource(), u"The framework of %s was read.", m_sDeviceAddress);
            m_sFrameworkFailure.clear();
            ShowConnectingStatus();
        }
        m_pFramework = std::move(pFramework);
        ApplyFrameworkTexts(m_pFramework.get());
        SetConnectionState(GUI_STATE_LOADING_UNITS);
        return;
    }
    if (m_nConnectionState != GUI_STATE_CONNECTING)
        return;
    if (!sReason.empty())
        ShowFrameworkFailure(sReason);
    else if (!m_sFrameworkFailure.empty())
    {
        // No answer at all now: the device is being reached again, not refused.
        m_sFrameworkFailure.clear();
        ShowConnectingStatus();
    }
}

tstring CApplication::DescribeFrameworkFailure(CWebRequestBase* pRequest, const CFrameworkParser* pParser) const
{
    tstring sReason;
    if (pRequest->IsSucceeded())
        sReason = pParser ? pParser->GetFailureReason() : tstring(u"No framework document");
    else if (pRequest->GetState() == WEBREQUEST_DONE)
        sReason.Format(u"%u %s", pRequest->GetHttpStatus(), pRequest->GetStateText());
    else if (pRequest->GetState() == WEBREQUEST_TOO_LARGE)
        sReason = pRequest->GetStateText();
    return sReason;
}

void CApplication::ShowFrameworkFailure(const tstring& sReason)
{
    if (sReason != m_sFrameworkFailure)
        m_Logger.LogError(GetLogSource(), u"The framework of %s cannot be read: %s", m_sDeviceAddress, sReason);
    m_sFrameworkFailure = sReason;
    const tstring sText = GetText(u"frameworkfailed");
    SetStatusText((IsLocalMode() ? sText : sText + u" (" + m_sDeviceAddress + u")") + u"\r\n" + sReason);
    if (ViewGetLocationType() != GUI2::GUI2_DISPLAY_DISCONNECTED)
    {
        GUI2::SEvent reset(GUI2::GUI2_EVENT_RESET);
        ViewDispatch(reset);
        ViewNavigate(GUI2::GUI2_DISPLAY_DISCONNECTED, tstring(), tstring(), false);
    }
}

void CApplication::HandleAutoLoginResponse(CWebRequestBase* pRequest, bool bDone)
{
    // The device was left while the login was out (the device list has no connection to renew).
    if (m_nConnectionState == GUI_STATE_NO_DEVICE)
        return;
    if (!bDone)
    {
        ReconnectAfterFailure();
        return;
    }
    std::unique_ptr<CUser> pUser = ParseBody<CUserParser, CUser>(pRequest, &m_Logger);
    const bool bAccepted = pUser && pUser->m_nAuthenticated == 1;
    if (!pUser)
        ReportAutoLoginRefused(u"Failed to parse response");
    else if (!bAccepted)
        ReportAutoLoginRefused(pUser->m_sMessage);
    if (m_nConnectionState != GUI_STATE_CONNECTING)
    {
        // A new key for one the device refused: units and navigation are loaded again with it,
        // or without a user when the login was refused.
        if (!bAccepted)
            pUser.reset();
        SetUser(std::move(pUser), -1);
        m_bAutoLogin = bAccepted;
        return;
    }
    // The framework asked for next leads to units and navigation, which then carry the key:
    // loading them here as well would fetch both twice.
    if (bAccepted)
    {
        PutUser(std::move(pUser));
        m_bAutoLogin = true;
        ViewRefresh(APP_VIEW_USERSTATE);
    }
    else
        PutUser(nullptr);
    RequestFramework();
}

void CApplication::ReportAutoLoginRefused(const tstring& sText)
{
    // The user's name and password stay out of the log, as they stay out of its request lines.
    m_Logger.LogWarning(GetLogSource(), u"The automatic login was refused: %s", sText);
    ViewShowNotification(GUI2::GUI2_NOTIFICATION_ERROR, GetText(u"login"), sText, 0,
                         GUI2::GUI2_NOTIFICATION_RESULT_CLOSED);
}

void CApplication::OnUserKeyRefused()
{
    m_Logger.LogWarning(GetLogSource(), u"The device no longer knows the user's key: the user is logged out.");
    if (!m_pSettings->m_user.IsEmpty())
    {
        // Nobody until the new key arrives; its answer loads units and navigation again, and
        // tells whether it is the same user.
        PutUser(nullptr, true);
        m_bAutoLogin = false;
        ViewRefresh(APP_VIEW_USERSTATE);
        RequestLogin(m_pSettings->m_user.GetString(), m_pSettings->m_password.GetString());
        return;
    }
    // The start page that ends the reload shows the login display where the device asks for a
    // login; the notification says why the user is gone in any case.
    SetUser(nullptr, -1);
    ViewShowNotification(GUI2::GUI2_NOTIFICATION_ERROR, GetText(u"login"), GetText(u"loginexpired"), 0,
                         GUI2::GUI2_NOTIFICATION_RESULT_CLOSED);
}

void CApplication::HandleDashboardResponse(CWebRequestBase* pRequest, bool bDone)
{
    if (!bDone)
    {
        ++m_nDashboardFailures;
        if (m_nDashboardFailures > 1)
            SetConnectionState(GUI_STATE_CONNECTION_LOST);
        return;
    }
    std::unique_ptr<CDashboard> pNew = ParseBody<CDashboardParser, CDashboard>(pRequest, &m_Logger);
    if (!pNew)
        return;
    m_nDashboardFailures = 0;
    // Only a refusal of the key the request carried counts: a user who logged in since keeps his.
    const bool bKeyRefused = m_pUser && pNew->GetSecurity() && pNew->GetSecurity()->m_bInvalidUserKey &&
                             m_sDashboardKey == m_pUser->m_sUserKey;
    if (m_nConnectionState == GUI_STATE_RUNNING)
    {
        const bool bChanged = m_pDashboard && (m_pDashboard->GetSignature() != pNew->GetSignature() ||
                                               !SameNavigationCache(*m_pDashboard, *pNew));
        m_pDashboard.reset();
        if (bChanged)
        {
            SetConnectionState(GUI_STATE_LOADING_UNITS);
            return;
        }
        m_pDashboard = std::move(pNew);
        // Only the answer of the read out is accepted: it is the last one sent.
        m_nDashboardRead = m_nDashboardSent;
        OnDashboardChanged();
    }
    else if (m_nConnectionState == GUI_STATE_CONNECTION_LOST)
    {
        if (m_pDashboard && m_pDashboard->GetSignature() == pNew->GetSignature())
            SetConnectionState(GUI_STATE_RUNNING);
        else
            Reconnect();
    }
    // A device that restarted forgot every key: writes would be refused until the user is
    // replaced. During a reload or a reconnect the next poll tells again.
    if (bKeyRefused && m_nConnectionState == GUI_STATE_RUNNING && m_pUser)
        OnUserKeyRefused();
}

void CApplication::OnDashboardChanged()
{
    ViewRefresh(APP_VIEW_DEVICESTATE);
    ViewRefresh(APP_VIEW_ALARMBUTTON);
}

void CApplication::PutUser(std::unique_ptr<CUser> pUser, bool bAwaitLogin)
{
    m_pUser = std::move(pUser);
    if (!m_pUser && bAwaitLogin)
    {
        m_bUserUndecided = m_userIdentity.m_bAnybody;
        return;
    }
    const bool bWasUndecided = m_bUserUndecided;
    m_bUserUndecided = false;
    SUserIdentity identity;
    if (m_pUser)
        identity = SUserIdentity{true, m_pUser->m_sUserName, m_pUser->m_nUserLevel};
    if (identity == m_userIdentity)
    {
        if (bWasUndecided)
            ViewUserKept();
        return;
    }
    m_userIdentity = identity;
    ViewUserChanged();
}

void CApplication::SetUser(std::unique_ptr<CUser> pUser, int32_t nLanguage)
{
    PutUser(std::move(pUser));
    // Whoever is put here logged in at the panel (or nobody is logged in): the automatic login's
    // answer marks its own user after this, and a panel user never inherits its exemption from
    // the automatic logout.
    m_bAutoLogin = false;
    ViewRefresh(APP_VIEW_USERSTATE);
    if (nLanguage == -1 || nLanguage == m_nLanguage)
        SetConnectionState(GUI_STATE_LOADING_UNITS);
    else
        SetLanguage(nLanguage);
}

void CApplication::SetLanguage(int32_t nLanguage)
{
    if (nLanguage == m_nLanguage)
        return;
    m_nLanguage = nLanguage;
    m_bKeepUserOnConnect = true;
    Reconnect();
    m_bKeepUserOnConnect = false;
}
} // namespace GUI
