#include "gui/app/Main.h"

#include "core/FileTime.h"
#include "core/StrFunc.h"
#include "core/SysFunc.h"
#include "core/Thread.h"
#include "gui/app/Application.h"
#include "gui/app/CrashHandler.h"
#include "gui/app/Settings.h"
#include "gui2/TextDraw.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace GUI
{
namespace
{
Platform_CWindowSystem* g_pWindowSystem = nullptr;
std::unique_ptr<Platform_CWindow> g_pProgramWindow;
std::unique_ptr<CApplication> g_pApplication;
bool g_bTaskbarHidden = false;
bool g_bStatusTimerArmed = false; // user-interface thread only
intptr_t g_nLastPointerPosition = -1;
void* g_hModuleInstance = nullptr;
// The start-up log's console while the main procedure runs, for the lines of ShowTaskbar (which
// are no error the operator must read in a box).
Core_CLogStream* g_pStartupConsole = nullptr;

constexpr const char16_t* LOG_SOURCE = u"GUI";
constexpr const char16_t* WINDOW_CLASS_NAME = u"Tarvo GUI window class";
// How often "/kill" looks whether an instance it ended has gone.
constexpr uint32_t KILL_CHECK_INTERVAL_MS = 100;

struct tagSProtectedMessage
{
    Platform_CWindow* m_pWindow;
    uint32_t m_nMsg;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    intptr_t m_nResult;
};

uint32_t HandleMessageThunk(void* pParam)
{
    auto* p = static_cast<tagSProtectedMessage*>(pParam);
    p->m_nResult = HandleMainWindowMessage(p->m_pWindow, p->m_nMsg, p->m_wParam, p->m_lParam);
    return 0;
}

uint32_t RunMainThunk(void* pParam)
{
    return static_cast<uint32_t>(RunMainProcedure(static_cast<tagSMainArgs*>(pParam)));
}

void WipeArguments(std::vector<tstring>& args)
{
    for (tstring& s : args)
        std::fill(s.begin(), s.end(), u'\0');
    args.clear();
}

// An instance that does not answer "/kill" hangs or waits on its crash message: it is ended with
// SIGTERM (a crashed one is then not restarted). true once its channel is gone.
bool EndSilentInstance(const Core_HRUNNINGAPP& window, uint32_t nProcessId)
{
    if (nProcessId == 0 || nProcessId == static_cast<uint32_t>(getpid()) ||
        kill(static_cast<pid_t>(nProcessId), SIGTERM) != 0)
        return false;
    const uint64_t nEnd = Core_GetTickCount64() + CORE_RUNNINGAPP_SEND_TIMEOUT;
    do
    {
        if (Core_GetRunningAppWindowInfo(window, nullptr, nullptr, nullptr) != CORE_RESULT_OK)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(KILL_CHECK_INTERVAL_MS));
    } while (Core_GetTickCount64() < nEnd);
    return false;
}

// Rotates the primary display as the setting `rotation` asks; false (with the cause logged) when
// it could not.
bool RotateDisplay(int32_t nRotation, Core_CLogStream* pLog)
{
    if (nRotation != 0 && nRotation != 90 && nRotation != 180 && nRotation != 270)
    {
        pLog->LogError(LOG_SOURCE, u"Invalid rotation value (%ld) specified, supported values are: 0, 90, 180, 270.",
                       nRotation);
        return false;
    }
    int32_t nError = 0;
    switch (GetMainWindowSystem().RotateScreen(nRotation, &nError))
    {
    case PLATFORM_ROTATE_OK:
        return true;
    case PLATFORM_ROTATE_INVALID_ANGLE:
        pLog->LogError(LOG_SOURCE, u"Invalid rotation value (%ld) specified, supported values are: 0, 90, 180, 270.",
                       nRotation);
        return false;
    case PLATFORM_ROTATE_NO_SETTINGS:
        pLog->LogError(LOG_SOURCE, u"Failed to obtain display settings for rotation");
        return false;
    case PLATFORM_ROTATE_NOT_SUPPORTED:
        pLog->LogError(LOG_SOURCE, u"Failed to rotate screen (%ld degrees) (not supported)", nRotation);
        return false;
    case PLATFORM_ROTATE_FAILED:
    default:
        pLog->LogError(LOG_SOURCE, u"Failed to rotate screen (%ld degrees) (error: %ld)", nRotation, nError);
        return false;
    }
}
} // namespace

// ---- Process-wide state ------------------------------------------------------------------------

Platform_CWindowSystem& GetMainWindowSystem()
{
    return g_pWindowSystem ? *g_pWindowSystem : Platform_GetSdlWindowSystem();
}

void SetMainWindowSystem(Platform_CWindowSystem* pSystem)
{
    g_pWindowSystem = pSystem;
}

CApplication* GetApplication()
{
    return g_pApplication.get();
}

Platform_CWindow* GetMainWindow()
{
    return g_pProgramWindow.get();
}

void DestroyMainWindow()
{
    g_pApplication.reset();
    if (g_pProgramWindow)
    {
        SetMainWindow(nullptr);
        g_pProgramWindow.reset();
    }
    g_nLastPointerPosition = -1;
}

// ---- Entry -------------------------------------------------------------------------------------

int32_t RunInstanceSwitch(bool bKill, FILE* pOut)
{
    std::vector<Core_HRUNNINGAPP> windows;
    if (Core_FindRunningAppWindows(GUI_RUNNINGAPP_NAME, windows) != CORE_RESULT_OK)
        return GUI_EXIT_OK;
    int32_t nResult = GUI_EXIT_OK;
    for (const Core_HRUNNINGAPP& window : windows)
    {
        uint32_t nProcessId = 0;
        Core_GetRunningAppWindowInfo(window, &nProcessId, nullptr, nullptr);
        if (!bKill)
            fprintf(pOut ? pOut : stdout, "0x%8.8X\n", nProcessId);
        else if (Core_SendRunningAppMessage(window, 1, 0, nullptr) != CORE_RESULT_OK &&
                 !EndSilentInstance(window, nProcessId))
        {
            fprintf(stderr, "%s: the instance 0x%8.8X did not answer \"/kill\" and could not be ended\n",
                    Core_Utf16ToUtf8(GUI_PROGRAM_NAME).c_str(), nProcessId);
            nResult = GUI_EXIT_FAILED;
        }
    }
    fflush(pOut ? pOut : stdout);
    return nResult;
}

int32_t wWinMain(void* hInstance, void* hPrevInstance, int argc, char** argv, int32_t nShowCmd)
{
    Core_StartupHook();
    // Only as the whole command line: "/kill" beside anything else is an ordinary start.
    if (argc == 2 && argv && argv[1])
    {
        if (Core_StrCompareNoCase(argv[1], "/kill") == 0)
            return RunInstanceSwitch(true);
        if (Core_StrCompareNoCase(argv[1], "/list") == 0)
            return RunInstanceSwitch(false);
    }

    Core_RegisterMainThread();
    tagSMainArgs args;
    args.m_hInstance = hInstance;
    args.m_hPrevInstance = hPrevInstance;
    args.m_nShowCmd = nShowCmd;
    args.m_nArgc = argc;
    args.m_ppArgv = argv;
    for (int i = 1; i < argc && argv; ++i)
        args.m_Args.push_back(Core_Utf8ToUtf16(argv[i] ? argv[i] : ""));
    const bool bInherited = TakeInheritedArguments(args.m_Args);
    StartCrashWatcher(args.m_Args, argc, argv);
    // After the watcher's fork (it takes no thread along): the font configuration is read while
    // the settings are read and the display opened, not on the way to the first page. The
    // faces of the default theme; another theme's open at its first text as before.
    static const char* const s_pszFaces[] = {"DejaVu Sans", "DejaVu Sans Mono", nullptr};
    GUI2::PrepareFontsInBackground(s_pszFaces);
    if (!bInherited)
        fprintf(stderr, "Tarvo GUI: the arguments handed over by the restart could not be read\n");

    const int32_t nResult = static_cast<int32_t>(Core_CallProtected(RunMainThunk, &args, u"main"));
    // A start that ends at once (a registry switch, a refused setting) may leave the font
    // preparation shaping text while the exit handlers free the shaper's language data.
    GUI2::FinishFontPreparation();
    WipeArguments(args.m_Args);
    LeaveMain();
    Core_ShutdownHook();
    return nResult;
}

int32_t RunMainProcedure(tagSMainArgs* pArgs)
{
    InstallCrashHandler(pArgs->m_hInstance);
    SetMainWindowSystem(pArgs->m_pWindowSystem);
    SetFatalMessageSystem(pArgs->m_pWindowSystem);
    Platform_CWindowSystem& system = GetMainWindowSystem();

    Core_CStdoutLogStream stdoutLog(CORE_LOGFORMAT_LEVEL);
    Core_CStringLogStream stringLog(0, u"");
    Core_CMultiLogStream log(&stdoutLog, &stringLog);
    g_pStartupConsole = &stdoutLog;
    struct ClearLog
    {
        ~ClearLog() { g_pStartupConsole = nullptr; }
    } clearLog;

    CSettings settings;
    bool bOk = true;
    if (!settings.ResetToDefaults(&log))
        bOk = false;
    if (!settings.ReadFromRegistry(&log))
        bOk = false;
    if (!settings.ParseArguments(pArgs->m_Args, &log))
        bOk = false;
    // Parsed: the secrets leave the process list and the copies we were handed.
    if (pArgs->m_ppArgv)
        CSettings::ScrubSecretArguments(pArgs->m_nArgc, pArgs->m_ppArgv);
    WipeArguments(pArgs->m_Args);
    if (bOk)
        bOk = CreateExceptionsDirectory(&settings, &log);

    if (settings.m_fullscreen.GetValue() && settings.m_border.GetValue())
    {
        system.MessageBox(nullptr,
                          u"You cannot enable the window border in fullscreen mode. Please turn off either "
                          u"fullscreen mode or the window border.",
                          GUI_MESSAGEBOX_CAPTION, PLATFORM_MB_ICONWARNING);
        return GUI_EXIT_FAILED;
    }
    // A stored PIN that could not be decrypted is no reason to refuse the start: kiosk mode then
    // stays on with no PIN that leaves it, and the running program tells the operator.
    if (settings.m_kioskmode.GetValue() && settings.m_kioskpin.IsEmpty() && !settings.m_kioskpin.IsUnreadable())
    {
        system.MessageBox(nullptr,
                          u"No 'KioskPin' specified for Kiosk-mode. Please specify a security pin-code to use "
                          u"for leaving kiosk-mode.",
                          GUI_MESSAGEBOX_CAPTION, PLATFORM_MB_ICONWARNING);
        return GUI_EXIT_FAILED;
    }

    if (settings.GetRegistryOperation() != REGOP_NONE)
    {
        if (settings.RunRegistryOperation(&log))
        {
            system.MessageBox(nullptr, stringLog.GetText().c_str(), GUI_MESSAGEBOX_CAPTION,
                              PLATFORM_MB_ICONINFORMATION);
            return GUI_EXIT_OK;
        }
        const bool bAdministrator =
            pArgs->m_pfnIsAdministrator ? pArgs->m_pfnIsAdministrator() : Core_IsAdministrator();
        system.MessageBox(nullptr,
                          bAdministrator ? stringLog.GetText().c_str()
                                         : u"You do not appear to have write permissions to the registry, please "
                                           u"try logging in as administrator.",
                          GUI_MESSAGEBOX_CAPTION, PLATFORM_MB_ICONERROR);
        return GUI_EXIT_FAILED;
    }

    if (bOk && settings.m_rotation.GetValue() != -1)
        bOk = RotateDisplay(settings.m_rotation.GetValue(), &log);

    if (!bOk)
    {
        system.MessageBox(nullptr, stringLog.GetText().c_str(), GUI_MESSAGEBOX_CAPTION, PLATFORM_MB_ICONERROR);
        return GUI_EXIT_FAILED;
    }

    if (settings.m_hidemouse.GetValue())
        system.ShowPointer(false);
    if (settings.m_hidetaskbar.GetValue())
    {
        ShowTaskbar(false);
        g_bTaskbarHidden = true;
    }

    if (!CreateMainWindow(pArgs->m_hInstance, pArgs->m_nShowCmd, &settings, &log))
    {
        DestroyMainWindow();
        if (g_bTaskbarHidden)
        {
            ShowTaskbar(true);
            g_bTaskbarHidden = false;
        }
        // Nobody reads a console on a panel: the operator is told why the program did not start.
        system.MessageBox(nullptr, stringLog.GetText().c_str(), GUI_MESSAGEBOX_CAPTION, PLATFORM_MB_ICONERROR);
        return GUI_EXIT_FAILED;
    }

    Core_HRUNNINGAPP hRunningApp;
    if (Core_CreateRunningAppWindow(GUI_RUNNINGAPP_NAME, pArgs->m_hInstance, hRunningApp, OnRunningAppCommand) ==
        CORE_RESULT_OK)
        system.ServeDescriptor(Core_GetRunningAppPollFd(), [] { Core_ServiceRunningAppWindows(0); });
    else
        log.LogWarning(LOG_SOURCE, u"Other instances cannot reach this one (\"/kill\" will not find it).");

    const int32_t nExitCode = system.RunMessageLoop();

    BeginShutdown();
    if (g_bTaskbarHidden)
    {
        ShowTaskbar(true);
        g_bTaskbarHidden = false;
    }
    g_pApplication.reset();
    system.ServeDescriptor(-1, {});
    if (hRunningApp)
        Core_DestroyRunningAppWindow(hRunningApp);
    DestroyMainWindow();
    return nExitCode;
}

// ---- Main window -------------------------------------------------------------------------------

uint16_t RegisterMainWindowClass(void*, const char16_t* pszClassName)
{
    return pszClassName && pszClassName[0] ? 1 : 0;
}

int32_t CreateMainWindow(void* hInstance, int32_t nShowCmd, CSettings* pSettings, Core_CLogStream* pLog)
{
    g_hModuleInstance = hInstance;
    if (!pSettings || !RegisterMainWindowClass(hInstance, WINDOW_CLASS_NAME))
        return 0;
    Platform_CWindowSystem& system = GetMainWindowSystem();

    const bool bFullscreen = pSettings->m_fullscreen.GetValue();
    const bool bBorder = pSettings->m_border.GetValue() && !bFullscreen;
    Platform_WindowOptions options;
    options.sTitle = GUI_PROGRAM_NAME;
    options.bFullscreen = bFullscreen;
    options.bBorder = bBorder;
    options.bAlwaysOnTop = pSettings->m_alwaysontop.GetValue();
    int32_t nWidth = pSettings->m_width.GetValue();
    int32_t nHeight = pSettings->m_height.GetValue();
    if (bFullscreen)
    {
        options.nX = 0;
        options.nY = 0;
        int32_t nScreenWidth = 0;
        int32_t nScreenHeight = 0;
        if (system.GetPrimaryScreenSize(nScreenWidth, nScreenHeight))
        {
            nWidth = nScreenWidth;
            nHeight = nScreenHeight;
        }
    }
    else
    {
        const int32_t nX = pSettings->m_xpos.GetValue();
        const int32_t nY = pSettings->m_ypos.GetValue();
        const bool bNoPosition = nX == -1 && nY == -1;
        options.nX = nX != -1 ? nX : (bNoPosition ? PLATFORM_CW_USEDEFAULT : 0);
        options.nY = nY != -1 ? nY : (bNoPosition ? PLATFORM_CW_USEDEFAULT : 0);
    }
    options.nWidth = nWidth;
    options.nHeight = nHeight;
    const bool bLandscape = nWidth >= nHeight;

    std::u16string sError;
    g_pProgramWindow = system.CreateWindow(options, MainWindowProc, &sError);
    if (!g_pProgramWindow)
    {
        if (pLog)
            pLog->LogError(LOG_SOURCE, u"Failed to create the main window: %s", sError.c_str());
        return 0;
    }
    SetMainWindow(g_pProgramWindow.get());
    // The size asked for is the client area, border or not.
    if (bBorder)
        g_pProgramWindow->SetClientSize(nWidth, nHeight);

    g_pApplication =
        CApplication::Create(hInstance, g_pProgramWindow.get(), bLandscape, nWidth, nHeight, pSettings);
    if (!g_pApplication)
    {
        if (pLog)
            pLog->LogError(LOG_SOURCE, u"Failed to create the application.");
        return 0;
    }
    if (!g_pApplication->Start())
    {
        if (g_bTaskbarHidden)
        {
            ShowTaskbar(true);
            g_bTaskbarHidden = false;
        }
        g_pApplication.reset();
        if (pLog)
            pLog->LogError(LOG_SOURCE, u"Failed to start the application (the application log names the cause).");
        return 0;
    }
    g_pApplication->ShowStartupNotices();
    g_pProgramWindow->Show(nShowCmd);
    g_pProgramWindow->Update();
    return 1;
}

intptr_t MainWindowProc(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    if (IsCrashing())
        return pWindow->DefWindowProc(nMsg, wParam, lParam);
    tagSProtectedMessage message{pWindow, nMsg, wParam, lParam, 0};
    Core_CallProtected(HandleMessageThunk, &message, u"main");
    return message.m_nResult;
}

intptr_t HandleMainWindowMessage(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    CApplication* pApp = g_pApplication.get();
    switch (nMsg)
    {
    case WM_CREATE:
        // The controller is made after the window: the first ticks may find none.
        pWindow->SetTimer(IDT_POLL, IDT_POLL_MS);
        g_bStatusTimerArmed = pWindow->SetTimer(IDT_STATUS, IDT_STATUS_MS);
        return 0;
    case WM_TIMER:
        if (!pApp)
            return 0;
        if (wParam == IDT_POLL)
        {
            pWindow->SetTimer(IDT_POLL, IDT_POLL_MS);
            RefreshCrashClock();
            CheckCrashWatcher(pApp->GetLogger());
            pApp->OnPollTimer();
            // The status ticks only serve the local coordinator: an idle panel on a remote
            // device must not wake ten times a second for nothing.
            if (!g_bStatusTimerArmed && pApp->IsLocalMode())
                g_bStatusTimerArmed = pWindow->SetTimer(IDT_STATUS, IDT_STATUS_MS);
        }
        else if (wParam == IDT_STATUS)
        {
            if (!pApp->IsLocalMode())
            {
                pWindow->KillTimer(IDT_STATUS);
                g_bStatusTimerArmed = false;
                return 0;
            }
            pWindow->SetTimer(IDT_STATUS, IDT_STATUS_MS);
            pApp->OnStatusTimer();
        }
        return 0;
    case WM_PAINT:
    {
        Platform_PaintInfo paint;
        pWindow->BeginPaint(paint);
        if (pApp)
            pApp->OnPaint(paint.rcPaint, paint.region);
        else if (!paint.rcPaint.IsEmpty())
            pWindow->FillRect(paint.rcPaint, 0x000000);
        pWindow->EndPaint(paint);
        return 0;
    }
    case WM_CLOSE:
        if (pApp && !pApp->MayClose(true))
            return 1;
        return pWindow->DefWindowProc(nMsg, wParam, lParam);
    case WM_DESTROY:
        SetMainWindow(nullptr);
        GetMainWindowSystem().PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (pApp)
            pApp->OnInput(nMsg, wParam, lParam, pWindow->GetMessageAge());
        return 0;
    case WM_MOUSEMOVE:
        if (lParam != g_nLastPointerPosition)
        {
            g_nLastPointerPosition = lParam;
            if (pApp)
                pApp->OnInput(nMsg, wParam, lParam, pWindow->GetMessageAge());
        }
        return 0;
    case WM_GUI_NOTIFY:
        if (pApp)
            pApp->OnNotify(wParam, lParam);
        return 0;
    default:
        return pWindow->DefWindowProc(nMsg, wParam, lParam);
    }
}

void ShowTaskbar(bool bShow)
{
    const std::u16string sLine = GetMainWindowSystem().ShowTaskbar(bShow);
    if (g_pStartupConsole && !sLine.empty())
        g_pStartupConsole->Log(CORE_LOGLEVEL_INFO, LOG_SOURCE, sLine.c_str());
}

int32_t OnRunningAppCommand(const Core_HRUNNINGAPP&, uint32_t nCommand, const void*, uint32_t)
{
    // The channel accepts commands from this user only; the quit takes the normal shutdown road.
    // Its answer tells "/kill" that the command was taken (a silent instance is ended otherwise).
    // A crash on another thread leaves this loop running: a quit taken then would end the crashed
    // program as a normal one (exit 0), so it stays unanswered and "/kill" ends it from outside.
    if (nCommand == 1 && !IsCrashing())
    {
        GetMainWindowSystem().PostQuitMessage(0);
        return 1;
    }
    return 0;
}
} // namespace GUI
