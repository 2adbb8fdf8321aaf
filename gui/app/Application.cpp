#include "gui/app/Application.h"

#include "core/CombiningMarks.h"
#include "core/FileFunc.h"
#include "core/FileTime.h"
#include "core/Registry.h"
#include "core/Stream.h"
#include "core/Zip.h"
#include "gui/app/Main.h"
#include "gui/app/Settings.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"
#include "gui/model/Units.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/AppView.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/Theme.h"
#include "platform/RegistryStore.h"
#include "report/DeviceContext.h"
#include "themes/EmbeddedTheme.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GUI
{
namespace
{
std::unique_ptr<CApplication> MakeRealApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                  int32_t nWidth, int32_t nHeight, CSettings* pSettings)
{
    return std::make_unique<CApplication>(hInstance, pWindow, bLandscape, nWidth, nHeight, pSettings);
}

CApplication::Factory g_pfnFactory = MakeRealApplication;

struct SDefaultText
{
    const char16_t* m_pszKey;
    const char16_t* m_pszText;
};

constexpr SDefaultText DEFAULT_TEXTS[] = {
    {u"starting", u"Starting..."},
    {u"connecting", u"Connecting..."},
    {u"reconnecting", u"Connection lost, reconnecting..."},
    // The device answers, but its framework cannot be read; the reason follows on its own line.
    {u"frameworkfailed", u"Device framework unreadable, retrying..."},
    {u"loading", u"Loading..."},
    {u"updating", u"Updating..."},
    // Beside a value that the last refresh did not confirm (it failed, or told of another item).
    {u"notcurrent", u"Not current"},
    {u"locked", u"Locked"},
    {u"unlocked", u"Unlocked"},
    {u"login", u"Login"},
    {u"logout", u"Logout"},
    {u"user", u"User"},
    {u"password", u"Password"},
    {u"current", u"Current"},
    {u"new", u"New"},
    {u"accept", u"Accept"},
    {u"ok", u"Ok"},
    {u"cancel", u"Cancel"},
    {u"yes", u"Yes"},
    {u"no", u"No"},
    {u"close", u"Close"},
    {u"edit", u"Edit"},
    {u"scan", u"Scan"},
    {u"Browse", u"Browse"},
    {u"specify", u"Specify IP"},
    {u"add", u"Add"},
    {u"addall", u"Add All"},
    {u"acknowledge", u"Acknowledge"},
    {u"ackall", u"Ack All"},
    {u"print", u"Print"},
    {u"fullscreen", u"Full Screen"},
    {u"restartrequired", u"The device needs to be started in order for the change to take effect."},
    {u"noalarms", u"No alarms."},
    {u"noarchives", u"No archives."},
    {u"noevents", u"No events."},
    // The event log's way to older events closed: a walk from the newest could not find the
    // events shown within its requests, or the device answers older requests with newer events.
    {u"logsnotfollowed", u"The device's event log could not be followed further down."},
    {u"logsnoolder", u"Older events cannot be fetched from the device."},
    {u"noreports", u"No reports."},
    {u"of", u"of"},
    // Shown when the device no longer knows the user's key (it restarted, say) and no user is
    // configured to log in again by itself.
    {u"loginexpired", u"The device no longer accepts the login. Please log in again."},
    // An order (a write, an acknowledgement, a print) reached the device, and its answer was
    // lost: the device may have acted on it. The order is never sent again by itself.
    {u"ordernoanswer", u"The device did not answer; the order may have been carried out."},
    // Orders dropped before they reached the device: the title, and the reason above the list
    // of the orders (one line each).
    {u"notsent", u"Not sent"},
    {u"notsentuser", u"The user changed before these orders were sent:"},
    {u"notsentlate", u"These orders could not be sent in time and were dropped:"},
    {u"notsentunreachable", u"The device could not be reached; these orders were not sent:"},
    {u"notsentreset", u"The connection to the device ended before these orders were sent:"},
    {u"notsentgone", u"The screen that gave these orders was closed before they were sent:"},
};

// Writes all of the bytes to a file that must not exist yet and is never reached through a link.
bool WritePrivateFile(const tstring& sPath, const uint8_t* pBytes, size_t nLength)
{
    const std::string path = sPath.ToUTF8();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t nDone = 0;
    while (nDone < nLength)
    {
        const ssize_t n = ::write(fd, pBytes + nDone, nLength - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ::close(fd);
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

tstring Utf8(const std::string& text)
{
    tstring s;
    s.FromUTF8(text);
    return s;
}

[[maybe_unused]] bool StartsWith(const tstring& text, const tstring& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

std::unique_ptr<CApplication> CApplication::Create(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                   int32_t nWidth, int32_t nHeight, CSettings* pSettings)
{
    return g_pfnFactory(hInstance, pWindow, bLandscape, nWidth, nHeight, pSettings);
}

CApplication::Factory CApplication::SetFactory(Factory pfnFactory)
{
    const Factory pfnOld = g_pfnFactory;
    g_pfnFactory = pfnFactory ? pfnFactory : MakeRealApplication;
    return pfnOld;
}

CApplication::CApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape, int32_t nWidth,
                           int32_t nHeight, CSettings* pSettings, CWebRequestPinger* pPinger)
    : m_hInstance(hInstance), m_pWindow(pWindow), m_nWidth(nWidth > 0 ? nWidth : 1),
      m_nHeight(nHeight > 0 ? nHeight : 1), m_bLandscape(bLandscape),
      m_pSettings(pSettings), m_pOwnSettings(pSettings ? nullptr : std::make_unique<CSettings>()),
      m_Logger(pSettings && pSettings->m_logtoconsole.GetValue(),
               pSettings ? pSettings->m_logfile.GetValue() : nullptr),
      m_AutoLoginSlot(WEBREQUEST_ID_AUTOLOGIN, 0, 10000), m_DashboardSlot(WEBREQUEST_ID_DASHBOARD, 2000, 5000),
      m_FrameworkSlot(WEBREQUEST_ID_FRAMEWORK, 5000, 10000), m_NavigationSlot(WEBREQUEST_ID_NAVIGATION, 0, 10000),
      m_LogoutSlot(WEBREQUEST_ID_LOGOUT, 0, 10000), m_UnitsSlot(WEBREQUEST_ID_UNITS, 0, 10000),
      m_bKioskActive(false)
{
    if (!m_pSettings)
        m_pSettings = m_pOwnSettings.get();
    m_sDeviceAddress = m_pSettings->m_lastip.GetString();
    // The report fonts' configuration is made here, once, before the request queue's threads
    // start (its reader lays fetched reports out): no thread makes it while another reads fonts.
    Report_InitFonts(&m_Logger);
    m_pRequestQueue = std::make_unique<CWebRequestQueue>(m_pWindow, &m_Logger, m_sDeviceAddress.c_str(), pPinger);
    m_bKioskActive = m_pSettings->m_kioskmode.GetValue();
    // GetNow may be replaced by a derived class, which is not built yet: the tick is taken here.
    m_nLastInput = Core_GetTickCount();
    UpdateCaption();
}

CApplication::~CApplication()
{
    // Elements keep a pointer to the controller and may reach its documents while they go.
    delete m_pView;
    m_pView = nullptr;
    ReleaseAnswersAwaitingDisplay();
    m_pUser.reset();
    m_pDashboard.reset();
    m_pFramework.reset();
    m_pNavigation.reset();
    m_pUnits.reset();
    // The queue stops its worker here, before the log it writes to goes.
    m_pRequestQueue.reset();
}

uint32_t CApplication::GetNow() const
{
    return Core_GetTickCount();
}

bool CApplication::IsControlKeyDown() const
{
    return GetMainWindowSystem().IsKeyDown(VK_CONTROL);
}

void CApplication::SetDefaultTexts()
{
    for (const SDefaultText& text : DEFAULT_TEXTS)
        SetDefaultText(text.m_pszKey, text.m_pszText);
}

bool CApplication::Start()
{
    // The theme's widgets, item views and displays are built as such only once their classes
    // are known to the element factory.
    GUI2::RegisterViewClasses();
    SetDefaultTexts();
    m_DeviceList.Load();
    tstring sDefault;
    if (Core_RegReadStringAt(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, GUI_DEFAULT_DEVICE_VALUE, sDefault) ==
        CORE_RESULT_OK)
        m_sDefaultDevice = sDefault;
    // With a device to connect to, the first request goes out before the theme is built and the
    // first page painted: its answer is on its way meanwhile. Connecting asks nothing of the
    // view; the device list without a device is a display, so that waits for the view.
    const bool bConnectFirst = !m_sDeviceAddress.empty();
    if (bConnectFirst)
        Reconnect();
    if (!CreateView())
    {
        m_Logger.LogError(GetLogSource(), u"Error loading theme.");
        return false;
    }
    if (m_pView)
    {
        GUI2::SEvent init(GUI2::GUI2_EVENT_INIT);
        ViewDispatch(init);
        ViewRefresh(APP_VIEW_BUTTONTEXTS);
        ViewSetVisible(u"systeminfo", m_pSettings->m_showsysteminfo.GetValue());
    }
    ViewNavigate(GUI2::GUI2_DISPLAY_STARTING, tstring(), tstring(), false);
    m_Logger.LogInfo(GetLogSource(), u"*** GUI Started");

    if (!bConnectFirst)
        Reconnect();
    if (IsLocalMode() || !m_sDeviceAddress.empty())
        ShowConnectingStatus();
    if (m_pWindow)
        m_pWindow->Invalidate(nullptr);
    return true;
}

bool CApplication::CreateView()
{
    m_pView = new GUI2::CAppView(this, &m_Logger, m_nWidth, m_nHeight);
    AttachView();
    const tstring sFolder = FindThemeFolder();
    if (!sFolder.empty() && LoadThemeFromFolder(sFolder))
        return true;
    return LoadThemeFromResource();
}

tstring CApplication::FindThemeFolder()
{
    tstring sModule;
    if (Core_GetModuleDirectory(sModule) != CORE_RESULT_OK)
        return tstring();
    tstring sFolder;
#ifdef TARVO_BUILD_DIR
    // A program run from the build tree uses the theme of the tree it was built from.
    if (StartsWith(sModule + u"/", Utf8(TARVO_BUILD_DIR "/")))
        sFolder = Utf8(TARVO_SOURCE_DIR "/themes/default");
#endif
    if (sFolder.empty())
    {
        const size_t nSlash = sModule.find_last_of(u'/');
        const tstring sPrefix = nSlash == tstring::npos ? tstring() : sModule.substr(0, nSlash);
        sFolder = sPrefix + u"/share/tarvo-gui/themes/default";
    }
    if (Core_FileExists((sFolder + u"/theme.xml").c_str()) != CORE_RESULT_OK)
        return tstring();
    return sFolder;
}

bool CApplication::LoadThemeFromFolder(const tstring& sFolder)
{
    if (!m_pView)
        return false;
    const std::shared_ptr<const GUI2::CTheme> pTheme = ReadTheme(sFolder);
    if (!pTheme)
        return false;
    const GUI2::CThemeLayout* pLayout = pTheme->FindLayout(m_bLandscape ? u"Horizontal" : u"Vertical");
    if (!pLayout)
        pLayout = pTheme->FindLayout(u"Default");
    if (!pLayout && pTheme->GetLayoutCount() > 0)
        pLayout = pTheme->GetLayout(0);
    if (!pLayout || !pLayout->GetRootArea())
        return false;
    return m_pView->BuildFromTheme(pLayout, pTheme->GetTemplateLayout(), sFolder);
}

std::shared_ptr<const GUI2::CTheme> CApplication::ReadTheme(const tstring& sFolder)
{
    return std::shared_ptr<const GUI2::CTheme>(GUI2::CThemeParser::ParseFolder(&m_Logger, sFolder));
}

bool CApplication::LoadThemeFromResource()
{
    uint32_t nSize = 0;
    const uint8_t* pBytes = Theme_GetEmbeddedArchive(nSize);
    if (!pBytes || nSize == 0)
        return false;
    return LoadThemeFromZip(pBytes, nSize);
}

bool CApplication::LoadThemeFromZip(const uint8_t* pBytes, size_t nLength)
{
    if (!pBytes || nLength == 0)
        return false;
    tstring sTemp;
    if (Core_GetTempPath(sTemp) != CORE_RESULT_OK)
        return false;
    while (!sTemp.empty() && sTemp.back() == u'/')
        sTemp.pop_back();
    // The temporary folder is shared with every user: the archive and its files go into a
    // folder only this process made and only its user may enter.
    std::string pattern = (sTemp + u"/HFJXXXXXX").ToUTF8();
    if (!::mkdtemp(pattern.data()))
    {
        m_Logger.LogError(GetLogSource(), u"Cannot make a private folder for the theme (%d).", errno);
        return false;
    }
    const tstring sPrivate = Utf8(pattern);
    const tstring sArchive = sPrivate + u"/theme.zip";
    const tstring sExtracted = sPrivate + u"/theme";
    bool bOk = WritePrivateFile(sArchive, pBytes, nLength);
    if (bOk)
        bOk = Core_UnzipToDirectory(sArchive.c_str(), sExtracted.c_str()) == CORE_RESULT_OK;
    ::unlink(sArchive.ToUTF8().c_str());
    if (bOk)
        bOk = LoadThemeFromFolder(sExtracted);
    Core_DeleteDirectory(sPrivate.c_str(), false, false, nullptr, &m_Logger);
    return bOk;
}

uint32_t CApplication::GetInputTime() const { return m_bInInput ? m_nInputTime : GetNow(); }

void CApplication::OnInput(uint32_t nMsg, uintptr_t wParam, intptr_t lParam, uint32_t nAgeMs)
{
    m_nLastInput = GetNow();
    // The view times its press rules from when the press happened, not from when a busy loop
    // got to it. Input does not nest (a window procedure is not reentered by input).
    m_nInputTime = m_nLastInput - nAgeMs;
    m_bInInput = true;
    struct SInputEnd
    {
        bool& m_bFlag;
        ~SInputEnd() { m_bFlag = false; }
    } inputEnd{m_bInInput};
    // The operator sees the answer to a press at once, and to what follows from it.
    if (m_pPacer)
        m_pPacer->SetLive();
    if (HandleKioskGesture(nMsg, wParam, lParam))
        return;
    const int32_t x = static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
    const int32_t y = static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
    switch (nMsg)
    {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    {
        const int32_t nType = nMsg == WM_LBUTTONDOWN ? GUI2::GUI2_EVENT_POINTER_DOWN
                              : nMsg == WM_LBUTTONUP ? GUI2::GUI2_EVENT_POINTER_UP
                                                     : GUI2::GUI2_EVENT_POINTER_MOVE;
        GUI2::SPointerEvent event(nType, x, y);
        ViewDispatch(event);
        break;
    }
    case WM_CHAR:
    {
        const uint32_t ch = static_cast<uint32_t>(wParam);
        if (ch == 8 || ch == 13 || ch == 27)
        {
            GUI2::SKeyEvent event(static_cast<int32_t>(ch), 0);
            ViewDispatch(event);
        }
        else if (ch >= 32)
        {
            // Characters travel whole: the panel's keyboards type more than Latin-1.
            GUI2::SKeyEvent event(0, static_cast<char32_t>(ch));
            ViewDispatch(event);
        }
        break;
    }
    case WM_KEYDOWN:
    {
        GUI2::SEvent event(GUI2::GUI2_EVENT_NONE);
        ViewDispatch(event);
        break;
    }
    default:
        break;
    }
}

void CApplication::OnPaint(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region)
{
    if (!m_pView)
    {
        // Nothing to draw yet: the window shows the background the view would start from.
        if (m_pWindow)
        {
            for (const Platform_Rect& rc : region)
                m_pWindow->FillRect(rc, GUI2::CRenderer::BACKGROUND_RGB);
            if (region.empty() && !rcPaint.IsEmpty())
                m_pWindow->FillRect(rcPaint, GUI2::CRenderer::BACKGROUND_RGB);
        }
        return;
    }
    // Drawn straight into the window's own buffer where it has one: no second full-screen
    // buffer and no copy.
    Platform_FrameBuffer target;
    const bool bTarget = m_pWindow && m_pWindow->GetFrameBuffer(target);
    if (!m_pView->Render(rcPaint, region, bTarget ? &target : nullptr))
        return;
    if (m_pWindow && IsRunning() && !m_bFirstPagePainted)
    {
        m_bFirstPagePainted = true;
        m_Logger.LogInfo(GetLogSource(), u"First page painted.");
    }
    const GUI2::CRenderer& renderer = m_pView->GetRenderer();
    const std::vector<Platform_Rect>& painted = renderer.GetPaintedRects();
    if (m_pWindow && renderer.DrewIntoTarget())
        m_pWindow->PresentFrameBuffer(painted.data(), painted.size());
    else if (m_pWindow)
        m_pWindow->Present(renderer.GetPixels(), renderer.GetWidth(), renderer.GetHeight(), renderer.GetStride(),
                           painted.data(), painted.size());
}

void CApplication::OnPollTimer()
{
    const uint32_t nNow = GetNow();
    if (m_nConnectionState == GUI_STATE_CONNECTING && m_bConnectionDeferred)
    {
        if (nNow - m_nConnectionStart >= GUI_RECONNECT_PAUSE)
            StartConnection();
    }
    else if (m_nConnectionState == GUI_STATE_CONNECTING)
    {
        // While the automatic login is out, its answer asks for the framework: asking now as
        // well would load units and navigation once without the user's key and once with it.
        if (!m_AutoLoginSlot.IsPending() && m_FrameworkSlot.IsDue(nNow))
            RequestFramework();
    }
    else if ((m_nConnectionState == GUI_STATE_RUNNING || m_nConnectionState == GUI_STATE_CONNECTION_LOST) &&
             m_DashboardSlot.IsDue(nNow))
        RequestDashboard();
    if (m_nConnectionState == GUI_STATE_RUNNING)
    {
        CheckAutoLogout();
        CheckGoHome();
    }
    CheckKioskIdle();
    GUI2::STickEvent tick(static_cast<int32_t>(m_nTickCounter));
    ViewDispatch(tick);
    ++m_nTickCounter;
    // Everything this tick period changed, painted together.
    NoteShownPage();
    if (m_pPacer)
        m_pPacer->Flush();
}

void CApplication::OnStatusTimer()
{
    if (!IsLocalMode() || m_bLocalStatusStopped)
        return;
    tstring sText;
    if (GetCoordinatorStatus(sText) != 0)
        SetStatusText(sText);
}

int32_t CApplication::GetCoordinatorStatus(tstring&) const
{
    // The local coordinator that reports a device's start-up on its own panel has no Linux
    // counterpart yet: nothing publishes a status, so the controller's own texts stay.
    return 0;
}

void CApplication::OnNotify(uintptr_t wParam, intptr_t)
{
    switch (wParam)
    {
    case GUI_NOTIFY_UPDATEDISPLAY:
        ViewRefresh(APP_VIEW_DISPLAY);
        ReleaseAnswersAwaitingDisplay();
        break;
    case GUI_NOTIFY_WEBRESPONSE:
        OnWebResponse();
        break;
    case GUI_NOTIFY_CLOSEFULLSCREEN:
        ViewRefresh(APP_VIEW_CLOSEFULLSCREEN);
        break;
    default:
        break;
    }
    NoteShownPage();
}

bool CApplication::PostNotify(uintptr_t wParam, intptr_t lParam)
{
    return m_pWindow && m_pWindow->PostMessage(WM_GUI_NOTIFY, wParam, lParam);
}

void CApplication::SetDefaultText(const tstring& sKey, const tstring& sText)
{
    m_Texts.Set(sKey.c_str(), sText);
}

void CApplication::SetText(const tstring& sKey, const tstring& sText)
{
    m_Texts.Set(sKey.c_str(), sText);
}

tstring CApplication::GetText(const tstring& sKey) const
{
    tstring sText;
    if (m_Texts.Lookup(sKey.c_str(), sText))
        return sText;
    return sKey;
}

void CApplication::ApplyFrameworkTexts(const CFramework* pFramework)
{
    if (!pFramework || !pFramework->GetTexts())
        return;
    for (const CText* pText : pFramework->GetTexts()->GetItems())
        if (pText)
            SetText(pText->m_sName, pText->m_sValue);
    ViewRefresh(APP_VIEW_BUTTONTEXTS);
}

void CApplication::SetStatusText(const tstring& sText)
{
    m_sStatusText = sText;
    Core_CutForLayout(m_sStatusText, GUI_STATUS_TEXT_MAX);
    ViewSetText(u"status.text", m_sStatusText);
}

void CApplication::SetStatusText(const tstring& sText, const tstring& sAddress)
{
    SetStatusText(sText + u" (" + sAddress + u")");
}

void CApplication::ShowConnectingStatus()
{
    if (IsLocalMode())
        SetStatusText(GetText(u"starting"));
    else
        SetStatusText(GetText(u"connecting"), m_sDeviceAddress);
}

void CApplication::SelectDevice(const tstring& sAddress)
{
    if (sAddress != m_sDeviceAddress)
    {
        m_sDeviceAddress = sAddress;
        UpdateCaption();
        m_sFrameworkFailure.clear();
        if (!sAddress.empty())
        {
            ShowConnectingStatus();
            ViewNavigate(GUI2::GUI2_DISPLAY_STARTING, tstring(), tstring(), false);
        }
        ViewClearHistory();
        GUI2::SEvent reset(GUI2::GUI2_EVENT_RESET);
        ViewDispatch(reset);
        Reconnect();
        return;
    }
    if (sAddress.empty())
    {
        // Leaving the device ended its connection: nothing polls its pages any more, so the
        // device list stays rather than the last device's pages coming back frozen. From its
        // other modes (editing, browsing) the button leads to the list to choose from, as it
        // does from every other screen.
        if (ViewGetLocationType() != GUI2::GUI2_DISPLAY_DEVICES ||
            GUI2::CDevicesDisplay::ModeOf(ViewGetLocationName()) != GUI2::GUI2_DEVICES_MODE_CHOOSE)
            ViewNavigate(GUI2::GUI2_DISPLAY_DEVICES, GUI2::GUI2_DEVICES_NAME_CHOOSE, tstring(), true);
        return;
    }
    if (IsLoginRequired())
        ViewShowLogin(false, GetHomeLocation());
    else
        ViewGoToRootPage();
}

void CApplication::SetDefaultDevice(const tstring& sAddress)
{
    if (sAddress == m_sDefaultDevice)
        return;
    Core_CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, true) != CORE_RESULT_OK ||
        key.WriteString(GUI_DEFAULT_DEVICE_VALUE, sAddress.c_str()) != CORE_RESULT_OK)
    {
        // The choice stays for this run; the operator is told through the log that it did not last.
        m_Logger.LogError(GetLogSource(), u"The default device could not be stored.");
    }
    else
        key.Flush();
    m_sDefaultDevice = sAddress;
}

bool CApplication::IsLocalMode() const
{
    return m_pSettings->m_deviceselection.GetValue() == 0 &&
           m_pSettings->m_lastip.GetString().CompareNoCase(GUI_LOCAL_ADDRESS) == 0;
}

tstring CApplication::GetUserKey() const
{
    return m_pUser ? m_pUser->m_sUserKey : tstring();
}

tstring CApplication::GetHomeLocation() const
{
    return m_pFramework ? m_pFramework->m_sHomeLocation : tstring();
}
} // namespace GUI
