#pragma once
// Program entry, start-up and the main window. wWinMain acts on running instances ("/kill",
// "/list") or runs the main procedure inside the exception guard; RunMainProcedure turns the
// settings into a validated start-up (exit codes GUI_EXIT_*), creates the one main window and
// the application controller, registers the running-application channel and runs the message
// loop; MainWindowProc routes the window's messages to the controller.
//
// Everything here runs on the thread registered as "main"; the state is process-wide (one main
// window, one controller). Tests give RunMainProcedure a window system of their own and a
// stand-in controller (CApplication::SetFactory).

#include "core/LogStream.h"
#include "core/RunningApp.h"
#include "core/TString.h"
#include "platform/Window.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace GUI
{
class CApplication;
class CSettings;

// Process exit codes.
enum : int32_t
{
    GUI_EXIT_OK = 0,      // normal end, instance switches, a registry operation that succeeded
    GUI_EXIT_FAILED = -1, // a start-up check, a registry operation, the window or the controller failed
    GUI_EXIT_CRASHED = 1, // set by the crash handler
};

// Timers of the main window.
enum : uintptr_t
{
    IDT_POLL = 1,
    IDT_STATUS = 2,
};
inline constexpr uint32_t IDT_POLL_MS = 500;
inline constexpr uint32_t IDT_STATUS_MS = 100;

// The name this program's running instances are registered under.
inline constexpr const char16_t* GUI_RUNNINGAPP_NAME = u"GUI.RunningApp";
// Caption of every start-up message box.
inline constexpr const char16_t* GUI_MESSAGEBOX_CAPTION = u"Tarvo GUI";

// What the main procedure is started with.
struct tagSMainArgs
{
    void* m_hInstance = nullptr;
    void* m_hPrevInstance = nullptr;
    // The arguments after the program name, each one switch or one bare argument.
    std::vector<tstring> m_Args;
    int32_t m_nShowCmd = PLATFORM_SW_SHOWDEFAULT;
    // The process's own argument memory: secret values are blanked there once parsed. May be null.
    int m_nArgc = 0;
    char** m_ppArgv = nullptr;
    // The screen (null: the SDL window system).
    Platform_CWindowSystem* m_pWindowSystem = nullptr;
    // Administrator test for the registry failure box (null: Core_IsAdministrator).
    bool (*m_pfnIsAdministrator)() = nullptr;
};

// The process entry: argv as main() gets it. "/kill" or "/list" as the only argument (any case)
// closes or lists the running instances (RunInstanceSwitch); anything else starts the crash
// watcher and runs RunMainProcedure inside the guard named "main".
int32_t wWinMain(void* hInstance, void* hPrevInstance, int argc, char** argv, int32_t nShowCmd);
// "/kill" or "/list" against the running instances; the list goes to pOut (null: standard
// output). "/kill" ends an instance that does not take the command (hung, or showing its crash
// message) with SIGTERM; GUI_EXIT_FAILED, with the instance named on standard error, when one
// could not be ended. Otherwise GUI_EXIT_OK, also when none runs.
int32_t RunInstanceSwitch(bool bKill, FILE* pOut = nullptr);
// The start-up, the message loop and the shutdown; the exit code.
int32_t RunMainProcedure(tagSMainArgs* pArgs);

// Kept for the message model: this platform has no window classes, the procedure is given to
// the window itself. Answers a non-zero atom for a non-empty name, else 0.
uint16_t RegisterMainWindowClass(void* hInstance, const char16_t* pszClassName);
// Creates the main window from the settings, then the controller, and starts it; lets the
// controller show its start-up notices (CApplication::ShowStartupNotices); shows and paints
// the window. 1 on success; 0 (the cause logged on pLog, may be null) when the window, the
// controller or its start failed.
int32_t CreateMainWindow(void* hInstance, int32_t nShowCmd, CSettings* pSettings, Core_CLogStream* pLog = nullptr);
// The window procedure: HandleMainWindowMessage inside the guard named "main", or the default
// procedure while a crash is being handled.
intptr_t MainWindowProc(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam);
intptr_t HandleMainWindowMessage(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam);
// Hides or shows the task bar (this platform only logs what the window system did about it).
void ShowTaskbar(bool bShow);
// The running-application callback: command 1 ends the message loop through the normal
// shutdown and answers 1; every other command is ignored and answers 0.
int32_t OnRunningAppCommand(const Core_HRUNNINGAPP& window, uint32_t nCommand, const void* pData, uint32_t nSize);

// The window system the main procedure uses (set by RunMainProcedure; the SDL one before).
Platform_CWindowSystem& GetMainWindowSystem();
void SetMainWindowSystem(Platform_CWindowSystem* pSystem);
// The controller while it lives (null before CreateMainWindow made it and after it was deleted),
// and the main window.
CApplication* GetApplication();
Platform_CWindow* GetMainWindow();
// Deletes the controller and then the main window (the end of the program, or of a test).
void DestroyMainWindow();
} // namespace GUI
