#pragma once
// The application controller: made once the window stands, started, fed timers, paints, input
// and notifications by the window procedure, and deleted after the message loop. It owns the
// application view with the tree built from the theme (the view renders itself into its own
// back buffer; the controller presents it), the documents of the current device, the request queue, the
// application log, the user-interface texts and the device list. It keeps the connection state
// machine, dispatches every completed request, and answers the view's questions about the user,
// rights, kiosk mode and texts.
//
// The view is reached only through the protected View* calls, so tests can run the controller
// without a theme and record what it asks of the view. Time comes from GetNow (the 32-bit
// millisecond tick; every comparison is an unsigned difference, so its wrap changes nothing).
//
// Tests stand in for the controller through SetFactory; everything runs on the "main" thread
// except PostNotify.

#include "core/Map.h"
#include "core/TString.h"
#include "gui/app/FramePacer.h"
#include "gui/app/Logger.h"
#include "gui/model/DeviceList.h"
#include "gui/model/RequestSlot.h"
#include "gui2/AppViewHost.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GUI2
{
class CAppView;
class CElement;
class CInvalidateTarget;
class CTheme;
struct SEvent;
} // namespace GUI2

namespace GUI
{
class CSettings;
class CFramework;
class CFrameworkParser;
class CDashboard;
class CNavigation;
class CUnits;
class CUnit;
class CUser;
class CTag;
class CWebRequestQueue;
class CWebRequestPinger;
class CWebRequestBase;

// Connection states; 0 until the first state is entered.
enum : int32_t
{
    GUI_STATE_NONE = 0,
    GUI_STATE_NO_DEVICE = 1,
    GUI_STATE_CONNECTING = 2,
    GUI_STATE_LOADING_UNITS = 3,
    GUI_STATE_LOADING_NAVIGATION = 4,
    GUI_STATE_RUNNING = 5,
    GUI_STATE_CONNECTION_LOST = 6,
};

// What ViewRefresh asks the view to bring up to date.
enum : int32_t
{
    APP_VIEW_BUTTONTEXTS = 1,
    APP_VIEW_USERSTATE = 2,
    APP_VIEW_DEVICESTATE = 3,
    APP_VIEW_ALARMBUTTON = 4,
    APP_VIEW_LANGUAGE = 5,
    APP_VIEW_DISPLAY = 6,
    APP_VIEW_CLOSEFULLSCREEN = 7,
};

// The address that, with device selection off, means the panel sits on the device itself.
inline constexpr const char16_t* GUI_LOCAL_ADDRESS = u"127.0.0.1";
// The registry value (under SETTINGS_REGISTRY_KEY) of the default device.
inline constexpr const char16_t* GUI_DEFAULT_DEVICE_VALUE = u"LastIP";
// The window title's first words.
inline constexpr const char16_t* GUI_CAPTION = u"Tarvo GUI";
// Longest status text, in characters.
inline constexpr size_t GUI_STATUS_TEXT_MAX = 2048;
// Rows at the top and bottom of the window that make the kiosk gesture.
inline constexpr int32_t GUI_KIOSK_GESTURE_TOP = 50;
inline constexpr int32_t GUI_KIOSK_GESTURE_BOTTOM = 50;
// A reconnect after a failed answer waits until this many milliseconds have passed since the
// last connection attempt began.
inline constexpr uint32_t GUI_RECONNECT_PAUSE = 5000;
// How long the kiosk notification stays, in milliseconds.
inline constexpr int32_t GUI_KIOSK_NOTIFICATION_MS = 3000;

class CApplication : public GUI2::CAppViewHost
{
public:
    // Makes a controller: the real one, or what the installed factory makes. Null when it could
    // not be made. The settings are not owned and must outlive the controller.
    typedef std::unique_ptr<CApplication> (*Factory)(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                     int32_t nWidth, int32_t nHeight, CSettings* pSettings);
    static std::unique_ptr<CApplication> Create(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                int32_t nWidth, int32_t nHeight, CSettings* pSettings);
    // Installs a factory (null: the real controller again); answers the previous one.
    static Factory SetFactory(Factory pfnFactory);

    // The application log follows the settings `logtoconsole` and `logfile`; the request queue
    // starts with `lastip` as its host. pPinger (not owned; null: the system's) answers the
    // queue's reachability checks. pSettings null stands for every setting at its default.
    CApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape, int32_t nWidth, int32_t nHeight,
                 CSettings* pSettings, CWebRequestPinger* pPinger = nullptr);
    // The view goes first (its elements point into the controller), then the documents, then
    // the queue (its stop protocol), then the log.
    ~CApplication() override;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Stores the built-in texts, makes the view, loads the theme, shows the starting display,
    // logs "*** GUI Started", loads the device list and the default device, and connects.
    // False (with "Error loading theme." in the log) when no theme could be loaded.
    virtual bool Start();
    // Called once after a successful start: what the start-up could not refuse but the operator
    // must know (stored secrets that could not be decrypted) becomes one error notification,
    // and a line in the application log.
    void ShowStartupNotices();
    // WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP and WM_MOUSEMOVE. nAgeMs: how long ago
    // the input happened (the window's time stamp of it; it waited while the loop was busy):
    // while it is handled, the view's GetInputTime is GetNow less that age.
    virtual void OnInput(uint32_t nMsg, uintptr_t wParam, intptr_t lParam, uint32_t nAgeMs = 0);
    // Inside WM_PAINT: has the view paint what the region (else the paint rectangle) covers and
    // presents what it painted; without a view the rectangles get the background colour.
    virtual void OnPaint(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region);
    // Timer 1 (500 ms): requests that are due, the idle time-outs, the tick event.
    virtual void OnPollTimer();
    // Timer 2 (100 ms): the local coordinator's status while in local mode.
    virtual void OnStatusTimer();
    // The status the local coordinator publishes, and its text; 0 (and the text untouched)
    // when no coordinator runs, which on this platform is always.
    int32_t GetCoordinatorStatus(tstring& sText) const;
    // WM_GUI_NOTIFY with one of GUI_NOTIFY_*; others are ignored.
    virtual void OnNotify(uintptr_t wParam, intptr_t lParam);
    // Whether the program may close; bFromWindow for a close asked by the window (WM_CLOSE).
    bool MayClose(bool bFromWindow) override;

    // Posts WM_GUI_NOTIFY to the main window; any thread. false when the window is gone.
    bool PostNotify(uintptr_t wParam, intptr_t lParam) override;
    // Ends the program's message loop (the view's close command).
    void QuitMessageLoop(int32_t nExitCode) override;

    // ---- Texts ----
    // Stores a text under a key (case-insensitive), replacing one stored before.
    void SetDefaultText(const tstring& sKey, const tstring& sText);
    void SetText(const tstring& sKey, const tstring& sText);
    // The stored text, or the key itself when none is stored.
    tstring GetText(const tstring& sKey) const override;
    // Every text of the framework's list, in order, then the view's button texts. Null: nothing.
    void ApplyFrameworkTexts(const CFramework* pFramework);
    // Plain text (never a format) into "status.text", as laid out (core/CombiningMarks.h) and cut
    // to GUI_STATUS_TEXT_MAX characters.
    void SetStatusText(const tstring& sText);
    // "%s (%s)" of the two texts, as the connection messages show them.
    void SetStatusText(const tstring& sText, const tstring& sAddress);
    // "Connecting..." with the device address (in local mode "Starting..."), as a connection
    // begins.
    void ShowConnectingStatus();
    const tstring& GetStatusText() const { return m_sStatusText; }

    // ---- Devices ----
    // Another address: connects to it (empty: the device list). The same address: the login
    // display when login is required, else the navigation's root page; the same empty address
    // keeps (or goes back to) the device list to choose from, since no device is connected.
    void SelectDevice(const tstring& sAddress) override;
    // Writes a changed default device to the registry value GUI_DEFAULT_DEVICE_VALUE.
    void SetDefaultDevice(const tstring& sAddress) override;
    const tstring& GetDefaultDevice() const override { return m_sDefaultDevice; }
    const tstring& GetDeviceAddress() const { return m_sDeviceAddress; }
    // `lastip` is GUI_LOCAL_ADDRESS and `deviceselection` 0, whatever kiosk mode is.
    bool IsLocalMode() const;
    CDeviceList* GetDeviceList() override { return &m_DeviceList; }

    // ---- Connection states and requests ----
    // Stores the state and runs its entry action, also when the state does not change.
    void SetConnectionState(int32_t nState);
    int32_t GetConnectionState() const { return m_nConnectionState; }
    // GUI_STATE_NO_DEVICE without a device address, else GUI_STATE_CONNECTING.
    void Reconnect();
    // The controller's requests; false when nothing could be sent.
    bool RequestLogin(const tstring& sUser, const tstring& sPassword);
    bool RequestDashboard();
    bool RequestFramework();
    bool RequestNavigation();
    bool RequestUnits();
    bool RequestLogout();
    // Handles the oldest completed request (GUI_NOTIFY_WEBRESPONSE).
    void OnWebResponse();
    // Handles a completed request taken from the queue, then gives it back to the queue's pool;
    // an order's answer that started a display change is given back once that change has run
    // (ReleaseAnswersAwaitingDisplay).
    void HandleWebResponse(CWebRequestBase* pRequest);
    // Gives back to the queue's pool the orders' answers kept for the display change they
    // started (after it ran, or as the program ends).
    void ReleaseAnswersAwaitingDisplay();
    // The view refreshes its device state and alarm button.
    void OnDashboardChanged();
    // Takes the user (null: nobody). Language -1 or the current one reloads units and
    // navigation with the new key; another language is taken and the device is read again in
    // it, keeping the user.
    void SetUser(std::unique_ptr<CUser> pUser, int32_t nLanguage) override;
    // A different id is stored and the device read again in it; the logged-in user stays.
    void SetLanguage(int32_t nLanguage);
    int32_t GetDashboardFailures() const { return m_nDashboardFailures; }

    // ---- Settings the view follows ----
    bool IsDeviceListHome() const override;
    bool IsSystemInfoShown() const override;
    bool HasWindowBorder() const override;
    tstring GetKioskPin() const override;

    // ---- Rights, kiosk mode and time-outs ----
    bool MaySelectDevice() const override;
    bool MayBrowseDevices() const override;
    bool MayEditDevices() const override;
    bool MayEditDevicesAfterLogin() const override;
    bool IsLoginVisible() const override;
    bool IsAlarmButtonVisible() const override;
    bool IsLoginRequired() const override;
    bool IsSealLocked() const;
    // False for a null tag.
    bool MayWriteTag(const CTag* pTag) const override;
    bool MayAcknowledgeAlarms() const override;
    bool MayPrintReport() const override;
    // Null without a units document or for an unknown id.
    const CUnit* FindUnit(int32_t nUnitId) const override;
    // An enumeration of exactly two values "0" and "1"; pbOn (may be null) tells whether the
    // text (null: empty) is the second's text; ppUnit (may be null) receives the unit.
    bool IsTwoStateEnum(int32_t nUnitId, const char16_t* pszValue, bool* pbOn, const CUnit** ppUnit) const override;
    void SetKioskMode(bool bOn) override;
    bool IsKioskActive() const { return m_bKioskActive; }
    // True when the input made the kiosk gesture (the view must not see it).
    bool HandleKioskGesture(uint32_t nMsg, uintptr_t wParam, intptr_t lParam);
    void CheckKioskIdle();
    void CheckAutoLogout();
    void CheckGoHome();
    // The window title for the device and kiosk state; kept in GetCaption.
    void UpdateCaption();
    const tstring& GetCaption() const { return m_sCaption; }
    // Whole seconds since the last input.
    uint32_t GetIdleSeconds() const;

    // ---- Accessors ----
    GUI2::CAppView* GetView() const { return m_pView; }
    Platform_CWindow* GetWindow() const { return m_pWindow; }
    void* GetInstance() const { return m_hInstance; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    bool IsLandscape() const { return m_bLandscape; }
    CSettings* GetSettings() const { return m_pSettings; }
    CFramework* GetFramework() const override { return m_pFramework.get(); }
    CDashboard* GetDashboard() const override { return m_pDashboard.get(); }
    uint32_t ReadDashboardAgain() override;
    uint32_t GetDashboardRead() const override { return m_nDashboardRead; }
    CNavigation* GetNavigation() const override { return m_pNavigation.get(); }
    CUnits* GetUnits() const { return m_pUnits.get(); }
    CUser* GetUser() const override { return m_pUser.get(); }
    bool IsUserUndecided() const override { return m_bUserUndecided; }
    // The user's key, or the empty text without user.
    tstring GetUserKey() const override;
    bool IsAutoLoginUser() const { return m_bAutoLogin; }
    int32_t GetLanguage() const override { return m_nLanguage; }
    CWebRequestQueue* GetRequestQueue() override { return m_pRequestQueue.get(); }
    CLogger* GetLogger() override { return &m_Logger; }
    const char16_t* GetLogSource() const override { return u"GUI"; }
    bool IsRunning() const override { return m_nConnectionState == GUI_STATE_RUNNING; }
    // The ticks of the poll timer so far.
    uint32_t GetTickCounter() const { return m_nTickCounter; }

    // ---- Theme ----
    // The theme.xml of the folder, built for this window's layout; false when there is none.
    bool LoadThemeFromFolder(const tstring& sFolder);
    // The archive extracted into a private temporary folder, loaded and removed.
    bool LoadThemeFromZip(const uint8_t* pBytes, size_t nLength);
    // The archive compiled into the program.
    bool LoadThemeFromResource();
    // The installed theme folder (share/tarvo-gui/themes/default beside the program's prefix,
    // or the source tree's copy for a program run from the build tree); empty when none exists.
    static tstring FindThemeFolder();

protected:
    // The time base of idle time-outs, request slots and the view's clock; tests replace it.
    virtual uint32_t GetNow() const;
    uint32_t GetTickCount() const override { return GetNow(); }
    // The time of the input OnInput is handling (GetNow less its age); GetNow outside input.
    uint32_t GetInputTime() const override;
    // Whether the Ctrl key is down now (the kiosk key gesture).
    virtual bool IsControlKeyDown() const;
    // Builds the view. Tests that run without a theme leave it null.
    virtual bool CreateView();
    // The theme.xml of the folder parsed, its messages in the program's log; null when it does
    // not parse. The view only reads the model, so tests may hand out one shared copy.
    virtual std::shared_ptr<const GUI2::CTheme> ReadTheme(const tstring& sFolder);

    // What the controller asks of the view. Each does nothing without a view.
    virtual void ViewNavigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAddToHistory);
    virtual void ViewShowStartPage();
    virtual void ViewShowLogin(bool bAddToHistory, const tstring& sTarget);
    virtual void ViewShowKioskPin();
    virtual bool ViewGoHome();
    virtual bool ViewGoToRootPage();
    virtual void ViewClearHistory();
    virtual int32_t ViewGetLocationType() const;
    virtual tstring ViewGetLocationName() const;
    // The view has a home page and shows another one.
    virtual bool ViewIsAwayFromHome() const;
    virtual void ViewRefresh(int32_t nPart);
    virtual void ViewShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText,
                                      int32_t nAutoCloseMs, int32_t nAutoCloseResult);
    // Another user, or nobody, took the place of the one before (PutUser decided it): what waits
    // for the one who left ends (CAppView::OnUserChanged).
    virtual void ViewUserChanged();
    // The user PutUser awaited came back (under a new key): no change; what waited for the
    // decision goes on (CAppView::OnUserKept).
    virtual void ViewUserKept();
    virtual void ViewDispatch(GUI2::SEvent& event);
    virtual void ViewSetText(const tstring& sName, const tstring& sText);
    virtual void ViewSetVisible(const tstring& sName, bool bVisible);

    // The framework home location, empty without framework.
    tstring GetHomeLocation() const;

    void* m_hInstance;
    Platform_CWindow* m_pWindow;
    int32_t m_nWidth;
    int32_t m_nHeight;
    bool m_bLandscape;
    CSettings* m_pSettings;
    std::unique_ptr<CSettings> m_pOwnSettings; // the defaults when none were given
    CLogger m_Logger;
    uint32_t m_nTickCounter = 0;
    tstring m_sDeviceAddress;
    tstring m_sDefaultDevice;
    std::unique_ptr<CWebRequestQueue> m_pRequestQueue;
    // Orders' answers whose handling started a display change (the tag edit display going back
    // after its write): the queue keeps the reads waiting until an order's answer is given back
    // (bounded), so the display shown next sends the read of what the order changed ahead of
    // them, and the operator sees the new value one device answer later.
    std::vector<CWebRequestBase*> m_answersAwaitingDisplay;
    std::unique_ptr<CDashboard> m_pDashboard;
    std::unique_ptr<CFramework> m_pFramework;
    std::unique_ptr<CNavigation> m_pNavigation;
    CRequestSlot m_AutoLoginSlot;
    CRequestSlot m_DashboardSlot;
    CRequestSlot m_FrameworkSlot;
    CRequestSlot m_NavigationSlot;
    CRequestSlot m_LogoutSlot;
    CRequestSlot m_UnitsSlot;
    int32_t m_nDashboardFailures = 0;
    // Dashboard reads by number (CAppViewHost::ReadDashboardAgain): the last sent, and the one
    // whose answer m_pDashboard is.
    uint32_t m_nDashboardSent = 0;
    uint32_t m_nDashboardRead = 0;
    std::unique_ptr<CUser> m_pUser;
    bool m_bAutoLogin = false;
    // Whose orders and questions the view holds: the name and level of the last user PutUser
    // took (kept while an automatic login is awaited); nobody before the first.
    struct SUserIdentity
    {
        bool m_bAnybody = false;
        tstring m_sName;
        int32_t m_nLevel = 0;
        bool operator==(const SUserIdentity&) const = default;
    };
    SUserIdentity m_userIdentity;
    // PutUser awaits the automatic login's answer to decide.
    bool m_bUserUndecided = false;
    uint32_t m_nLastInput = 0;
    // While OnInput runs: the time the input happened.
    bool m_bInInput = false;
    uint32_t m_nInputTime = 0;
    bool m_bKioskActive;
    bool m_bGestureArmed = false;
    std::unique_ptr<CUnits> m_pUnits;
    int32_t m_nLanguage = 1;
    Core_CCIStringMap<tstring> m_Texts{4};
    CDeviceList m_DeviceList;
    bool m_bLocalStatusStopped = false;
    int32_t m_nConnectionState = GUI_STATE_NONE;
    tstring m_sStatusText;
    tstring m_sCaption;
    GUI2::CAppView* m_pView = nullptr; // owned
    // The view's rectangles to the window, one paint per tick on a page nobody touches.
    std::unique_ptr<CFramePacer> m_pPacer;
    // What the pacer last saw shown: a change of page paints at once.
    const void* m_pPacedPage = nullptr;
    int32_t m_nPacedLocationType = -1;

private:
    // Lets the view ask the controller.
    void AttachView();
    // Makes the pacer paint at once while connecting and after a change of page.
    void NoteShownPage();
    void SetDefaultTexts();
    void EnterState(int32_t nState);
    void DeleteDocuments();
    // Every change of the user goes through here, and only here is it decided that the user
    // changed: his name or level differ from those of the user before (nobody has none). The key
    // does not count: the same user logged in again under a new key is no change. bAwaitLogin:
    // the user is gone only until the automatic login that was asked for answers (the device
    // forgot his key, or a new connection logs in again); that answer's PutUser decides, against
    // the user before. A change is told to the view (ViewUserChanged); the bars are the caller's.
    void PutUser(std::unique_ptr<CUser> pUser, bool bAwaitLogin = false);
    // Marks the slot sent now and answers the sequence its request carries.
    int32_t NextSequence(CRequestSlot& slot);
    void HandleDashboardResponse(CWebRequestBase* pRequest, bool bDone);
    // The framework's answer: a framework loads units next; an answer that gives none is
    // shown with its reason on the disconnected display, and the framework is asked again when
    // its slot is due.
    void HandleFrameworkResponse(CWebRequestBase* pRequest);
    // Why the framework request's answer gave no framework: the reason of pParser (the parser
    // that read its body, may be null), the HTTP status, or the refused size; empty when the
    // device did not answer at all.
    tstring DescribeFrameworkFailure(CWebRequestBase* pRequest, const CFrameworkParser* pParser) const;
    // The device answers, but not with a framework: the operator reads why, on the screen a
    // lost connection shows, while the framework is asked for again.
    void ShowFrameworkFailure(const tstring& sReason);
    // The automatic login's answer: at connecting (the framework is asked next) or after the
    // device refused the user's key (units and navigation are loaded again with the new key).
    void HandleAutoLoginResponse(CWebRequestBase* pRequest, bool bDone);
    // The device's dashboard says it no longer knows the key of the logged-in user.
    void OnUserKeyRefused();
    // Tells the operator, and the log, that the automatic login was refused (sText: why).
    void ReportAutoLoginRefused(const tstring& sText);
    // A reconnect that a failed answer asked for: paced, so a device that fails at once is
    // not asked again at network speed.
    void ReconnectAfterFailure();
    // The first request of a connection: the automatic login, or the framework.
    void StartConnection();
    bool m_bPaceConnection = false;
    bool m_bConnectionDeferred = false;
    bool m_bConnectionStarted = false;
    uint32_t m_nConnectionStart = 0;
    // A language change reconnects without dropping the logged-in user.
    bool m_bKeepUserOnConnect = false;
    bool m_bKeepUserOnStart = false;
    // The user key the current dashboard request carried: only its answer may judge that key.
    tstring m_sDashboardKey;
    // The lost state was entered and not left yet (its log line is written once).
    bool m_bConnectionLost = false;
    // The parser of the framework request on its way: after a parse that gave nothing, it
    // says why (read on this thread once the request completed).
    std::shared_ptr<CFrameworkParser> m_pFrameworkParser;
    // Why the device's last framework answer gave no framework (empty: none failed so).
    tstring m_sFrameworkFailure;
    // The first device page reached the screen (logged once, for start-up measurements).
    bool m_bFirstPagePainted = false;
};
} // namespace GUI
