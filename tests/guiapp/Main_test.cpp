// Start-up and the main window, with the screen and the controller stood in for: the start-up
// checks with their boxes and exit codes, the window's geometry, the window procedure's routing,
// the instance switches and the shutdown order.

#include "gui/app/Main.h"

#include "FakeWindowSystem.h"
#include "core/FileFunc.h"
#include "core/Registry.h"
#include "core/RunningApp.h"
#include "core/StrFunc.h"
#include "core/TestTempDir.h"
#include "gui/app/CrashHandler.h"
#include "gui/app/Settings.h"
#include "gui2/AppView.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The real controller builds its view with fonts, which fontconfig never frees: the folder's
// program tells the leak checker so once (Application_test.cpp).

namespace
{
using GUI::HandleMainWindowMessage;

// The exact box texts. The start-up table compares each box's text whole, so any change in wording
// must be made here too.
constexpr const char16_t* BORDER_TEXT = u"You cannot enable the window border in fullscreen mode. Please turn off "
                                        u"either fullscreen mode or the window border.";
constexpr const char16_t* KIOSK_TEXT = u"No 'KioskPin' specified for Kiosk-mode. Please specify a security "
                                       u"pin-code to use for leaving kiosk-mode.";
constexpr const char16_t* PERMISSION_TEXT =
    u"You do not appear to have write permissions to the registry, please try logging in as administrator.";

void* ModuleInstance()
{
    // Core_GetModuleHandle fills the handle passed as the run's hInstance.
    void* h = nullptr;
    Core_GetModuleHandle(h);
    return h;
}

// Read through m_pfnIsAdministrator. It decides whether a failed registry operation shows the
// plain error or the permission text.
bool g_bAdministrator = true;
bool IsAdministratorForTest()
{
    return g_bAdministrator;
}

class MainTest : public ::testing::Test
{
protected:
    // Points the registry, the state folder and the runtime folder into this test's temporary
    // folder. This way stored settings and the running-instance registration never carry over
    // between tests. The factory makes every controller a Test_CFakeApplication, and pSystem lets
    // its destructor read the task-bar calls.
    void SetUp() override
    {
        // Stops before any path is built from an empty folder name.
        ASSERT_FALSE(m_sDir.empty());
        for (const char* psz : {"/reg", "/state", "/run"})
            ASSERT_EQ(mkdir((m_sDir + psz).c_str(), 0700), 0);
        setenv("TARVO_REGISTRY_DIR", (m_sDir + "/reg").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_sDir + "/state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_sDir + "/run").c_str(), 1);
        g_TestApp = Test_SFakeApplicationState{};
        g_TestApp.pSystem = &m_System;
        g_bAdministrator = true;
        GUI::CApplication::SetFactory(Test_MakeFakeApplication);
        GUI::SetMainWindowSystem(&m_System);
    }
    void TearDown() override
    {
        // The window goes first, while the window system it was made with is still installed. The
        // temporary folder goes last, since the registry lives in it.
        GUI::DestroyMainWindow();
        GUI::LeaveMain();
        GUI::SetMainWindowSystem(nullptr);
        GUI::SetFatalMessageSystem(nullptr);
        GUI::CApplication::SetFactory(nullptr);
        std::filesystem::remove_all(m_sDir);
    }

    int32_t Run(const std::vector<tstring>& args) { return Run(args, m_System); }
    // Runs the whole start-up through RunMainProcedure, with the administrator check answered by
    // g_bAdministrator.
    int32_t Run(const std::vector<tstring>& args, Test_CFakeWindowSystem& system)
    {
        GUI::tagSMainArgs main;
        main.m_hInstance = ModuleInstance();
        main.m_Args = args;
        main.m_nShowCmd = PLATFORM_SW_SHOWNORMAL;
        main.m_pWindowSystem = &system;
        main.m_pfnIsAdministrator = IsAdministratorForTest;
        return GUI::RunMainProcedure(&main);
    }

    // A window made from the settings the arguments give, through CreateMainWindow.
    Test_CFakeWindow* MakeWindow(const std::vector<tstring>& args)
    {
        // Parse errors are ignored here. CreateMainWindow skips the start-up checks and uses these
        // settings directly, and on success the new window is the window system's last one.
        m_Settings.ParseArguments(args, nullptr);
        if (!GUI::CreateMainWindow(nullptr, PLATFORM_SW_SHOWNORMAL, &m_Settings))
            return nullptr;
        return m_System.m_pLastWindow;
    }

    // Declared first, so the folder exists before m_System and m_Settings are built.
    std::string m_sDir = Test_MakeTempDir("main-XXXXXX");
    Test_CFakeWindowSystem m_System;
    GUI::CSettings m_Settings;
};

// ---- Start-up checks -----------------------------------------------------------------------------

struct StartCase
{
    const char* pszName;
    std::vector<tstring> args;
    std::vector<std::pair<const char16_t*, uint32_t>> registry; // DWORD values stored beforehand
    bool bAdministrator;
    PLATFORM_ROTATE_RESULT rotate;
    int32_t nExitCode;
    uint32_t nIcon;           // 0: no box
    const char16_t* pszText;  // the whole box text
    bool bWindow;             // the main window was made
    std::vector<int32_t> rotations;
};

TEST_F(MainTest, StartUpChecksGiveTheirBoxAndExitCode)
{
    // Each case gives the arguments, stored values, administrator flag and rotation result, then
    // the expected exit code, box and window. Errors stop start-up before any rotation, so cases
    // with an earlier error expect no RotateScreen call. Registry operations end with an
    // information box, exit 0 and no window. Rotation 0 is still passed to RotateScreen.
    const StartCase cases[] = {
        {"border in full screen", {u"/border"}, {}, true, PLATFORM_ROTATE_OK, -1, PLATFORM_MB_ICONWARNING,
         BORDER_TEXT, false, {}},
        {"border box wins over logged errors", {u"/nosuch", u"/border", u"/height"}, {}, true, PLATFORM_ROTATE_OK,
         -1, PLATFORM_MB_ICONWARNING, BORDER_TEXT, false, {}},
        {"kiosk mode without pin", {u"/fullscreen:0", u"/kioskmode"}, {}, true, PLATFORM_ROTATE_OK, -1,
         PLATFORM_MB_ICONWARNING, KIOSK_TEXT, false, {}},
        {"rotation 45", {u"/fullscreen:0", u"/rotation:45"}, {}, true, PLATFORM_ROTATE_OK, -1, PLATFORM_MB_ICONERROR,
         u"Invalid rotation value (45) specified, supported values are: 0, 90, 180, 270.\r\n", false, {}},
        {"rotation refused", {u"/rotation:90"}, {}, true, PLATFORM_ROTATE_NOT_SUPPORTED, -1, PLATFORM_MB_ICONERROR,
         u"Failed to rotate screen (90 degrees) (not supported)\r\n", false, {90}},
        {"rotation failed", {u"/rotation:180"}, {}, true, PLATFORM_ROTATE_FAILED, -1, PLATFORM_MB_ICONERROR,
         u"Failed to rotate screen (180 degrees) (error: 22)\r\n", false, {180}},
        {"display settings unreadable", {u"/rotation:270"}, {}, true, PLATFORM_ROTATE_NO_SETTINGS, -1,
         PLATFORM_MB_ICONERROR, u"Failed to obtain display settings for rotation\r\n", false, {270}},
        {"no rotation after an error", {u"/nosuch", u"/rotation:90"}, {}, true, PLATFORM_ROTATE_OK, -1,
         PLATFORM_MB_ICONERROR, u"Unknown command specified: /nosuch\r\n", false, {}},
        {"rotation 0 starts", {u"/rotation:0"}, {}, true, PLATFORM_ROTATE_OK, 0, 0, nullptr, true, {0}},
        {"failed registry operation as administrator", {u"/writereg"}, {}, true, PLATFORM_ROTATE_OK, -1,
         PLATFORM_MB_ICONERROR, u"No command-line arguments specified for /writereg\r\n", false, {}},
        {"failed registry operation as a user", {u"/writereg"}, {}, false, PLATFORM_ROTATE_OK, -1,
         PLATFORM_MB_ICONERROR, PERMISSION_TEXT, false, {}},
        {"registry operation beside an unknown switch", {u"/nosuch", u"/writereg", u"/fullscreen:0"}, {}, true,
         PLATFORM_ROTATE_OK, 0, PLATFORM_MB_ICONINFORMATION,
         u"Unknown command specified: /nosuch\r\nSuccessfully wrote setting to registry: fullscreen = 0\r\n", false,
         {}},
        {"stored conflict stops registry operations", {u"/readreg"}, {{u"fullscreen", 1}, {u"border", 1}}, true,
         PLATFORM_ROTATE_OK, -1, PLATFORM_MB_ICONWARNING, BORDER_TEXT, false, {}},
        {"command line lifts a stored conflict", {u"/readreg", u"/border:0"}, {{u"fullscreen", 1}, {u"border", 1}},
         true, PLATFORM_ROTATE_OK, 0, PLATFORM_MB_ICONINFORMATION,
         u"Registry setting: border = 1\r\nRegistry setting: fullscreen = 1\r\n", false, {}}, // the map's order
        {"exceptions folder cannot be made", {u"/exceptionsdir:/proc/tarvo/none"}, {}, true, PLATFORM_ROTATE_OK, -1,
         PLATFORM_MB_ICONERROR, nullptr /* the result name comes from the core */, false, {}},
        {"plain start", {u"/fullscreen:0"}, {}, true, PLATFORM_ROTATE_OK, 0, 0, nullptr, true, {}},
    };
    int nCase = 0;
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // A store and a screen of its own for every case.
        const std::string sRegistry = m_sDir + "/reg" + std::to_string(++nCase);
        ASSERT_EQ(mkdir(sRegistry.c_str(), 0700), 0);
        setenv("TARVO_REGISTRY_DIR", sRegistry.c_str(), 1);
        // A fresh window system per case, so boxes, rotations and loop runs count from zero.
        Test_CFakeWindowSystem system;
        GUI::SetMainWindowSystem(&system);
        g_TestApp = Test_SFakeApplicationState{};
        g_TestApp.pSystem = &system;
        if (!c.registry.empty())
        {
            Core_CRegistryKey key(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY, true);
            for (const auto& [pszName, nValue] : c.registry)
                ASSERT_EQ(key.WriteDWORD(pszName, nValue), CORE_RESULT_OK);
        }
        g_bAdministrator = c.bAdministrator;
        system.m_RotateResult = c.rotate;
        // The error code a failing rotation reports. The "rotation failed" case expects it in its
        // box text.
        system.m_nRotateError = 22;

        EXPECT_EQ(Run(c.args, system), c.nExitCode);
        if (c.nIcon)
        {
            ASSERT_EQ(system.m_Boxes.size(), 1u);
            EXPECT_EQ(system.m_Boxes[0].nIcon, c.nIcon);
            EXPECT_EQ(system.m_Boxes[0].sCaption, u"Tarvo GUI");
            if (c.pszText)
            {
                EXPECT_EQ(Core_Utf16ToUtf8(system.m_Boxes[0].sText), Core_Utf16ToUtf8(c.pszText));
            }
            else
            {
                // When the case gives no text, only the prefix is checked; the rest comes from the
                // core's result name.
                EXPECT_EQ(system.m_Boxes[0].sText.find(u"Unable to create exceptions-directory (error: "), 0u);
            }
        }
        else
            EXPECT_TRUE(system.m_Boxes.empty());
        // A window is made, and the loop run, only when every start-up check passed.
        EXPECT_EQ(system.m_Created.size(), c.bWindow ? 1u : 0u);
        EXPECT_EQ(system.m_nLoopRuns, c.bWindow ? 1 : 0);
        EXPECT_EQ(system.m_Rotations, c.rotations);
        // Each case may leave a window and a started main behind; both are cleared before the next
        // case.
        GUI::DestroyMainWindow();
        GUI::LeaveMain();
    }
    // The local window system is gone after the loop, so the fixture's own is installed again for
    // TearDown.
    GUI::SetMainWindowSystem(&m_System);
}

TEST_F(MainTest, AFailedWindowOrControllerStartIsShownAndExitsNonZero)
{
    // The creation fails. The task bar, hidden before the window was asked for, must be shown
    // again, and the loop never runs.
    m_System.m_bFailCreate = true;
    EXPECT_EQ(Run({u"/fullscreen:0"}), GUI::GUI_EXIT_FAILED);
    ASSERT_EQ(m_System.m_Boxes.size(), 1u);
    EXPECT_EQ(m_System.m_Boxes[0].nIcon, PLATFORM_MB_ICONERROR);
    EXPECT_EQ(m_System.m_Boxes[0].sText, u"Failed to create the main window: no screen\r\n");
    EXPECT_EQ(m_System.m_nLoopRuns, 0);
    // The task bar hidden before the window was asked for comes back.
    EXPECT_EQ(m_System.m_TaskbarCalls, (std::vector<bool>{false, true}));

    // The theme (the controller's start) fails: the task bar it hid comes back, the controller goes.
    m_System.m_bFailCreate = false;
    m_System.m_Boxes.clear();
    m_System.m_TaskbarCalls.clear();
    // The window is made, but the controller's Start fails. The controller must be created once
    // and deleted once, and the global application must be cleared.
    g_TestApp.bStartResult = false;
    EXPECT_EQ(Run({}), GUI::GUI_EXIT_FAILED);
    ASSERT_EQ(m_System.m_Boxes.size(), 1u);
    EXPECT_NE(m_System.m_Boxes[0].sText.find(u"Failed to start the application"), tstring::npos);
    EXPECT_EQ(m_System.m_TaskbarCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(g_TestApp.nCreated, 1);
    EXPECT_EQ(g_TestApp.nDestroyed, 1);
    EXPECT_EQ(GUI::GetApplication(), nullptr);
    EXPECT_EQ(m_System.m_nLoopRuns, 0);
}

TEST_F(MainTest, ARunStartsShowsServesAndShutsDownInOrder)
{
    // Runs inside RunMessageLoop, so the state is checked mid-run. The quit code 0 posted at the
    // end becomes the run's exit code; a failed ASSERT only leaves the callback.
    m_System.m_fnLoop = [this] {
        // While the loop runs: the controller stands, the window is shown and painted, the
        // instance channel is served.
        ASSERT_NE(g_TestApp.pLive, nullptr);
        ASSERT_NE(m_System.m_pLastWindow, nullptr);
        EXPECT_EQ(m_System.m_pLastWindow->m_ShowCommands, (std::vector<int32_t>{PLATFORM_SW_SHOWNORMAL}));
        // One Update follows the Show, which is what paints the window before the loop starts.
        EXPECT_EQ(m_System.m_pLastWindow->m_nUpdates, 1);
        ASSERT_EQ(m_System.m_ServedFds.size(), 1u);
        EXPECT_GE(m_System.m_ServedFds[0], 0);
        std::vector<Core_HRUNNINGAPP> windows;
        // While the loop runs, this process is registered as exactly one running instance.
        ASSERT_EQ(Core_FindRunningAppWindows(GUI::GUI_RUNNINGAPP_NAME, windows), CORE_RESULT_OK);
        EXPECT_EQ(windows.size(), 1u);
        m_System.PostQuitMessage(0);
    };
    EXPECT_EQ(Run({}), GUI::GUI_EXIT_OK);
    EXPECT_EQ(m_System.m_nLoopRuns, 1);
    EXPECT_EQ(m_System.m_PointerCalls, (std::vector<bool>{false}));
    EXPECT_EQ(m_System.m_TaskbarCalls, (std::vector<bool>{false, true}));
    // The task bar comes back before the controller is deleted.
    EXPECT_EQ(g_TestApp.nDestroyed, 1);
    // Two task-bar calls (hide, then show) had been made when the controller was deleted, so the
    // task bar came back first.
    EXPECT_EQ(g_TestApp.nTaskbarCallsAtDestruction, 2u);
    EXPECT_EQ(GUI::GetApplication(), nullptr);
    EXPECT_EQ(GUI::GetMainWindow(), nullptr);
    std::vector<Core_HRUNNINGAPP> windows;
    Core_FindRunningAppWindows(GUI::GUI_RUNNINGAPP_NAME, windows);
    // After the run the instance registration is gone.
    EXPECT_TRUE(windows.empty());
}

TEST_F(MainTest, SecretsAreBlankedInTheArgumentMemoryOnceParsed)
{
    // Writable arrays: the run overwrites the secrets in the argument memory itself.
    char sz0[] = "tarvo-gui";
    char sz1[] = "/password:hunter2";
    char sz2[] = "/KioskPin:4711";
    char sz3[] = "/user:John Smith";
    char* argv[] = {sz0, sz1, sz2, sz3, nullptr};
    GUI::tagSMainArgs main;
    // m_Args gets argv[1] to argv[3] in UTF-16; argv[0], the program name, is left out.
    for (int i = 1; i < 4; ++i)
        main.m_Args.push_back(Core_Utf8ToUtf16(argv[i]));
    main.m_nArgc = 4;
    main.m_ppArgv = argv;
    main.m_pWindowSystem = &m_System;
    main.m_hInstance = ModuleInstance();
    std::string sSeenUser;
    m_System.m_fnLoop = [&] {
        // Read during the loop: the parsed value reaches the controller even though the memory it
        // came from is rewritten.
        sSeenUser = Core_Utf16ToUtf8(g_TestApp.pLive->GetSettings()->m_user.GetString());
        m_System.PostQuitMessage(0);
    };
    EXPECT_EQ(GUI::RunMainProcedure(&main), 0);
    EXPECT_EQ(sSeenUser, "John Smith");
    // The search uses sizeof, which covers the bytes past the new terminator too. The secret must
    // therefore be overwritten, not just cut short.
    EXPECT_EQ(std::string(sz1, sizeof(sz1)).find("hunter2"), std::string::npos);
    EXPECT_EQ(std::string(sz2, sizeof(sz2)).find("4711"), std::string::npos);
    // One mask whatever the secret's length.
    EXPECT_STREQ(sz1, "/password:*");
    EXPECT_STREQ(sz2, "/KioskPin:*");
    EXPECT_STREQ(sz3, "/user:John Smith");
    // The parsed copy in m_Args is emptied as well.
    EXPECT_TRUE(main.m_Args.empty());
}

TEST_F(MainTest, UndecryptableStoredSecretsStartUnsetWithOneNotificationAndKioskModeKept)
{
    {
        // Stores the secrets, kiosk mode and the user through a registry write, as a separate run
        // would.
        GUI::CSettings writer;
        ASSERT_TRUE(writer.ParseArguments({u"/writereg", u"/password:Hunter2-Secret", u"/kioskpin:4711", u"/kioskmode",
                                           u"/user:bob"},
                                          nullptr));
        ASSERT_TRUE(writer.RunRegistryOperation(nullptr));
    }
    // Both stored secrets altered by one byte each, as a damaged or edited store would hold them.
    for (const char16_t* pszName : {u"password", u"kioskpin"})
    {
        uint8_t blob[256];
        // nSize goes in as the buffer's capacity and comes back as the value's length.
        uint32_t nSize = sizeof blob;
        ASSERT_EQ(Core_RegReadBinaryAt(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY, pszName, blob, nSize),
                  CORE_RESULT_OK);
        // Flipping the low bit of the middle byte keeps the value's length but makes it fail to
        // decrypt.
        blob[nSize / 2] ^= 0x01;
        ASSERT_EQ(Core_RegWriteBinaryAt(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY, pszName, blob, nSize),
                  CORE_RESULT_OK);
    }

    bool bPasswordEmpty = false;
    bool bPinEmpty = false;
    bool bKioskActive = false;
    std::string sUser;
    std::vector<Test_CFakeApplication::SNotification> notifications;
    // Reads the settings, the kiosk state and the notifications while the controller is alive,
    // then ends the loop.
    m_System.m_fnLoop = [&] {
        const GUI::CSettings* pSettings = g_TestApp.pLive->GetSettings();
        bPasswordEmpty = pSettings->m_password.IsEmpty();
        bPinEmpty = pSettings->m_kioskpin.IsEmpty();
        sUser = Core_Utf16ToUtf8(pSettings->m_user.GetString());
        bKioskActive = g_TestApp.pLive->IsKioskActive();
        notifications = g_TestApp.pLive->m_Notifications;
        m_System.PostQuitMessage(0);
    };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Run({u"/fullscreen:0"}), GUI::GUI_EXIT_OK);
    const std::string sStdout = ::testing::internal::GetCapturedStdout();

    // No box waits for a press; the program ran with both secrets unset and kiosk mode on.
    EXPECT_TRUE(m_System.m_Boxes.empty());
    EXPECT_EQ(m_System.m_nLoopRuns, 1);
    EXPECT_TRUE(bPasswordEmpty);
    EXPECT_TRUE(bPinEmpty);
    EXPECT_EQ(sUser, "bob");
    EXPECT_TRUE(bKioskActive);
    // Logged by name, never by value.
    EXPECT_NE(sStdout.find("ERR - Unable to decrypt registry value for key: password (treated as unset)"),
              std::string::npos)
        << sStdout;
    EXPECT_NE(sStdout.find("ERR - Unable to decrypt registry value for key: kioskpin (treated as unset)"),
              std::string::npos)
        << sStdout;
    // Neither secret appears in the log, even though the log names both keys.
    EXPECT_EQ(sStdout.find("Hunter2"), std::string::npos);
    EXPECT_EQ(sStdout.find("4711"), std::string::npos);
    // Shown once, as an error, naming both.
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].nType, GUI2::GUI2_NOTIFICATION_ERROR);
    EXPECT_NE(notifications[0].sText.find(u"password"), tstring::npos) << notifications[0].sText.ToUTF8();
    EXPECT_NE(notifications[0].sText.find(u"kiosk PIN"), tstring::npos) << notifications[0].sText.ToUTF8();
    EXPECT_EQ(notifications[0].sText.find(u"Hunter2"), tstring::npos);
}

// ---- Geometry --------------------------------------------------------------------------------------

TEST_F(MainTest, WindowGeometryFollowsTheSettings)
{
    // Full screen takes the screen's 1024 by 600 at 0,0. Windowed defaults to 480 by 800, with the
    // position left to the system only when neither coordinate is given; giving one coordinate
    // sets the other to 0. Landscape means the width is at least the height, so 500 by 500 counts.
    // A border sets the size again as the client area.
    const struct
    {
        const char* pszName;
        std::vector<tstring> args;
        int32_t nX, nY, nWidth, nHeight;
        bool bFullscreen, bBorder, bTopmost, bLandscape;
        bool bClientSized; // the size was set again as the client area
    } cases[] = {
        {"full screen covers the screen", {}, 0, 0, 1024, 600, true, false, true, true, false},
        {"position left to the system", {u"/fullscreen:0"}, PLATFORM_CW_USEDEFAULT, PLATFORM_CW_USEDEFAULT, 480, 800,
         false, false, true, false, false},
        {"x only", {u"/fullscreen:0", u"/xpos:100"}, 100, 0, 480, 800, false, false, true, false, false},
        {"y only", {u"/fullscreen:0", u"/ypos:50"}, 0, 50, 480, 800, false, false, true, false, false},
        {"border sizes the client area",
         {u"/fullscreen:0", u"/border", u"/xpos:10", u"/ypos:20", u"/width:800", u"/height:480", u"/alwaysontop:0"},
         10, 20, 800, 480, false, true, false, true, true},
        {"square is landscape", {u"/fullscreen:0", u"/width:500", u"/height:500"}, PLATFORM_CW_USEDEFAULT,
         PLATFORM_CW_USEDEFAULT, 500, 500, false, false, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // The previous case's window is destroyed and the reused settings reset before each new
        // case.
        GUI::DestroyMainWindow();
        m_Settings.ResetToDefaults(nullptr);
        m_System.m_Created.clear();
        Test_CFakeWindow* pWindow = MakeWindow(c.args);
        ASSERT_NE(pWindow, nullptr);
        ASSERT_EQ(m_System.m_Created.size(), 1u);
        const Platform_WindowOptions& o = m_System.m_Created[0];
        EXPECT_EQ(o.sTitle, u"Tarvo GUI");
        EXPECT_EQ(o.nX, c.nX);
        EXPECT_EQ(o.nY, c.nY);
        EXPECT_EQ(o.nWidth, c.nWidth);
        EXPECT_EQ(o.nHeight, c.nHeight);
        EXPECT_EQ(o.bFullscreen, c.bFullscreen);
        EXPECT_EQ(o.bBorder, c.bBorder);
        EXPECT_EQ(o.bAlwaysOnTop, c.bTopmost);
        // The controller received the same orientation and size as the window.
        EXPECT_EQ(g_TestApp.bLandscape, c.bLandscape);
        EXPECT_EQ(g_TestApp.nWidth, c.nWidth);
        EXPECT_EQ(g_TestApp.nHeight, c.nHeight);
        EXPECT_EQ(pWindow->m_ClientSizeCalls.size(), c.bClientSized ? 1u : 0u);
        if (c.bClientSized)
        {
            EXPECT_EQ(pWindow->m_ClientSizeCalls[0], std::make_pair(c.nWidth, c.nHeight));
        }
    }
}

// ---- Window procedure ------------------------------------------------------------------------------

TEST_F(MainTest, TimersArmAtCreationAndDoNothingBeforeTheController)
{
    // A window built directly on the procedure, with no controller behind it.
    auto pWindow = std::make_unique<Test_CFakeWindow>(Platform_WindowOptions{}, GUI::MainWindowProc);
    ASSERT_EQ(GUI::GetApplication(), nullptr);
    pWindow->Send(WM_CREATE);
    // WM_CREATE arms the poll timer at 500 ms and the status timer at 100 ms.
    EXPECT_EQ(pWindow->m_TimerCalls,
              (std::vector<std::pair<uintptr_t, uint32_t>>{{GUI::IDT_POLL, 500}, {GUI::IDT_STATUS, 100}}));
    // No controller yet: a tick neither re-arms nor reaches anybody.
    EXPECT_EQ(pWindow->Send(WM_TIMER, GUI::IDT_POLL), 0);
    EXPECT_EQ(pWindow->Send(WM_TIMER, GUI::IDT_STATUS), 0);
    EXPECT_EQ(pWindow->m_TimerCalls.size(), 2u);
}

TEST_F(MainTest, TimersReachTheControllerByIdAndReArm)
{
    // A local panel: the status timer serves its coordinator.
    Test_CFakeWindow* pWindow = MakeWindow({u"/fullscreen:0", u"/lastip:127.0.0.1", u"/deviceselection:0"});
    ASSERT_NE(pWindow, nullptr);
    Test_CFakeApplication* pApp = g_TestApp.pLive;
    // Cleared so that only the re-arms made by the ticks below are counted.
    pWindow->m_TimerCalls.clear();
    pWindow->Send(WM_TIMER, GUI::IDT_POLL);
    pWindow->Send(WM_TIMER, GUI::IDT_POLL);
    pWindow->Send(WM_TIMER, GUI::IDT_STATUS);
    // Id 7 is no known timer: it neither reaches the controller nor arms anything.
    pWindow->Send(WM_TIMER, 7);
    EXPECT_EQ(pApp->m_nPollTicks, 2);
    EXPECT_EQ(pApp->m_nStatusTicks, 1);
    // Each handled tick arms its own timer again with the same period.
    EXPECT_EQ(pWindow->m_TimerCalls, (std::vector<std::pair<uintptr_t, uint32_t>>{
                                         {GUI::IDT_POLL, 500}, {GUI::IDT_POLL, 500}, {GUI::IDT_STATUS, 100}}));
}

// The status ticks serve only the local coordinator: connected to another device the timer
// stops at its first tick, and a poll tick arms it again once the panel is local.
TEST_F(MainTest, StatusTimerRunsOnlyInLocalMode)
{
    Test_CFakeWindow* pWindow = MakeWindow({u"/fullscreen:0", u"/lastip:10.0.0.7"});
    ASSERT_NE(pWindow, nullptr);
    Test_CFakeApplication* pApp = g_TestApp.pLive;
    ASSERT_FALSE(pApp->IsLocalMode());
    pWindow->m_TimerCalls.clear();
    pWindow->Send(WM_TIMER, GUI::IDT_STATUS);
    EXPECT_EQ(pApp->m_nStatusTicks, 0);
    // In remote mode the first status tick kills its timer instead of reaching the controller.
    EXPECT_EQ(pWindow->m_KilledTimers, std::vector<uintptr_t>{GUI::IDT_STATUS});
    pWindow->Send(WM_TIMER, GUI::IDT_POLL);
    // While remote, a poll tick re-arms only the poll timer.
    EXPECT_EQ(pWindow->m_TimerCalls, (std::vector<std::pair<uintptr_t, uint32_t>>{{GUI::IDT_POLL, 500}}));

    // Turns the live controller's settings local directly, without a new window.
    ASSERT_TRUE(pApp->GetSettings()->m_lastip.Parse(u"127.0.0.1", nullptr));
    ASSERT_TRUE(pApp->GetSettings()->m_deviceselection.Parse(u"0", nullptr));
    ASSERT_TRUE(pApp->IsLocalMode());
    pWindow->Send(WM_TIMER, GUI::IDT_POLL);
    pWindow->Send(WM_TIMER, GUI::IDT_POLL);
    // The first poll tick after the switch re-arms the poll timer and arms the status timer. The
    // second re-arms only the poll timer, since the status timer is already running.
    EXPECT_EQ(pWindow->m_TimerCalls, (std::vector<std::pair<uintptr_t, uint32_t>>{
                                         {GUI::IDT_POLL, 500}, {GUI::IDT_POLL, 500}, {GUI::IDT_STATUS, 100},
                                         {GUI::IDT_POLL, 500}}));
    pWindow->Send(WM_TIMER, GUI::IDT_STATUS);
    EXPECT_EQ(pApp->m_nStatusTicks, 1);
}

TEST_F(MainTest, RepeatedPointerPositionsAreDropped)
{
    Test_CFakeWindow* pWindow = MakeWindow({u"/fullscreen:0"});
    ASSERT_NE(pWindow, nullptr);
    Test_CFakeApplication* pApp = g_TestApp.pLive;
    // Two positions one pixel apart in x.
    const intptr_t a = Platform_MakePointLParam(10, 20);
    const intptr_t b = Platform_MakePointLParam(11, 20);
    // The sequence a, a, b, b, a reaches the controller as a, b, a: only a move equal to the one
    // just before it is dropped.
    for (intptr_t l : {a, a, b, b, a})
        pWindow->Send(WM_MOUSEMOVE, 0, l);
    ASSERT_EQ(pApp->m_Inputs.size(), 3u);
    EXPECT_EQ(pApp->m_Inputs[0].lParam, a);
    EXPECT_EQ(pApp->m_Inputs[1].lParam, b);
    EXPECT_EQ(pApp->m_Inputs[2].lParam, a);
    // A press between moves does not reset what the last move was.
    pWindow->Send(WM_LBUTTONDOWN, 0, a);
    pWindow->Send(WM_MOUSEMOVE, 0, a);
    EXPECT_EQ(pApp->m_Inputs.size(), 4u);
}

TEST_F(MainTest, InputPaintAndNotificationsGoToTheController)
{
    Test_CFakeWindow* pWindow = MakeWindow({u"/fullscreen:0"});
    ASSERT_NE(pWindow, nullptr);
    Test_CFakeApplication* pApp = g_TestApp.pLive;
    // Keys and characters reach the controller with their parameters unchanged.
    pWindow->Send(WM_KEYDOWN, 0x41, 0);
    pWindow->Send(WM_CHAR, 0x1F600, 0);
    // The press waited 120 ms while the loop was busy: the controller learns how long ago it was.
    pWindow->m_nMessageAge = 120;
    pWindow->Send(WM_LBUTTONDOWN, 1, Platform_MakePointLParam(3, 4));
    pWindow->m_nMessageAge = 0;
    pWindow->Send(WM_LBUTTONUP, 0, Platform_MakePointLParam(3, 4));
    ASSERT_EQ(pApp->m_Inputs.size(), 4u);
    EXPECT_EQ(pApp->m_Inputs[2].nAgeMs, 120u);
    EXPECT_EQ(pApp->m_Inputs[3].nAgeMs, 0u);
    EXPECT_EQ(pApp->m_Inputs[0].nMsg, static_cast<uint32_t>(WM_KEYDOWN));
    EXPECT_EQ(pApp->m_Inputs[1].nMsg, static_cast<uint32_t>(WM_CHAR));
    EXPECT_EQ(pApp->m_Inputs[1].wParam, 0x1F600u);
    EXPECT_EQ(pApp->m_Inputs[2].lParam, Platform_MakePointLParam(3, 4));
    EXPECT_EQ(pApp->m_Inputs[3].nMsg, static_cast<uint32_t>(WM_LBUTTONUP));

    // Notifications reach the controller with wParam and lParam unchanged.
    pWindow->Send(WM_GUI_NOTIFY, GUI_NOTIFY_WEBRESPONSE, 42);
    EXPECT_EQ(pApp->m_Notifies, (std::vector<std::pair<uintptr_t, intptr_t>>{{GUI_NOTIFY_WEBRESPONSE, 42}}));

    const Platform_Rect r1{0, 0, 10, 10};
    const Platform_Rect r2{20, 5, 30, 40};
    // Two queued rectangles give one paint, with their bounding box {0,0,30,40} and both
    // rectangles in the region. The controller paints, so nothing is filled, and EndPaint follows
    // once.
    pWindow->Invalidate(&r1);
    pWindow->Invalidate(&r2);
    pWindow->Send(WM_PAINT);
    ASSERT_EQ(pApp->m_Paints.size(), 1u);
    EXPECT_EQ(pApp->m_Paints[0].first, (Platform_Rect{0, 0, 30, 40}));
    EXPECT_EQ(pApp->m_Paints[0].second, (std::vector<Platform_Rect>{r1, r2}));
    EXPECT_EQ(pWindow->m_nEndPaints, 1);
    EXPECT_TRUE(pWindow->m_Fills.empty());

    // Messages the program does not handle take the default road.
    EXPECT_EQ(pWindow->Send(WM_KEYUP, 0x41, 0), 0);
}

TEST_F(MainTest, PaintWithoutControllerFillsBlack)
{
    // No controller exists, so the paint fills the invalid area with colour 0 and still ends the
    // paint.
    auto pWindow = std::make_unique<Test_CFakeWindow>(Platform_WindowOptions{}, GUI::MainWindowProc);
    const Platform_Rect r{5, 6, 50, 60};
    pWindow->Invalidate(&r);
    pWindow->Send(WM_PAINT);
    ASSERT_EQ(pWindow->m_Fills.size(), 1u);
    EXPECT_EQ(pWindow->m_Fills[0].first, r);
    EXPECT_EQ(pWindow->m_Fills[0].second, 0u);
    EXPECT_EQ(pWindow->m_nEndPaints, 1);
}

TEST_F(MainTest, ARefusedCloseLeavesTheWindowOpen)
{
    Test_CFakeWindow* pWindow = MakeWindow({u"/fullscreen:0"});
    ASSERT_NE(pWindow, nullptr);
    Test_CFakeApplication* pApp = g_TestApp.pLive;
    g_TestApp.bMayClose = false;
    // A refusal answers 1 and leaves the window open with no quit posted. The question is asked
    // with bFromWindow true.
    EXPECT_EQ(pWindow->Send(WM_CLOSE), 1);
    EXPECT_FALSE(pWindow->IsDestroyed());
    EXPECT_TRUE(m_System.m_Quits.empty());
    EXPECT_EQ(pApp->m_CloseQuestions, (std::vector<bool>{true}));

    g_TestApp.bMayClose = true;
    // Once allowed, the close answers 0, the window is destroyed and a quit with code 0 is posted.
    EXPECT_EQ(pWindow->Send(WM_CLOSE), 0);
    EXPECT_TRUE(pWindow->IsDestroyed());
    EXPECT_EQ(m_System.m_Quits, (std::vector<int32_t>{0}));
}

// ---- Running instances ---------------------------------------------------------------------------

TEST_F(MainTest, OnlyCommandOneEndsTheLoop)
{
    Core_HRUNNINGAPP none;
    // The handle is never read here. Any command other than 1 is ignored and answers 0.
    EXPECT_EQ(GUI::OnRunningAppCommand(none, 2, nullptr, 0), 0);
    EXPECT_TRUE(m_System.m_Quits.empty());
    EXPECT_EQ(GUI::OnRunningAppCommand(none, 1, nullptr, 0), 1); // taken: "/kill" can tell
    EXPECT_EQ(m_System.m_Quits, (std::vector<int32_t>{0}));
}

TEST_F(MainTest, ListAndKillActOnTheRegisteredInstances)
{
    // None running: nothing printed, exit 0.
    FILE* pOut = tmpfile();
    ASSERT_NE(pOut, nullptr);
    EXPECT_EQ(GUI::RunInstanceSwitch(false, pOut), 0);
    // Position 0 means nothing was written.
    EXPECT_EQ(ftell(pOut), 0);

    Core_HRUNNINGAPP hApp;
    // Registers this process with OnRunningAppCommand as its callback. The list then shows this
    // process's id in 0x%08X form, and "/kill" reaches the same callback.
    ASSERT_EQ(Core_CreateRunningAppWindow(GUI::GUI_RUNNINGAPP_NAME, ModuleInstance(), hApp, GUI::OnRunningAppCommand),
              CORE_RESULT_OK);
    EXPECT_EQ(GUI::RunInstanceSwitch(false, pOut), 0);
    char szLine[64] = {0};
    rewind(pOut);
    ASSERT_NE(fgets(szLine, sizeof(szLine), pOut), nullptr);
    char szExpected[64];
    snprintf(szExpected, sizeof(szExpected), "0x%08X\n", static_cast<unsigned>(getpid()));
    EXPECT_STREQ(szLine, szExpected);
    fclose(pOut);

    // "/kill" reaches the instance's callback, which ends its loop.
    EXPECT_EQ(GUI::RunInstanceSwitch(true), 0);
    EXPECT_EQ(m_System.m_Quits, (std::vector<int32_t>{0}));
    // Removes the registration so later tests find no instance.
    Core_DestroyRunningAppWindow(hApp);
}

// Another process registered as an instance that never takes a command: a hung program, or one
// that waits on its crash message. bIgnoreTerm makes it survive SIGTERM too.
pid_t StartSilentInstance(bool bIgnoreTerm)
{
    // The pipe makes the parent wait until the child has registered, so "/kill" never looks too
    // early.
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    // The child registers, reports the outcome, then only pauses. It never runs a loop, so the
    // command it is sent is never taken.
    if (pid == 0)
    {
        close(ready[0]);
        if (bIgnoreTerm)
            signal(SIGTERM, SIG_IGN);
        Core_HRUNNINGAPP hApp;
        const bool bOk = Core_CreateRunningAppWindow(GUI::GUI_RUNNINGAPP_NAME, ModuleInstance(), hApp,
                                                     GUI::OnRunningAppCommand) == CORE_RESULT_OK;
        (void)!write(ready[1], bOk ? "1" : "0", 1);
        for (;;)
            pause();
    }
    // Closing the parent's write end makes the read return early if the child dies before writing.
    close(ready[1]);
    char c = 0;
    const bool bReady = pid > 0 && read(ready[0], &c, 1) == 1 && c == '1';
    close(ready[0]);
    // A child that could not register is killed and reaped; a failed fork returns -1 without
    // either.
    if (!bReady && pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Ends and reaps the instance however the test ends; the status it ended with, once reaped.
struct SilentInstance
{
    explicit SilentInstance(bool bIgnoreTerm) : m_nPid(StartSilentInstance(bIgnoreTerm)) {}
    // Kills and reaps a child that Ended has not already reaped, so no process outlives the test.
    ~SilentInstance()
    {
        if (m_nPid > 0 && !m_bReaped)
        {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
    }
    // Its channel closes while the process is still on its way out: reaping it may take a moment
    // longer than "/kill" needs to see it gone (bounded wait).
    bool Ended(int nWaitMs = 0)
    {
        // Checks every 10 ms until reaped or nWaitMs has passed. With 5000 that is up to 501
        // checks; with the default 0, exactly one check.
        for (int i = 0; !m_bReaped; ++i)
        {
            m_bReaped = waitpid(m_nPid, &m_nStatus, WNOHANG) == m_nPid;
            if (m_bReaped || i * 10 >= nWaitMs)
                break;
            usleep(10000);
        }
        return m_bReaped;
    }
    pid_t m_nPid;
    bool m_bReaped = false;
    int m_nStatus = 0;
};

TEST_F(MainTest, KillEndsAnInstanceThatDoesNotTakeTheCommandOrSaysItCouldNot)
{
    SilentInstance silent(false);
    ASSERT_GT(silent.m_nPid, 0);
    ::testing::internal::CaptureStderr();
    // The silent instance never takes the command, so "/kill" ends it by SIGTERM and still reports
    // success without printing.
    EXPECT_EQ(GUI::RunInstanceSwitch(true), GUI::GUI_EXIT_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(silent.Ended(5000)) << "the instance still runs";
    EXPECT_TRUE(WIFSIGNALED(silent.m_nStatus) && WTERMSIG(silent.m_nStatus) == SIGTERM);

    SilentInstance stubborn(true);
    ASSERT_GT(stubborn.m_nPid, 0);
    ::testing::internal::CaptureStderr();
    // An instance that ignores SIGTERM cannot be ended. The switch fails and names its process id
    // on stderr, and the single check finds it still running; the destructor then kills it.
    EXPECT_EQ(GUI::RunInstanceSwitch(true), GUI::GUI_EXIT_FAILED);
    char szExpected[128];
    snprintf(szExpected, sizeof(szExpected),
             "Tarvo GUI: the instance 0x%08X did not answer \"/kill\" and could not be ended\n",
             static_cast<unsigned>(stubborn.m_nPid));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), szExpected);
    EXPECT_FALSE(stubborn.Ended());
}

TEST_F(MainTest, TheInstanceSwitchesCountOnlyAsTheWholeCommandLine)
{
    char szProgram[] = "tarvo-gui";
    char szList[] = "/LIST";
    char* listArgv[] = {szProgram, szList, nullptr};
    ::testing::internal::CaptureStdout();
    // "/LIST" alone, in any case, is the instance switch. With no instance registered it prints
    // nothing and exits 0.
    EXPECT_EQ(GUI::wWinMain(ModuleInstance(), nullptr, 2, listArgv, PLATFORM_SW_SHOWNORMAL), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ""); // no instance runs

    // Beside anything else "/kill" is an unknown switch of an ordinary start, which then fails
    // its registry operation. The real window system runs headless here: its box goes to stderr.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    char szKill[] = "/kill";
    char szWrite[] = "/writereg";
    char* killArgv[] = {szProgram, szKill, szWrite, nullptr};
    ::testing::internal::CaptureStdout();
    // Beside another argument, "/kill" is logged as an unknown command. The registry write that
    // follows then fails, so the run exits with GUI_EXIT_FAILED.
    EXPECT_EQ(GUI::wWinMain(ModuleInstance(), nullptr, 3, killArgv, PLATFORM_SW_SHOWNORMAL), GUI::GUI_EXIT_FAILED);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ERR - Unknown command specified: /kill\r\n"),
              std::string::npos);
}

// ---- The controller of this stage ------------------------------------------------------------------

TEST_F(MainTest, TheControllerPaintsItsBackgroundAndClosesByTheRule)
{
    // No factory is installed, so CreateMainWindow builds the real GUI::CApplication.
    GUI::CApplication::SetFactory(nullptr);
    m_Settings.ParseArguments({u"/fullscreen:0", u"/width:320", u"/height:240"}, nullptr);
    // An answer of 1 means the window and controller were made.
    ASSERT_EQ(GUI::CreateMainWindow(nullptr, PLATFORM_SW_SHOWNORMAL, &m_Settings), 1);
    Test_CFakeWindow* pWindow = m_System.m_pLastWindow;
    // Shown and painted at once: the whole client area came from the back buffer.
    ASSERT_EQ(pWindow->m_Presented.size(), 1u);
    EXPECT_EQ(pWindow->m_Presented[0], (Platform_Rect{0, 0, 320, 240}));
    // The first pixel is not 0, so the background was painted in a colour other than all-zero
    // black.
    EXPECT_NE(pWindow->m_nFirstPresentedPixel, 0u);

    // Per these cases: allowclose 1 allows every close and 0 allows none. A value of 2 allows only
    // closes from the window, and an active kiosk mode refuses even those.
    const struct
    {
        std::vector<tstring> args;
        bool bFromWindow;
        bool bMayClose;
    } rules[] = {
        {{u"/allowclose:1"}, false, true},
        {{u"/allowclose:0"}, true, false},
        {{u"/allowclose:2"}, true, true},
        {{u"/allowclose:2"}, false, false},
        {{u"/allowclose:2", u"/kioskmode", u"/kioskpin:1"}, true, false}, // kiosk active
    };
    for (const auto& r : rules)
    {
        GUI::CSettings settings;
        settings.ParseArguments(r.args, nullptr);
        // A controller with no instance and no window, 8 by 8 and landscape, built only to ask
        // MayClose.
        GUI::CApplication app(nullptr, nullptr, true, 8, 8, &settings);
        EXPECT_EQ(app.MayClose(r.bFromWindow), r.bMayClose);
    }
}
} // namespace
